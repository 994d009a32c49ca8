// Channel 0 of the programmable interval timer (Intel 8253/8254), as the
// player programs it: mode byte on 43h, low then high byte of the divisor on
// 40h, and the running count read back through 40h, low byte then high byte.
// Its output raises IRQ0 once per period of the divisor (0 counts as 65536).
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "platform/timebase.h"

namespace bbsad {

class Pit {
public:
    Pit() { arm(0, 0); }  // the BIOS leaves channel 0 at 65536, mode 3

    void write(uint16_t port, uint8_t value, PitTime now);
    uint8_t read(uint16_t port, PitTime now);

    // The time of the next rising edge of the output (IRQ0), or UINT64_MAX
    // while the channel waits for a new count.
    PitTime next_edge() const;
    // Marks the edge at next_edge() as passed.
    void take_edge() { ++edges_taken_; }

    // The period in input clocks (1 to 65536) and the last mode byte.
    uint32_t period() const { return period_; }
    uint8_t mode_byte() const { return mode_byte_; }
    uint16_t count(PitTime now) const;

private:
    void arm(uint16_t divisor, PitTime now);

    uint8_t mode_byte_ = 0x36;
    uint32_t period_ = 65536;
    PitTime armed_at_ = 0;
    uint64_t edges_taken_ = 0;
    bool counting_ = true;
    bool write_high_next_ = false;
    bool read_high_next_ = false;
    uint8_t low_written_ = 0;
};

}  // namespace bbsad
