// Timer channel 0 in mode 3: the count as two reads of 40h give it, its run
// two counts per input clock for even and odd divisors, and the period.
#include "platform/pit.h"

#include <gtest/gtest.h>

#include <vector>

namespace bbsad {
namespace {

// Programs the channel at time `at` the way the player does: 36h, low, high.
void program(Pit& pit, uint16_t divisor, PitTime at) {
    pit.write(timer_mode_port, 0x36, at);
    pit.write(timer_channel0_port, uint8_t(divisor), at);
    pit.write(timer_channel0_port, uint8_t(divisor >> 8), at);
}

// The count read through the port, low byte then high byte, at each clock.
std::vector<uint16_t> counts(Pit& pit, PitTime from, int clocks) {
    std::vector<uint16_t> out;
    for (int i = 0; i < clocks; ++i) {
        const uint8_t low = pit.read(timer_channel0_port, from + i);
        const uint8_t high = pit.read(timer_channel0_port, from + i);
        out.push_back(uint16_t(low | high << 8));
    }
    return out;
}

TEST(PitMode3, EvenDivisorRunsDownTwoPerClockInEachHalf) {
    Pit pit;
    program(pit, 6, 100);
    EXPECT_EQ(counts(pit, 100, 9), (std::vector<uint16_t>{6, 4, 2, 6, 4, 2, 6, 4, 2}));
    EXPECT_EQ(pit.period(), 6u);
}

TEST(PitMode3, OddDivisorLoadsOneLessAndHoldsTheHighHalfOneClockLonger) {
    // N = 7: high for 4 clocks (6, 4, 2, 0), low for 3 (6, 4, 2).
    Pit pit;
    program(pit, 7, 50);
    EXPECT_EQ(counts(pit, 50, 14),
              (std::vector<uint16_t>{6, 4, 2, 0, 6, 4, 2, 6, 4, 2, 0, 6, 4, 2}));
}

TEST(PitMode3, HighByteOfTheEmbeddedRateAndTheDefault) {
    Pit pit;
    program(pit, 0x428F, 0);
    EXPECT_EQ(pit.count(0), 0x428E);
    EXPECT_EQ(pit.count(0x80), 0x428E - 0x100);
    EXPECT_EQ(pit.count(8519), 0);       // last clock of the longer half
    EXPECT_EQ(pit.count(8520), 0x428E);  // second half
    program(pit, 0, 1000);               // 0 is 65536
    EXPECT_EQ(pit.period(), 65536u);
    EXPECT_EQ(pit.count(1001), 0xFFFE);
    EXPECT_EQ(pit.next_edge(), 1000u + 65536u);
}

TEST(PitMode3, OneEdgePerPeriodAndNoneWhileWaitingForACount) {
    Pit pit;
    program(pit, 1000, 10);
    std::vector<PitTime> edges;
    while (pit.next_edge() <= 10 + 3500) {
        edges.push_back(pit.next_edge());
        pit.take_edge();
    }
    EXPECT_EQ(edges, (std::vector<PitTime>{1010, 2010, 3010}));
    pit.write(timer_mode_port, 0x36, 3100);
    EXPECT_EQ(pit.next_edge(), UINT64_MAX);
    pit.write(timer_channel0_port, 0x10, 3101);
    EXPECT_EQ(pit.next_edge(), UINT64_MAX);  // low byte only
    pit.write(timer_channel0_port, 0x00, 3102);
    EXPECT_EQ(pit.next_edge(), 3102u + 16u);  // a new period starts at once
}

}  // namespace
}  // namespace bbsad
