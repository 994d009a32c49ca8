// The audio pipeline. Register writes wait in a fixed ring, stamped with the
// sample at which they take effect; rendering runs the chip from one write's
// sample to the next. A status read runs the chip up to its bus time and keeps
// the samples until they are asked for.
#include "platform/chip_pipeline.h"

#include <algorithm>
#include <mutex>

namespace bbsad {

ChipPipeline::ChipPipeline(Machine& machine) : machine_(machine) {
    ahead_.reserve(1 << 14);  // more than a status read runs ahead of the live output
    machine_.opl.set_chip(this);
}

ChipPipeline::~ChipPipeline() {
    std::lock_guard guard(machine_.lock());
    if (machine_.opl.chip() == this) machine_.opl.set_chip(nullptr);
}

void ChipPipeline::write(PitTime time, uint8_t reg, uint8_t value) {
    const uint64_t sample = std::max(sample_at(time), chip_position_);
    if (queue_size_ == queue_capacity) {
        // Never expected (a tick makes a few hundred writes at most); apply the
        // oldest write early rather than lose one.
        const PendingWrite& oldest = queue_[queue_head_];
        chip_.write(oldest.reg, oldest.value);
        queue_head_ = (queue_head_ + 1) % queue_capacity;
        --queue_size_;
    }
    queue_[(queue_head_ + queue_size_) % queue_capacity] = {sample, reg, value};
    ++queue_size_;
}

uint8_t ChipPipeline::status(PitTime time) {
    std::lock_guard guard(machine_.lock());
    const uint64_t target = sample_at(time);
    if (target > chip_position_) {
        const size_t held = ahead_.size();
        ahead_.resize(held + size_t(target - chip_position_));
        render_chip(ahead_.data() + held, size_t(target - chip_position_));
    }
    apply_due_writes();
    return chip_.status();
}

void ChipPipeline::render(int16_t* out, size_t count) {
    std::lock_guard guard(machine_.lock());
    machine_.run_until(pit_time_of_sample(position_ + count));
    render_samples(out, count);
}

void ChipPipeline::render_samples(int16_t* out, size_t n) {
    std::lock_guard guard(machine_.lock());
    const size_t held = std::min(n, ahead_.size() - ahead_start_);
    std::copy_n(ahead_.begin() + std::ptrdiff_t(ahead_start_), held, out);
    ahead_start_ += held;
    if (ahead_start_ == ahead_.size()) {
        ahead_.clear();
        ahead_start_ = 0;
    }
    render_chip(out + held, n - held);
    position_ += n;
}

void ChipPipeline::apply_due_writes() {
    while (queue_size_ > 0 && queue_[queue_head_].sample <= chip_position_) {
        const PendingWrite& w = queue_[queue_head_];
        chip_.write(w.reg, w.value);
        queue_head_ = (queue_head_ + 1) % queue_capacity;
        --queue_size_;
    }
}

void ChipPipeline::render_chip(int16_t* out, size_t n) {
    const uint64_t end = chip_position_ + n;
    while (chip_position_ < end) {
        apply_due_writes();
        uint64_t until = end;
        if (queue_size_ > 0) until = std::min(until, queue_[queue_head_].sample);
        const size_t span = size_t(until - chip_position_);
        chip_.render(out, span);
        out += span;
        chip_position_ = until;
    }
}

}  // namespace bbsad
