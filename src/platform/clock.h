// A source of real or virtual time for the display and the host. The live
// clock follows the steady clock and sleeps; the virtual clock jumps.
#pragma once

#include <cstdint>

namespace bbsad {

class Clock {
public:
    virtual ~Clock() = default;
    // Nanoseconds since the machine was switched on.
    virtual int64_t now_ns() = 0;
    // Returns once now_ns() >= t: a live clock sleeps, a virtual one moves.
    virtual void wait_until_ns(int64_t t) = 0;
};

// A display clock that stands still: the machine's bus time is driven by its
// caller alone (the player run on its own, with no show).
class StillClock final : public Clock {
public:
    int64_t now_ns() override { return 0; }
    void wait_until_ns(int64_t) override {}
};

}  // namespace bbsad
