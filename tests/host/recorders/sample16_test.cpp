// A converted sample as 16 bits: nearest step, and held at full scale where
// the rate converter overshoots (a wrap would be a loud click).
#include <gtest/gtest.h>

#include "host/recorders/song_samples.h"

namespace bbsad {
namespace {

TEST(Sample16, RoundsToTheNearestStepAndClipsAtFullScale) {
    struct Case {
        float in;
        int16_t out;
    };
    const Case cases[] = {
        {0.0f, 0},       {1.0f, 32767},     {-1.0f, -32767},   {0.5f, 16384},
        {-0.5f, -16384}, {1.4f / 32767, 1}, {1.6f / 32767, 2}, {-1.6f / 32767, -2},
        {1.2f, 32767},   {-1.2f, -32768},   {3.0f, 32767},     {-1.00004f, -32768},
    };
    for (const Case& c : cases) EXPECT_EQ(sample16_of(c.in), c.out) << "for " << c.in;
}

}  // namespace
}  // namespace bbsad
