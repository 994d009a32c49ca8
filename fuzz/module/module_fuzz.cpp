// Any bytes as a whole module image: load_module_header, player_start, a few
// thousand timer ticks delivered by the emulated PC, player_stop. Inputs of
// exactly 21,088 bytes are whole asset blocks, as --advert FILE.bin takes
// them: the block's checks must not fail on any bytes, and the module of a
// block they accept is played the same way, every row it reads lying inside
// its module image. The image
// sits in a heap block of exactly its size, so the sanitizers catch any read
// past its end. After every tick the player state must be one the sequencer
// can be in; the ticks write only registers of played channels; the run must
// end, and player_stop must leave the timer, the vector and the chip as the
// system had them, silent.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "asset_compiler/advert.h"
#include "assets/asset_block.h"
#include "common/fuzz_check.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/opl_port.h"
#include "player/module_format.h"
#include "player/opl_ports.h"
#include "player/player.h"
#include "player/player_state.h"
#include "player/sequencer.h"

namespace bbsad::fuzz {
namespace {

constexpr int ticks_to_play = 3000;
// Ticks the machine may deliver within one period of the timer before the run
// counts as hung: one normally, two where a tick ends just after an edge.
constexpr int ticks_per_period_limit = 64;

class CountingChip final : public OplChip {
public:
    void write(PitTime time, uint8_t reg, uint8_t value) override {
        require(time >= last_time, "chip write earlier than the one before it");
        last_time = time;
        writes.push_back({time, reg, value});
    }
    struct Write {
        PitTime time;
        uint8_t reg;
        uint8_t value;
    };
    PitTime last_time = 0;
    std::vector<Write> writes;
};

// The registers the ticks may write with this many voices: the frequency,
// key-on and feedback registers of the played chip channels and their
// operators' registers.
std::array<bool, 256> tick_registers(uint8_t voices) {
    std::array<bool, 256> allowed{};
    for (uint8_t c = 0; c < voices; ++c) {
        for (int base : {0xA0, 0xB0, 0xC0}) allowed[base + c] = true;
        for (int base : {0x20, 0x40, 0x60, 0x80, 0xE0}) {
            allowed[base + operator_offsets[c]] = true;
            allowed[base + operator_offsets[c] + 3] = true;
        }
    }
    return allowed;
}

struct TimerWatch {
    int ticks = 0;
    int ticks_this_period = 0;
    // For the module of a checked block: the end of the image, past which no row may lie.
    size_t checked_image_size = 0;
};
TimerWatch watch;

struct Hung {};

void check_state() {
    const PlayerState& s = player_state;
    require(s.row < pattern_rows, "row outside 0-63");
    require(s.voices <= max_voices, "more than nine voices");
    require(s.voices == std::min<uint8_t>(s.channels, max_voices),
            "voices is not min(channels, 9)");
    require(
        s.row_skip == (s.channels > max_voices ? pattern_cell_size * (s.channels - max_voices) : 0),
        "row_skip is not the size of the unplayed cells");
    require(s.tick < std::max<uint8_t>(s.speed, 1), "tick at or past speed");
    for (const ChannelState& c : s.channel) {
        require(c.pending() <= 1, "pending neither 0 nor 1");
        require(c.key_bit() == key_on_bit || c.key_bit() == 0, "key_bit neither 20h nor 0");
    }
}

// Vector 8 while the song plays: player_tick itself, counted and checked.
void watched_tick() {
    ++watch.ticks;
    if (++watch.ticks_this_period > ticks_per_period_limit) throw Hung{};
    const PlayerState& s = player_state;
    if (watch.checked_image_size != 0 && s.tick == 0) {
        require(size_t(s.row_pointer) + size_t(pattern_cell_size) * s.voices <=
                    watch.checked_image_size,
                "a checked block's song reads a row past its module image");
    }
    player_tick();
    check_state();
}

void play(const uint8_t* data, size_t size, bool checked) {
    // Offsets into the image are 16 bits: nothing past 65,535 bytes can be read.
    const size_t image_size = std::min<size_t>(size, 0xFFFF);
    const std::vector<uint8_t> original(data, data + image_size);
    const auto image = std::make_unique<uint8_t[]>(image_size);
    std::copy(original.begin(), original.end(), image.get());

    StillClock clock;
    Machine machine(clock);
    CountingChip chip;
    machine.opl.set_chip(&chip);
    InstalledMachine installed(machine);
    reset_player_state();
    watch = {};
    if (checked) watch.checked_image_size = image_size;
    const InterruptRoutine system_routine = machine.vector(8);
    const uint8_t mask_before = machine.pic.mask();

    load_module_header(ModuleImage{image.get(), uint16_t(image_size)});
    player_start();
    require(machine.vector(8) == &player_tick, "player_start did not install player_tick");
    check_state();
    set_interrupt_vector(8, &watched_tick);
    chip.writes.clear();

    const PitTime period = player_state.timer_divisor == 0 ? 65536 : player_state.timer_divisor;
    try {
        for (int step = 0; watch.ticks < ticks_to_play; ++step) {
            require(step < 2 * ticks_to_play, "the timer stopped ticking");
            watch.ticks_this_period = 0;
            machine.run_until(machine.now() + period);
        }
    } catch (const Hung&) {
        finding("timer interrupts back to back: the host never gets the machine back");
    }

    const std::array<bool, 256> allowed = tick_registers(player_state.voices);
    for (const CountingChip::Write& w : chip.writes) {
        require(allowed[w.reg], "a tick wrote a register of no played channel");
    }

    chip.writes.clear();
    set_interrupt_vector(8, &player_tick);
    player_stop();
    require(machine.vector(8) == system_routine, "player_stop did not restore vector 8");
    require(machine.pit.period() == 65536, "player_stop left the timer fast");
    require(machine.pic.mask() == mask_before, "player_stop changed the interrupt mask");
    require(machine.interrupts_enabled(), "player_stop left interrupts disabled");
    require(chip.writes.size() == 2 * max_voices, "player_stop did not silence nine channels");
    for (int ch = max_voices; ch >= 1; --ch) {
        const auto& key_off = chip.writes[2 * (max_voices - ch)];
        const auto& mute = chip.writes[2 * (max_voices - ch) + 1];
        require(key_off.reg == 0xB0 + ch - 1 && key_off.value == 0, "channel not keyed off");
        require(mute.reg == 0x43 + operator_offsets[ch - 1] && mute.value == 0xFF,
                "channel not muted");
    }
    require(std::equal(original.begin(), original.end(), image.get()),
            "the player wrote to the module image");
}

}  // namespace
}  // namespace bbsad::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == bbsad::asset_block_size) {
        if (!bbsad::asset_tools::asset_block_faults({data, size}).empty()) return 0;
        bbsad::fuzz::play(data + bbsad::module_image_offset, bbsad::module_image_size, true);
        return 0;
    }
    // The module checks take any image; the player plays it whatever they say.
    bbsad::asset_tools::module_image_faults({data, size});
    bbsad::fuzz::play(data, size, false);
    return 0;
}
