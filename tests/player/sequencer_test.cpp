// The row and tick sequencer on small modules: the first tick of the song,
// song order and its effects, cell order and row skip, and each effect's
// result in state and register writes.
#include "player/sequencer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assets/asset_block.h"
#include "platform/timebase.h"
#include "player/opl_ports.h"
#include "player/player.h"
#include "player/player_state.h"
#include "player_rig.h"

namespace bbsad::test {
namespace {

using testing::ElementsAreArray;
using testing::IsEmpty;

// Instrument 8 of the embedded song: bytes 21-30 and 32.
const auto instrument_8 =
    instrument_record({0x04, 0x10, 0xF0, 0x77, 0x0F, 0x00, 0x04, 0x10, 0xF0, 0x77, 0x00});

// A module shaped like the embedded song, with its first row: note 35,
// instrument 8 and effect B 9 in the first cell, F2 in the other three.
std::vector<uint8_t> first_row_module() {
    ModuleBuilder m(4, 64, 9, 0, 0x428F);
    m.instrument(8, instrument_8);
    m.cell(0, 0, 0, {35, 8, 0x0B, 9});
    for (uint8_t k = 1; k < 4; ++k) m.cell(0, 0, k, {0, 0, 0x0F, 2});
    return m.build();
}

// Runs the machine up to the player's next tick and a little past it.
void run_one_tick(PlayerRig& rig) {
    const PitTime edge = rig.machine.pit.next_edge();
    rig.machine.run_until(edge);
}

// clang-format off
const std::vector<RegisterWrite> first_tick_writes = {
    {0xB3, 0x00},                                            // note: key off
    {0x28, 0x04}, {0x2B, 0x04}, {0x48, 0x10}, {0x4B, 0x10},  // instrument 8 on channel 4
    {0x68, 0xF0}, {0x6B, 0xF0}, {0x88, 0x77}, {0x8B, 0x77},
    {0xC3, 0x0F}, {0xE8, 0x00}, {0xEB, 0x00},
    {0xB2, 0x00}, {0xB1, 0x00}, {0xB0, 0x00},  // F2 on channels 3 to 1
    {0xA3, 0x81}, {0xB3, 0x29},                // pitch: 0981h keyed on
};
// clang-format on

TEST(FirstTick, FromTheTimerWriteForWrite) {
    PlayerRig rig;
    rig.load(first_row_module());
    player_start();
    rig.chip.take();
    const uint8_t mask = rig.machine.pic.mask();
    rig.trace.clear();
    run_one_tick(rig);
    EXPECT_THAT(rig.chip.take(), ElementsAreArray(first_tick_writes));
    EXPECT_EQ(player_state.speed, 9);
    EXPECT_EQ(player_state.tick, 1);
    EXPECT_EQ(player_state.row, 1);
    // Masked and re-armed before the work, acknowledged and unmasked after it.
    EXPECT_THAT(rig.take_timer_and_pic_accesses(),
                ElementsAreArray<PortAccess>({{0, 0x21, mask, false},
                                              {0, 0x21, 0xFF, true},
                                              {0, 0x43, 0x36, true},
                                              {0, 0x40, 0x8F, true},
                                              {0, 0x40, 0x42, true},
                                              {0, 0x20, 0x20, true},
                                              {0, 0x21, mask, true}}));
    EXPECT_EQ(rig.machine.pic.in_service(), 0);
    EXPECT_TRUE(rig.machine.interrupts_enabled());
}

TEST(FirstTick, OfTheEmbeddedSong) {
    PlayerRig rig;
    load_asset_block();
    load_module_header();
    EXPECT_EQ(player_state.channels, 4);
    EXPECT_EQ(player_state.timer_divisor, 17039);
    player_start();
    rig.chip.take();
    run_one_tick(rig);
    EXPECT_THAT(rig.chip.take(), ElementsAreArray(first_tick_writes));
    EXPECT_EQ(player_state.speed, 9);
    EXPECT_EQ(player_state.tick, 1);
}

TEST(TickTiming, TenEmulatedSecondsAtTheModuleRate) {
    PlayerRig rig;
    rig.load(first_row_module());
    player_start();
    const uint64_t before = rig.machine.interrupts_delivered();
    rig.machine.run_until(rig.machine.now() + 10 * pit_hz);
    const double ticks = double(rig.machine.interrupts_delivered() - before);
    EXPECT_NEAR(ticks, 10.0 * 1193182.0 / 17039.0, 1.0);
}

// Song order: rows, end of pattern and the effects that choose the next position.
struct OrderCase {
    const char* name;
    uint8_t last_position;  // header value + 1
    uint8_t restart_position;
    uint8_t start_position;
    uint8_t start_row;
    std::vector<Cell> row;  // the row's cells, first cell first
    uint8_t position;       // after the row step
    uint8_t row_after;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class SongOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(SongOrder, NextPositionAndRow) {
    const OrderCase& c = GetParam();
    PlayerRig rig;
    ModuleBuilder m(3, 0, c.last_position, c.restart_position);
    for (int p = 0; p < 256; ++p) m.order(uint8_t(p), uint8_t(p % 5));
    m.patterns(5);
    for (size_t k = 0; k < c.row.size(); ++k) {
        m.cell(uint8_t(c.start_position % 5), c.start_row, uint8_t(k), c.row[k]);
    }
    rig.load(m.build());
    player_state.position = c.start_position;
    rig.start_without_ticks();
    player_state.row = c.start_row;
    player_state.row_pointer = uint16_t(pattern_start(c.start_position % 5) + c.start_row * 12);
    row_step();

    const PlayerState& s = player_state;
    EXPECT_EQ(s.position, c.position);
    EXPECT_EQ(s.row, c.row_after);
    const uint16_t expected_pointer =
        uint16_t(pattern_start(uint8_t(c.position % 5)) + c.row_after * 12);
    EXPECT_EQ(s.row_pointer, expected_pointer);
}

Cell jump_to(uint8_t p) {
    return {0, 0, 0x0C, p};
}
const Cell restart{0, 0, 0x0F, 0};
const Cell brk{0, 0, 0x0F, 1};
const Cell none{};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, SongOrder,
    testing::Values(
        OrderCase{"next_row", 9, 0, 2, 5, {}, 2, 6},
        OrderCase{"end_of_pattern", 9, 0, 2, 63, {}, 3, 0},
        OrderCase{"last_position_is_played", 3, 1, 2, 63, {}, 3, 0},
        OrderCase{"past_last_position", 3, 1, 3, 63, {}, 1, 0},
        OrderCase{"restart_not_compared", 3, 7, 3, 63, {}, 7, 0},
        OrderCase{"position_255_wraps", 255, 0, 255, 63, {}, 0, 0},
        OrderCase{"jump", 9, 0, 2, 5, {jump_to(6)}, 6, 0},
        OrderCase{"jump_zero", 9, 0, 2, 5, {jump_to(0)}, 0, 0},
        OrderCase{"jump_past_last", 5, 2, 1, 5, {jump_to(9)}, 2, 0},
        OrderCase{"restart", 9, 3, 6, 5, {restart}, 3, 0},
        OrderCase{"restart_at_zero", 9, 0, 6, 5, {restart}, 0, 0},
        OrderCase{"break", 9, 0, 4, 5, {brk}, 5, 0},
        OrderCase{"later_cell_decides", 9, 3, 2, 5, {jump_to(6), none, restart}, 3, 0},
        OrderCase{"break_after_jump_keeps_it", 9, 0, 2, 5, {jump_to(6), brk}, 6, 0},
        OrderCase{"jump_after_break", 9, 0, 2, 5, {brk, jump_to(1)}, 1, 0}),
    [](const testing::TestParamInfo<OrderCase>& param_info) { return std::string(param_info.param.name); });
// clang-format on

TEST(CellOrder, FirstCellDrivesTheHighestChannel) {
    PlayerRig rig;
    const auto level_only = instrument_record({0, 0, 0, 0, 0x0C, 0, 0, 0, 0, 0, 0});
    ModuleBuilder m(4, 1);
    m.instrument(1, level_only);
    m.cell(0, 0, 0, {49, 1, 0x05, 0x2A});
    m.cell(0, 0, 3, {49, 1, 0x05, 0x15});
    rig.load(m.build());
    rig.start_without_ticks();
    rig.chip.take();
    row_step();
    pitch_step();
    const auto w = rig.chip.take();
    ASSERT_EQ(w.size(), 2u * (1 + 11 + 1) + 4);
    EXPECT_EQ(w[0], (RegisterWrite{0xB3, 0x00}));
    EXPECT_EQ(w[1].reg, 0x28);  // 20h + operator_offsets[3]
    EXPECT_EQ(w[9], (RegisterWrite{0xC3, 0x0C}));
    EXPECT_EQ(w[12], (RegisterWrite{0x4B, 0x2A}));
    EXPECT_EQ(w[13], (RegisterWrite{0xB0, 0x00}));
    EXPECT_EQ(w[14].reg, 0x20);
    EXPECT_EQ(w[22], (RegisterWrite{0xC0, 0x0C}));
    EXPECT_EQ(w[25], (RegisterWrite{0x43, 0x15}));
    EXPECT_THAT(
        std::vector(w.end() - 4, w.end()),
        ElementsAreArray<RegisterWrite>({{0xA3, 0x57}, {0xB3, 0x2D}, {0xA0, 0x57}, {0xB0, 0x2D}}));
}

TEST(CellOrder, MoreThanNineChannelsSkipTheRest) {
    PlayerRig rig;
    ModuleBuilder m(11);
    for (uint8_t k = 0; k < 11; ++k) {
        m.cell(0, 0, k, {uint8_t(1 + k), 0, 0, 0});
        m.cell(0, 1, k, {uint8_t(17 + k), 0, 0, 0});
    }
    rig.load(m.build());
    rig.start_without_ticks();
    EXPECT_EQ(player_state.row_skip, 8);
    rig.chip.take();
    row_step();
    EXPECT_EQ(player_state.row_pointer, 326 + 44);
    // The first cell on channel 9, the ninth on channel 1; cells 10 and 11 unheard.
    EXPECT_EQ(channel_state(9).base_freq, note_freqs[0]);
    EXPECT_EQ(channel_state(1).base_freq, note_freqs[8]);
    EXPECT_EQ(rig.chip.take().size(), 9u);
    row_step();
    EXPECT_EQ(player_state.row_pointer, 326 + 88);
    EXPECT_EQ(channel_state(9).base_freq, note_freqs[16]);
    EXPECT_EQ(channel_state(1).base_freq, note_freqs[24]);
}

TEST(Speed, ZeroAndOneReadARowEveryTick) {
    for (uint8_t speed : std::initializer_list<uint8_t>{0, 1}) {
        PlayerRig rig;
        rig.load(ModuleBuilder(1).cell(0, 0, 0, {0, 0, 0x0B, speed}).build());
        player_start();
        for (int i = 0; i < 5; ++i) run_one_tick(rig);
        EXPECT_EQ(player_state.row, 5) << "speed " << int(speed);
        EXPECT_EQ(player_state.tick, 0) << "speed " << int(speed);
    }
}

TEST(Speed, RowsLastSpeedTicks) {
    PlayerRig rig;
    rig.load(ModuleBuilder(1).build());
    player_start();
    for (int i = 0; i < 9; ++i) run_one_tick(rig);  // speed 4 from program load
    EXPECT_EQ(player_state.row, 3);
    EXPECT_EQ(player_state.tick, 1);
}

TEST(Rows, EmptyCellsWriteNothingButActiveChannelsStillSound) {
    PlayerRig rig;
    rig.load(ModuleBuilder(2).build());
    rig.start_without_ticks();
    channel_state(2).slide = 1;
    rig.chip.take();
    row_step();
    EXPECT_THAT(rig.chip.writes, IsEmpty());
    pitch_step();
    EXPECT_THAT(rig.chip.take(), ElementsAreArray<RegisterWrite>({{0xA1, 0x0F}, {0xB1, 0x20}}));
}

TEST(ModuleEdges, ReadsPastTheImageAndZeroChannelsAreSilent) {
    {
        PlayerRig rig;  // order table names pattern 7 of a module that stores one
        ModuleBuilder m(4, 1);
        m.order(0, 7).cell(0, 0, 0, {49, 200, 0x03, 1});
        rig.load(m.build());
        player_start();
        rig.chip.take();
        for (int i = 0; i < 8; ++i) run_one_tick(rig);
        EXPECT_THAT(rig.chip.writes, IsEmpty());
    }
    {
        PlayerRig rig;  // an instrument number beyond the stored records reads type 0
        rig.load(ModuleBuilder(1).cell(0, 0, 0, {0, 250, 0, 0}).build());
        rig.start_without_ticks();
        rig.chip.take();
        row_step();
        EXPECT_THAT(rig.chip.writes, IsEmpty());
    }
    {
        PlayerRig rig;  // channel field FF: 0 channels
        ModuleBuilder m(1);
        m.header_text(10, "FF").cell(0, 0, 0, {49, 0, 0, 0});
        rig.load(m.build());
        EXPECT_EQ(player_state.channels, 0);
        player_start();
        EXPECT_EQ(player_state.voices, 0);
        rig.chip.take();
        for (int i = 0; i < 300; ++i) run_one_tick(rig);
        EXPECT_THAT(rig.chip.writes, IsEmpty());
        player_stop();
        EXPECT_EQ(rig.chip.take().size(), 18u);
    }
}

// One cell on channel 1 of a one-channel module against the resulting state
// and writes, over a few pitch steps.
struct EffectCase {
    const char* name;
    ChannelState before;  // channel 1's state before the row
    Cell cell;
    int pitch_steps;
    std::vector<RegisterWrite> writes;  // from the row step and the pitch steps
    uint16_t freq, base_freq;
    int16_t wobble, slide;
    uint8_t key_bit, reset_count;
};

void PrintTo(const EffectCase& c, std::ostream* os) {
    *os << c.name;
}

class Effects : public testing::TestWithParam<EffectCase> {};

TEST_P(Effects, StateAndWrites) {
    const EffectCase& c = GetParam();
    PlayerRig rig;
    ModuleBuilder m(1, 1);
    m.instrument(1, instrument_record({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    m.cell(0, 0, 0, c.cell);
    rig.load(m.build());
    rig.start_without_ticks();
    channel_state(1) = c.before;
    rig.chip.take();
    row_step();
    for (int i = 0; i < c.pitch_steps; ++i) pitch_step();

    const ChannelState& ch = channel_state(1);
    EXPECT_THAT(rig.chip.take(), ElementsAreArray(c.writes));
    EXPECT_EQ(ch.freq, c.freq);
    EXPECT_EQ(ch.base_freq, c.base_freq);
    EXPECT_EQ(ch.wobble, c.wobble);
    EXPECT_EQ(ch.slide, c.slide);
    EXPECT_EQ(ch.key_bit(), c.key_bit);
    EXPECT_EQ(ch.pending(), 0);
    EXPECT_EQ(ch.reset_count, c.reset_count);
}

// Channel states: {base_freq, pending_key, freq, wobble, slide, reset_period, reset_count}.
const ChannelState idle{0x000F, 0x2000, 0x000F, 0, 0, 0, 0};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cells, Effects,
    testing::Values(
        EffectCase{"note_keys_on", idle, {49, 0, 0, 0}, 1,
                   {{0xB0, 0x00}, {0xA0, 0x57}, {0xB0, 0x2D}}, 0x0D57, 0x0D57, 0, 0, 0x20, 1},
        EffectCase{"note_with_key_off", idle, {49, 0, 0x0F, 2}, 1,
                   {{0xB0, 0x00}, {0xB0, 0x00}, {0xA0, 0x57}, {0xB0, 0x0D}}, 0x0D57, 0x0D57, 0, 0,
                   0x00, 1},
        EffectCase{"note_with_step_up", idle, {49, 0, 0x03, 5}, 1,
                   {{0xB0, 0x00}, {0xA0, 0x5C}, {0xB0, 0x2D}}, 0x0D5C, 0x0D57, 0, 0, 0x20, 1},
        EffectCase{"step_down_high_nibble_ignored", {0x0D57, 0x2000, 0x0D57, 0, 0, 0, 9},
                   {0, 0, 0xF4, 0x58}, 2, {{0xA0, 0xFF}, {0xB0, 0x2C}}, 0x0CFF, 0x0D57, 0, 0,
                   0x20, 11},
        EffectCase{"wobble_alternates", {0x0D57, 0x2000, 0x0D57, 0, 0, 0, 0}, {0, 0, 0x00, 10},
                   2, {{0xA0, 0x61}, {0xB0, 0x2D}, {0xA0, 0x4D}, {0xB0, 0x2D}}, 0x0D57, 0x0D57,
                   10, 0, 0x20, 2},
        EffectCase{"wobble_wraps_in_block", {0x0000, 0x2000, 0x03FC, 0, 0, 0, 0},
                   {0, 0, 0x00, 10}, 2, {{0xA0, 0x06}, {0xB0, 0x20}, {0xA0, 0xF2}, {0xB0, 0x23}},
                   0x03FC, 0x0000, 10, 0, 0x20, 2},
        EffectCase{"wobble_zero_keeps_running", {0x0D57, 0x2000, 0x0D57, -4, 0, 0, 0},
                   {0, 0, 0x00, 0}, 1, {{0xA0, 0x53}, {0xB0, 0x2D}}, 0x0D57, 0x0D57, 4, 0, 0x20, 1},
        EffectCase{"note_stops_wobble_and_slide", {0x0D57, 0x2000, 0x0D57, 6, 3, 4, 0},
                   {1, 0, 0, 0}, 1, {{0xB0, 0x00}, {0xA0, 0x57}, {0xB0, 0x21}}, 0x0157, 0x0157,
                   0, 0, 0x20, 1},
        EffectCase{"slide_carries_into_block", {0x07FE, 0x2000, 0x07FE, 0, 0, 0, 0},
                   {0, 0, 0x02, 1}, 3,
                   {{0xA0, 0xFE}, {0xB0, 0x27}, {0xA0, 0xFF}, {0xB0, 0x27}, {0xA0, 0x00},
                    {0xB0, 0x28}},
                   0x0801, 0x07FE, 0, 1, 0x20, 3},
        EffectCase{"slide_down_zero_stops", {0x0D57, 0x2000, 0x0D60, 0, 5, 0, 0},
                   {0, 0, 0x01, 0}, 1, {}, 0x0D60, 0x0D57, 0, 0, 0x20, 1},
        EffectCase{"slide_down_sets_negative", {0x0D57, 0x2000, 0x0D57, 0, 0, 0, 0},
                   {0, 0, 0x01, 0x80}, 1, {{0xA0, 0x57}, {0xB0, 0x2D}}, 0x0CD7, 0x0D57, 0, -128,
                   0x20, 1},
        EffectCase{"reset_period_returns_to_base", {0x0D57, 0x2000, 0x0D57, 0, 2, 0, 77},
                   {0, 0, 0x0A, 2}, 2, {{0xA0, 0x57}, {0xB0, 0x2D}, {0xA0, 0x59}, {0xB0, 0x2D}},
                   0x0D57, 0x0D57, 0, 2, 0x20, 0},
        EffectCase{"reset_count_wraps_with_period_zero", {0x0D57, 0x2000, 0x0D80, 0, 1, 0, 254},
                   {0, 0, 0x00, 0}, 2, {{0xA0, 0x80}, {0xB0, 0x2D}, {0xA0, 0x81}, {0xB0, 0x2D}},
                   0x0D57, 0x0D57, 0, 1, 0x20, 0},
        EffectCase{"carrier_level_after_instrument", idle, {0, 1, 0x05, 0x3F}, 0,
                   {{0x20, 1},  {0x23, 7},  {0x40, 2},  {0x43, 8},  {0x60, 3},   {0x63, 9},
                    {0x80, 4},  {0x83, 10}, {0xC0, 5},  {0xE0, 6},  {0xE3, 11},  {0x43, 0x3F}},
                   0x000F, 0x000F, 0, 0, 0x20, 0},
        EffectCase{"unused_code_does_nothing", idle, {0, 0, 0x06, 9}, 1, {},
                   0x000F, 0x000F, 0, 0, 0x20, 1},
        EffectCase{"step_sets_high_bits", {0x1F00, 0x2000, 0x1F00, 0, 0, 0, 0},
                   {0, 0, 0x03, 0xFF}, 1, {{0xA0, 0xFF}, {0xB0, 0x3F}}, 0x1FFF, 0x1F00, 0, 0,
                   0x20, 1},
        EffectCase{"freq_bits_13_to_15_reach_register", {0xE000, 0x0000, 0xE000, 0, 0, 0, 0},
                   {0, 0, 0x03, 0x01}, 1, {{0xA0, 0x01}, {0xB0, 0xE0}}, 0xE001, 0xE000, 0, 0,
                   0x00, 1}),
    [](const testing::TestParamInfo<EffectCase>& param_info) { return std::string(param_info.param.name); });
// clang-format on

TEST(Effects, SlideWithResetPeriodZeroSnapsBackEvery256Ticks) {
    PlayerRig rig;
    rig.load(ModuleBuilder(1).cell(0, 0, 0, {49, 0, 0x02, 1}).build());
    rig.start_without_ticks();
    row_step();
    const uint16_t base = channel_state(1).freq;
    for (int i = 0; i < 255; ++i) pitch_step();
    EXPECT_EQ(channel_state(1).freq, uint16_t(base + 255));
    pitch_step();  // reset_count wraps to 0 = reset_period
    EXPECT_EQ(channel_state(1).freq, base);
    EXPECT_EQ(channel_state(1).reset_count, 0);
}

TEST(Effects, SetSpeedIsPlayerWide) {
    PlayerRig rig;
    rig.load(ModuleBuilder(2).cell(0, 0, 1, {0, 0, 0x1B, 7}).build());
    rig.start_without_ticks();
    row_step();
    EXPECT_EQ(player_state.speed, 7);
}

}  // namespace
}  // namespace bbsad::test
