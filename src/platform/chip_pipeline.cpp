// The audio pipeline. Register writes wait in a fixed ring, stamped with the
// sample at which they take effect; rendering runs the chip from one write's
// sample to the next.
#include "platform/chip_pipeline.h"

#include <algorithm>
#include <mutex>

namespace bbsad {

ChipPipeline::ChipPipeline(Machine& machine) : machine_(machine) {
    machine_.opl.set_chip(this);
}

ChipPipeline::~ChipPipeline() {
    std::lock_guard guard(machine_.lock());
    if (machine_.opl.chip() == this) machine_.opl.set_chip(nullptr);
}

void ChipPipeline::write(PitTime time, uint8_t reg, uint8_t value) {
    const uint64_t sample = std::max(sample_at(time), position_);
    if (queue_size_ == queue_capacity) {
        // Never expected (a tick makes a few hundred writes at most); apply the
        // oldest write early rather than lose one.
        ++queue_overflows_;
        const PendingWrite& oldest = queue_[queue_head_];
        chip_.write(oldest.reg, oldest.value);
        queue_head_ = (queue_head_ + 1) % queue_capacity;
        --queue_size_;
    }
    queue_[(queue_head_ + queue_size_) % queue_capacity] = {sample, reg, value};
    ++queue_size_;
}

uint8_t ChipPipeline::status(PitTime /*time*/) {
    return chip_.status();
}

void ChipPipeline::render(int16_t* out, size_t count) {
    std::lock_guard guard(machine_.lock());
    machine_.run_until(pit_time_of_sample(position_ + count));
    render_samples(out, count);
}

void ChipPipeline::render_samples(int16_t* out, size_t n) {
    std::lock_guard guard(machine_.lock());
    const uint64_t end = position_ + n;
    while (position_ < end) {
        while (queue_size_ > 0 && queue_[queue_head_].sample <= position_) {
            const PendingWrite& w = queue_[queue_head_];
            chip_.write(w.reg, w.value);
            ++writes_applied_;
            queue_head_ = (queue_head_ + 1) % queue_capacity;
            --queue_size_;
        }
        uint64_t until = end;
        if (queue_size_ > 0) until = std::min(until, queue_[queue_head_].sample);
        const size_t span = size_t(until - position_);
        chip_.render(out, span);
        out += span;
        position_ = until;
    }
}

}  // namespace bbsad
