// Timer channel 0 in mode 3 (square wave). The count runs down two at a time
// per input clock, from the divisor (even) or divisor − 1 (odd) in each half
// of the period, and the output's rising edge starts every period.
#include "platform/pit.h"

namespace bbsad {

void Pit::arm(uint16_t divisor, PitTime now) {
    period_ = divisor == 0 ? 65536u : divisor;
    armed_at_ = now;
    edges_taken_ = 0;
    counting_ = true;
}

void Pit::write(uint16_t port, uint8_t value, PitTime now) {
    if (port == timer_mode_port) {
        if ((value >> 6) != 0) return;  // only channel 0 is modelled
        mode_byte_ = value;
        write_high_next_ = false;
        read_high_next_ = false;
        counting_ = false;  // a control word stops the channel until a new count
        return;
    }
    if (!write_high_next_) {
        low_written_ = value;
        write_high_next_ = true;
    } else {
        write_high_next_ = false;
        arm(uint16_t(low_written_ | (value << 8)), now);
    }
}

uint16_t Pit::count(PitTime now) const {
    if (!counting_) return uint16_t(period_);
    // Time since the start of the current period: from the last edge taken when now lies
    // within the period after it (as it does whenever the machine reads the count, its edges
    // latched up to now), which spares a division on every read.
    const PitTime last_edge = armed_at_ + edges_taken_ * period_;
    const uint64_t elapsed = now >= last_edge && now - last_edge < period_
                                 ? now - last_edge
                                 : (now - armed_at_) % period_;
    const uint64_t first_half = (period_ + 1) / 2;
    const uint64_t start = period_ & ~uint64_t{1};  // N, or N − 1 when odd
    const uint64_t into_half = elapsed < first_half ? elapsed : elapsed - first_half;
    return uint16_t(start - 2 * into_half);
}

uint8_t Pit::read(uint16_t port, PitTime now) {
    if (port != timer_channel0_port) return 0xFF;
    if (!read_high_next_) {
        read_high_next_ = true;
        const uint16_t c = count(now);
        return uint8_t(c);
    }
    read_high_next_ = false;
    return uint8_t(count(now) >> 8);
}

PitTime Pit::next_edge() const {
    if (!counting_) return UINT64_MAX;
    return armed_at_ + (edges_taken_ + 1) * period_;
}

}  // namespace bbsad
