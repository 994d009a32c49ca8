// Direct checks of the chip that the reference vectors do not spell out: the
// pitch of a sine from F-number, block and multiple; the timers and the status
// register; and that reset() returns the chip to its power-on state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <utility>
#include <vector>

#include "platform/opl2/opl2.h"

namespace bbsad {
namespace {

using Writes = std::vector<std::pair<uint8_t, uint8_t>>;

void write_all(Opl2& chip, const Writes& writes) {
    for (auto [reg, value] : writes) chip.write(reg, value);
}

std::vector<int16_t> render(Opl2& chip, size_t count) {
    std::vector<int16_t> out(count);
    chip.render(out.data(), out.size());
    return out;
}

// Channel 0 as a lone sustained carrier: the modulator has attack rate 0 and never sounds.
Writes sine_on_channel_0(uint16_t f_number, uint8_t block, uint8_t multiple) {
    return {{0x20, 0x00},
            {0x23, static_cast<uint8_t>(0x20 | multiple)},
            {0x40, 0x3F},
            {0x43, 0x00},
            {0x60, 0x00},
            {0x63, 0xF0},
            {0x80, 0x00},
            {0x83, 0x00},
            {0xC0, 0x00},
            {0xA0, static_cast<uint8_t>(f_number & 0xFF)},
            {0xB0, static_cast<uint8_t>(0x20 | (block << 2) | (f_number >> 8))}};
}

struct PitchCase {
    const char* name;
    uint16_t f_number;
    uint8_t block;
    uint8_t multiple;
};

void PrintTo(const PitchCase& c, std::ostream* os) {
    *os << c.name;
}

class SinePitch : public testing::TestWithParam<PitchCase> {};

TEST_P(SinePitch, FollowsFNumberBlockAndMultiple) {
    const PitchCase& c = GetParam();
    Opl2 chip;
    write_all(chip, sine_on_channel_0(c.f_number, c.block, c.multiple));
    constexpr size_t seconds = 2;
    std::vector<int16_t> out = render(chip, static_cast<size_t>(Opl2::sample_rate_hz) * seconds);

    int rising = 0;
    for (size_t i = 1; i < out.size(); ++i) rising += (out[i - 1] < 0 && out[i] >= 0) ? 1 : 0;

    // The documented pitch: F-number x 2^block x multiple x sample rate / 2^20.
    static constexpr double multiples[16] = {0.5, 1, 2,  3,  4,  5,  6,  7,
                                             8,   9, 10, 10, 12, 12, 15, 15};
    double hz = c.f_number * std::ldexp(1.0, c.block) * multiples[c.multiple] *
                Opl2::sample_rate_hz / std::ldexp(1.0, 20);
    EXPECT_NEAR(rising, hz * static_cast<double>(out.size()) / Opl2::sample_rate_hz, 1.0)
        << c.name << ": expected " << hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    Pitches, SinePitch,
    testing::Values(PitchCase{"middle_c", 343, 4, 1}, PitchCase{"a_880", 580, 5, 1},
                    PitchCase{"lowest_block", 600, 0, 1}, PitchCase{"top_of_range", 1023, 7, 1},
                    PitchCase{"half_multiple", 686, 4, 0}, PitchCase{"multiple_12", 300, 3, 12}),
    [](const auto& row) { return std::string(row.param.name); });

struct TimerCase {
    const char* name;
    Writes writes;
    size_t samples;
    uint8_t status;
};

void PrintTo(const TimerCase& c, std::ostream* os) {
    *os << c.name;
}

class TimerStatus : public testing::TestWithParam<TimerCase> {};

TEST_P(TimerStatus, ReadsAt388h) {
    const TimerCase& c = GetParam();
    Opl2 chip;
    write_all(chip, c.writes);
    render(chip, c.samples);
    EXPECT_EQ(chip.status(), c.status) << c.name;
}

// Timer 1 counts in 80 us steps (4 samples), timer 2 in 320 us steps (16 samples), from the
// reload value up to 256. Bits 1 and 2 of the YM3812's status always read as 1.
INSTANTIATE_TEST_SUITE_P(
    Timers, TimerStatus,
    testing::Values(
        TimerCase{"power_on", {}, 1000, 0x06},
        TimerCase{"timer1_before_overflow", {{0x02, 0xF0}, {0x04, 0x01}}, 16 * 4 - 8, 0x06},
        TimerCase{"timer1_after_overflow", {{0x02, 0xF0}, {0x04, 0x01}}, 16 * 4 + 4, 0xC6},
        TimerCase{"timer2_before_overflow", {{0x03, 0xF0}, {0x04, 0x02}}, 16 * 16 - 20, 0x06},
        TimerCase{"timer2_after_overflow", {{0x03, 0xF0}, {0x04, 0x02}}, 16 * 16 + 16, 0xA6},
        TimerCase{"both_overflow", {{0x02, 0xFF}, {0x03, 0xFF}, {0x04, 0x03}}, 40, 0xE6},
        TimerCase{"timer1_masked", {{0x02, 0xFF}, {0x04, 0x41}}, 100, 0x06},
        TimerCase{"timer2_masked", {{0x03, 0xFF}, {0x04, 0x22}}, 100, 0x06},
        TimerCase{"stopped_timer_never_flags", {{0x02, 0xFF}, {0x04, 0x00}}, 1000, 0x06},
        TimerCase{
            "adlib_detection",  // reset timers and IRQ, then timer 1 at FFh with timer 2 masked
            {{0x04, 0x60}, {0x04, 0x80}, {0x02, 0xFF}, {0x04, 0x21}},
            8,
            0xC6}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TimerStatus, IrqResetClearsTheFlagsAndTheTimerKeepsCounting) {
    Opl2 chip;
    write_all(chip, {{0x02, 0xFF}, {0x04, 0x01}});
    render(chip, 8);
    ASSERT_EQ(chip.status(), 0xC6);
    chip.write(0x04, 0x80);
    EXPECT_EQ(chip.status(), 0x06);
    render(chip, 8);  // reloaded from FFh, it overflows again on the next step
    EXPECT_EQ(chip.status(), 0xC6);
}

// CSM: each overflow of timer 1 keys every operator on, for one sample; a channel that its
// B0h register never keys sounds all the same.
TEST(Csm, TimerOneOverflowKeysTheOperatorsOn) {
    auto unkeyed_sine_with_timer = [](uint8_t csm) {
        Opl2 chip;
        Writes writes = sine_on_channel_0(343, 4, 1);
        writes.back().second &= static_cast<uint8_t>(~0x20);  // B0h without the key bit
        write_all(chip, writes);
        write_all(chip, {{0x08, csm}, {0x02, 0xF0}, {0x04, 0x01}});
        return chip;
    };
    auto loudest = [](const std::vector<int16_t>& samples) {
        int peak = 0;
        for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        return peak;
    };

    Opl2 without = unkeyed_sine_with_timer(0x00);
    EXPECT_EQ(loudest(render(without, 2000)), 0);

    Opl2 with = unkeyed_sine_with_timer(0x80);
    EXPECT_EQ(loudest(render(with, 16 * 4 - 8)), 0) << "sounds before timer 1 overflows";
    EXPECT_GT(loudest(render(with, 200)), 1000) << "silent after timer 1 overflows";
}

// How a caller splits its render calls does not change the sound: a run of writes and
// sample counts rendered in whole calls equals the same rendered one sample per call.
struct SplitCase {
    const char* name;
    std::vector<std::pair<Writes, size_t>> steps;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class RenderSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(RenderSplit, OneCallEqualsOneSampleAtATime) {
    const SplitCase& c = GetParam();
    Opl2 whole;
    Opl2 single;
    std::vector<int16_t> expected;
    std::vector<int16_t> actual;
    for (const auto& [writes, count] : c.steps) {
        write_all(whole, writes);
        write_all(single, writes);
        std::vector<int16_t> block = render(whole, count);
        expected.insert(expected.end(), block.begin(), block.end());
        for (size_t i = 0; i < count; ++i) actual.push_back(render(single, 1)[0]);
    }
    EXPECT_EQ(actual, expected) << c.name;
}

Writes with(Writes writes, const Writes& more) {
    writes.insert(writes.end(), more.begin(), more.end());
    return writes;
}

INSTANTIATE_TEST_SUITE_P(
    Splits, RenderSplit,
    testing::Values(
        SplitCase{"tremolo_vibrato_and_retrigger",
                  {{with(sine_on_channel_0(0x241, 5, 1), {{0xBD, 0xC0}, {0x23, 0xE1}}), 3000},
                   {{{0xB0, 0x11}, {0xB0, 0x35}}, 777},
                   {{{0xB0, 0x15}}, 1500}}},
        SplitCase{"rhythm",
                  {{with(sine_on_channel_0(0x241, 5, 1), {{0xA6, 0x90},
                                                          {0xB6, 0x09},
                                                          {0xA7, 0xF4},
                                                          {0xB7, 0x0D},
                                                          {0xA8, 0x58},
                                                          {0xB8, 0x12},
                                                          {0x73, 0xF6},
                                                          {0x74, 0xF7},
                                                          {0x75, 0xF7},
                                                          {0x71, 0xF7},
                                                          {0x72, 0xF7},
                                                          {0xBD, 0x3F}}),
                    2000},
                   {{{0xBD, 0x20}}, 500}}},
        // The key-on of CSM lasts one sample, also when the timer stops right after it.
        SplitCase{"csm_key_then_timer_stopped",
                  {{with(sine_on_channel_0(343, 4, 1),
                         {{0xB0, 0x11}, {0x83, 0x0F}, {0x08, 0x80}, {0x02, 0xFF}, {0x04, 0x01}}),
                    4},
                   {{{0x04, 0x00}}, 300}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Reset, ReturnsToPowerOn) {
    Writes writes = sine_on_channel_0(343, 4, 1);
    writes.push_back({0xBD, 0xC0});
    writes.push_back({0x20, 0xC1});  // tremolo and vibrato on the modulator too
    Opl2 fresh;
    write_all(fresh, writes);
    std::vector<int16_t> expected = render(fresh, 3000);

    Opl2 used;
    write_all(used, {{0x01, 0x20}, {0xE3, 0x02}, {0x02, 0xFF}, {0x04, 0x01}});
    write_all(used, writes);
    render(used, 1234);
    used.reset();
    EXPECT_EQ(used.status(), 0x06);
    write_all(used, writes);
    EXPECT_EQ(render(used, 3000), expected);
}

}  // namespace
}  // namespace bbsad
