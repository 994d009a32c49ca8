// The OPL2 on the bus, and the timer's time base: the chip and the machine in
// one. It runs the machine (timer interrupts in interrupt context, the machine
// lock held) up to a bus time, then renders the chip's samples up to the same
// instant, applying every register write at the sample of its bus time. Every
// front end pulls samples from this one device; only who pulls differs.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "platform/opl2/opl2.h"
#include "platform/opl_port.h"
#include "platform/timebase.h"

namespace bbsad {

class ChipPipeline final : public OplChip {
public:
    // Attaches itself as the machine's chip.
    explicit ChipPipeline(Machine& machine);
    ~ChipPipeline() override;
    ChipPipeline(const ChipPipeline&) = delete;
    ChipPipeline& operator=(const ChipPipeline&) = delete;

    // OplChip: called with the machine lock held. A status read at bus time t
    // sees every write made before t and the chip's timers run up to t: the
    // chip renders ahead to t, and those samples are handed out in their turn.
    void write(PitTime time, uint8_t reg, uint8_t value) override;
    uint8_t status(PitTime time) override;

    // Renders exactly `count` more samples into `out` (the live path).
    void render(int16_t* out, size_t count);

    // Runs the machine to bus time t and renders every sample that begins
    // before it, handing them to `consume(const int16_t*, size_t)` in blocks.
    template <class Consumer>
    void advance_to(PitTime t, Consumer&& consume) {
        machine_.run_until(t);
        const uint64_t end = sample_at(t);
        while (position_ < end) {
            const size_t n = size_t(std::min<uint64_t>(end - position_, block_.size()));
            render_samples(block_.data(), n);
            consume(static_cast<const int16_t*>(block_.data()), n);
        }
    }

    uint64_t position() const { return position_; }

private:
    struct PendingWrite {
        uint64_t sample;
        uint8_t reg;
        uint8_t value;
    };
    static constexpr size_t queue_capacity = 1 << 14;

    // Hands out n samples from position_ on, with the machine lock held: those
    // rendered ahead first, then fresh ones.
    void render_samples(int16_t* out, size_t n);
    // Runs the chip for n samples from chip_position_ on.
    void render_chip(int16_t* out, size_t n);
    // Applies the queued writes stamped at or before chip_position_.
    void apply_due_writes();

    Machine& machine_;
    Opl2 chip_;
    std::array<PendingWrite, queue_capacity> queue_{};
    size_t queue_head_ = 0;  // next write to apply
    size_t queue_size_ = 0;
    uint64_t position_ = 0;       // samples handed out so far
    uint64_t chip_position_ = 0;  // samples the chip has rendered (ahead after a status read)
    std::vector<int16_t> ahead_;  // samples position_ to chip_position_
    size_t ahead_start_ = 0;
    std::array<int16_t, 1024> block_{};
};

}  // namespace bbsad
