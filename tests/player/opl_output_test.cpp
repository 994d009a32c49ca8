// opl_write's two waits and fast_io, the guard for divisors that would stall
// the data wait, and the note table.
#include <gtest/gtest.h>

#include "platform/pc.h"
#include "player/opl_ports.h"
#include "player/player_state.h"
#include "player/timer_control.h"
#include "player_rig.h"

namespace bbsad::test {
namespace {

// Programs the timer, lets phase clocks pass with interrupts disabled (so no
// routine adds port accesses), then makes one write.
struct WriteRun {
    PitTime data_write;  // bus time of the data write
    PitTime end;         // bus time when opl_write returned
    uint64_t accesses;
    int status_reads;
    std::vector<uint8_t> highs;  // the count's high byte at data write + 2, + 4, ... end
};

WriteRun write_once(PlayerRig& rig, uint16_t divisor, uint8_t fast_io, PitTime phase) {
    disable_interrupts();
    player_state.timer_divisor = divisor;
    player_state.fast_io = fast_io;
    set_timer_divisor(divisor);
    rig.machine.run_until(rig.machine.now() + phase);
    rig.chip.take();
    rig.chip.status_reads = 0;
    const uint64_t before = rig.machine.port_accesses();
    opl_write(0xA5, 0x5A);
    EXPECT_EQ(rig.chip.writes, (std::vector<RegisterWrite>{{0xA5, 0x5A}}));
    WriteRun run{rig.chip.times.at(0),
                 rig.machine.now(),
                 rig.machine.port_accesses() - before,
                 rig.chip.status_reads,
                 {}};
    for (PitTime t = run.data_write + 2; t <= run.end; t += 2) {
        run.highs.push_back(uint8_t(rig.machine.pit.count(t) >> 8));
    }
    set_timer_divisor(0);  // a divisor of 1 or 2 would leave no time between interrupts
    enable_interrupts();
    return run;
}

TEST(OplWrite, FastIoOneIsTwoPortWritesAndNothingElse) {
    PlayerRig rig;
    disable_interrupts();
    player_state.fast_io = 1;
    rig.trace.clear();
    opl_write(0xA5, 0x5A);
    const PitTime t = rig.machine.now();
    EXPECT_EQ(rig.trace,
              (std::vector<PortAccess>{{t - 1, 0x388, 0xA5, true}, {t, 0x389, 0x5A, true}}));
    EXPECT_EQ(rig.chip.writes, (std::vector<RegisterWrite>{{0xA5, 0x5A}}));
    enable_interrupts();
}

TEST(OplWrite, OtherwiseSixStatusReadsThenWaitForTheHighByteToMoveOn) {
    // Each timer read is two port accesses of one clock: the high byte is read
    // at data write + 2, + 4, ... and the wait ends at the first value that is
    // neither h0 nor h0 + 1.
    struct Case {
        uint16_t divisor;
        uint8_t fast_io;
        PitTime phase;
    };
    for (const Case& c : {Case{0x428F, 0, 0}, Case{0x428F, 2, 0}, Case{0x428F, 0, 8519},
                          Case{0x428F, 0, 4321}, Case{0x428F, 0, 8500}, Case{0, 0, 0},
                          Case{0, 0, 32700}, Case{512, 0, 120}, Case{1000, 0, 247}}) {
        PlayerRig rig;
        const WriteRun run = write_once(rig, c.divisor, c.fast_io, c.phase);
        SCOPED_TRACE(testing::Message() << "divisor " << c.divisor << " phase " << c.phase);
        EXPECT_EQ(run.status_reads, 6);
        ASSERT_GE(run.end, run.data_write + 4);
        ASSERT_EQ((run.end - run.data_write) % 2, 0u);
        const uint8_t h0 = run.highs.front();
        const uint8_t h1 = uint8_t(h0 + 1);
        for (size_t i = 1; i + 1 < run.highs.size(); ++i) {
            EXPECT_TRUE(run.highs[i] == h0 || run.highs[i] == h1) << "ended late, read " << i;
        }
        const uint8_t last = run.highs.back();
        EXPECT_TRUE(last != h0 && last != h1);
        EXPECT_LE(run.end - run.data_write, 2u + 128u);  // within 256 counts
        EXPECT_EQ(run.accesses, 2u + 6u + (run.end - run.data_write));
    }
}

TEST(OplWrite, HighByteFFEndsAtNeitherFFNor00) {
    PlayerRig rig;
    // Divisor 0: right after loading, the count runs down from 65536 through FFxxh.
    const WriteRun run = write_once(rig, 0, 0, 0);
    ASSERT_EQ(run.highs.front(), 0xFF);
    EXPECT_EQ(run.highs.back(), 0xFE);
    EXPECT_EQ(run.highs[run.highs.size() - 2], 0xFF);
}

TEST(OplWrite, StallingDivisorsEndTheDataWaitAfter256Counts) {
    for (uint16_t divisor : std::initializer_list<uint16_t>{1, 2, 100, 256, 257, 511, 512, 513}) {
        for (PitTime phase : {0u, 37u, 120u, 200u, 201u}) {
            PlayerRig rig;
            const WriteRun run = write_once(rig, divisor, 0, phase);
            // 256 counts = 128 input clocks in mode 3, from the first high-byte read.
            EXPECT_LE(run.end - (run.data_write + 2), 128u)
                << "divisor " << divisor << " phase " << phase;
        }
    }
    PlayerRig rig;  // divisor 2 reads high byte 0 for ever: the guard ends it
    const WriteRun run = write_once(rig, 2, 0, 0);
    EXPECT_EQ(run.end - (run.data_write + 2), 128u);
}

// The note table as its generator fills it: block in the high bits from 17
// on, semitones 12-15 and entries from 128 on silent.
static_assert(note_freqs[1 - 1] == 0x0157 && note_freqs[12 - 1] == 0x0287);
static_assert(note_freqs[13 - 1] == 0 && note_freqs[16 - 1] == 0);
static_assert(note_freqs[17 - 1] == 0x0557 && note_freqs[35 - 1] == 0x0981);
static_assert(note_freqs[49 - 1] == 0x0D57 && note_freqs[124 - 1] == 0x1E87);
static_assert(note_freqs[128 - 1] == 0 && note_freqs[129 - 1] == 0 && note_freqs[255 - 1] == 0);

}  // namespace
}  // namespace bbsad::test
