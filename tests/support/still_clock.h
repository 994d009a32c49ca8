// A display clock that stands still: the machine's bus time is driven by the
// test alone.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace bbsad {

class StillClock final : public Clock {
public:
    int64_t now_ns() override { return 0; }
    void wait_until_ns(int64_t) override {}
};

}  // namespace bbsad
