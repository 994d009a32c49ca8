// The OPL2's status through the machine's ports 388h/389h, as a program that
// probes for the card sees it: a read at bus time t sees every write made
// before t and the chip's timers run up to t. Reading the status leaves the
// samples the chip hands out unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/chip_pipeline.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace bbsad {
namespace {

// 80 us of bus time, in whole timer input clocks.
constexpr PitTime eighty_us = (80 * pit_hz + 999'999) / 1'000'000;

void opl(uint8_t reg, uint8_t value) {
    port_write(0x388, reg);
    port_write(0x389, value);
}

class OplStatusPort : public testing::TestWithParam<PitTime> {
protected:
    OplStatusPort() : installed_(m_), pipeline_(m_) {}

    StillClock clock_;
    Machine m_{clock_};
    InstalledMachine installed_;
    ChipPipeline pipeline_;
};

// The AdLib detection sequence, begun at several bus times so that it meets the chip's
// samples and its timer's steps at every alignment: reset both timers and the IRQ, read the
// status (flags clear), start timer 1 at FFh with timer 2 masked, wait 80 us reading the
// status port, read it again (timer 1's flag and IRQ). Bits 1 and 2 read as 1 throughout.
TEST_P(OplStatusPort, AdlibDetectionSequenceFindsTheChip) {
    m_.run_until(GetParam());
    opl(0x04, 0x60);
    opl(0x04, 0x80);
    const uint8_t before = port_read(0x388);
    opl(0x02, 0xFF);
    opl(0x04, 0x21);
    const uint8_t at_start = port_read(0x388);
    const PitTime started = m_.now();
    while (m_.now() - started < eighty_us) (void)port_read(0x388);
    const uint8_t after = port_read(0x388);
    EXPECT_EQ(before, 0x06);
    EXPECT_EQ(at_start, 0x06) << "timer 1 overflowed as it started";
    EXPECT_EQ(after, 0xC6);

    opl(0x04, 0x80);  // the IRQ reset is seen by the very next read
    EXPECT_EQ(port_read(0x388), 0x06);
}

INSTANTIATE_TEST_SUITE_P(StartTimes, OplStatusPort,
                         testing::Values(0, 1, 7, 13, 24, 31, 50, 71, 95, 4000, 123457));

// Waiting with no port access at all: the timers run while the machine's time passes.
TEST(OplStatusPortWait, TimersRunThroughBusTimeWithoutAccesses) {
    StillClock clock;
    Machine m(clock);
    InstalledMachine installed(m);
    ChipPipeline pipeline(m);
    opl(0x03, 0x00);  // timer 2 from 0: 256 steps of 320 us
    opl(0x04, 0x42);
    const PitTime started = m.now();
    m.run_until(started + 255 * 4 * eighty_us - 50);
    EXPECT_EQ(port_read(0x388), 0x06) << "timer 2 overflowed early";
    m.run_until(started + 257 * 4 * eighty_us);
    EXPECT_EQ(port_read(0x388), 0xA6);
}

// A tone, its pitch changed and keyed off, with status reads between the writes; the same
// machine without the reads (a read of a port nothing answers, as long) gives the samples.
std::vector<int16_t> tone_with_reads(bool read_status) {
    StillClock clock;
    Machine m(clock);
    InstalledMachine installed(m);
    ChipPipeline pipeline(m);
    std::vector<int16_t> out;
    auto take = [&](const int16_t* s, size_t n) { out.insert(out.end(), s, s + n); };
    auto reads = [&](int n) {
        for (int i = 0; i < n; ++i) (void)port_read(read_status ? 0x388 : 0x80);
    };
    const uint8_t setup[][2] = {{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10}, {0x43, 0x00},
                                {0x60, 0xF2}, {0x63, 0xF2}, {0x80, 0x44}, {0x83, 0x44},
                                {0xC0, 0x06}, {0x02, 0xF0}, {0x04, 0x01}, {0xA0, 0x41},
                                {0xB0, 0x32}};
    for (const auto& w : setup) {
        opl(w[0], w[1]);
        reads(6);
    }
    pipeline.advance_to(m.now() + 2000, take);
    reads(200);
    opl(0xA0, 0x81);
    reads(3);
    pipeline.advance_to(m.now() + 5000, take);
    opl(0xB0, 0x12);
    reads(1000);
    pipeline.advance_to(m.now() + 20000, take);
    return out;
}

TEST(OplStatusPortSound, StatusReadsLeaveTheSamplesUnchanged) {
    std::vector<int16_t> with_reads = tone_with_reads(true);
    std::vector<int16_t> without = tone_with_reads(false);
    ASSERT_GT(without.size(), 1000u);
    EXPECT_EQ(with_reads, without);
}

}  // namespace
}  // namespace bbsad
