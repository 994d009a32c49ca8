// The chip against the plain statement of the same behaviour (plain_opl2.h)
// on random register programs: the same samples and the same status after
// every step. Each kind of program aims at a part of the chip where runs,
// held envelopes, cached rates and phase steps could part from the plain
// sample-by-sample form.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "plain_opl2.h"
#include "platform/opl2/opl2.h"

namespace bbsad {
namespace {

struct Step {
    uint8_t reg;
    uint8_t value;
    uint32_t samples;  // rendered after the write
};

using Program = std::vector<Step>;

constexpr uint8_t modulator_offsets[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

class Generator {
public:
    explicit Generator(uint32_t seed) : random_(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    uint8_t byte() { return static_cast<uint8_t>(below(256)); }
    bool chance(int percent) { return below(100) < percent; }

    // Mostly a few samples, sometimes a long stretch for the envelopes to move.
    uint32_t gap() {
        if (chance(10)) return static_cast<uint32_t>(500 + below(3000));
        return static_cast<uint32_t>(below(chance(50) ? 4 : 200));
    }

    void write(Program& program, int reg, int value, uint32_t samples = 0) {
        program.push_back({static_cast<uint8_t>(reg), static_cast<uint8_t>(value), samples});
    }

    // An audible instrument on both operators of channel c: levels and rates random but
    // loud enough and fast enough to be heard, vibrato on with `vibrato` percent.
    void instrument(Program& program, int c, int vibrato) {
        for (int carrier = 0; carrier < 2; ++carrier) {
            int op = modulator_offsets[c] + 3 * carrier;
            int flags = (chance(30) ? 0x80 : 0) | (chance(vibrato) ? 0x40 : 0) | (byte() & 0x3F);
            write(program, 0x20 + op, flags);
            write(program, 0x40 + op, (byte() & 0xC0) | below(carrier != 0 ? 24 : 48));
            write(program, 0x60 + op, ((4 + below(12)) << 4) | below(16));
            write(program, 0x80 + op, byte());
            write(program, 0xE0 + op, below(4));
        }
        write(program, 0xC0 + c, below(16));
    }

    void key(Program& program, int c, int f_number, bool on, uint32_t samples) {
        int block = below(8);
        write(program, 0xA0 + c, f_number & 0xFF);
        write(program, 0xB0 + c, (on ? 0x20 : 0) | (block << 2) | (f_number >> 8), samples);
    }

    int any_f_number() { return below(0x400); }
    int top_f_number() { return 0x3C0 + below(0x40); }

private:
    std::mt19937 random_;
};

// Notes on random channels with F-numbers over the whole range, many near 3FFh, vibrato
// mostly on, the depth and waveform select changing between notes.
Program vibrato_program(uint32_t seed) {
    Generator g(seed);
    Program p;
    g.write(p, 0x01, 0x20);
    for (int c = 0; c < 9; ++c) g.instrument(p, c, 80);
    for (int note = 0; note < 60; ++note) {
        int c = g.below(9);
        if (g.chance(20)) g.write(p, 0xBD, g.byte() & 0xC0);
        if (g.chance(10)) g.instrument(p, c, 80);
        int f = g.chance(60) ? g.top_f_number() : g.any_f_number();
        g.key(p, c, f, true, g.gap());
        if (g.chance(30)) g.key(p, c, g.any_f_number(), true, g.gap());  // re-pitched keyed
        if (g.chance(50)) g.key(p, c, f, false, g.gap());
    }
    g.write(p, 0x00, 0x00, 9000);  // long enough for every vibrato step
    return p;
}

// Channels 6-8 keyed with feedback while rhythm mode goes on and off under them, the
// drum bits and the channels' own keys changing on the way.
Program rhythm_program(uint32_t seed) {
    Generator g(seed);
    Program p;
    g.write(p, 0x01, 0x20);
    for (int c = 0; c < 9; ++c) g.instrument(p, c, 40);
    for (int c = 6; c < 9; ++c) g.key(p, c, g.any_f_number(), true, g.gap());
    for (int change = 0; change < 80; ++change) {
        int c = 6 + g.below(3);
        switch (g.below(6)) {
            case 0:
                g.key(p, c, g.any_f_number(), g.chance(70), g.gap());
                break;
            case 1:
                g.write(p, 0xC0 + c, g.below(16), g.gap());  // feedback and connection
                break;
            case 2:
                g.instrument(p, c, 40);
                break;
            default:  // rhythm on with some drums, or off, mid-note
                g.write(p, 0xBD, (g.byte() & 0xDF) | (g.chance(60) ? 0x20 : 0), g.gap());
                break;
        }
    }
    g.write(p, 0xBD, 0x00, 3000);
    return p;
}

// The timers, their flags and CSM keying the operators.
Program timer_program(uint32_t seed) {
    Generator g(seed);
    Program p;
    for (int c = 0; c < 9; ++c) g.instrument(p, c, 30);
    for (int c = 0; c < 9; ++c) g.key(p, c, g.any_f_number(), false, 0);
    for (int change = 0; change < 60; ++change) {
        switch (g.below(5)) {
            case 0:
                g.write(p, 0x02 + g.below(2), 0xC0 + g.below(64), g.gap());
                break;
            case 1:
                g.write(p, 0x04, g.chance(20) ? 0x80 : g.byte() & 0x63, g.gap());
                break;
            case 2:
                g.write(p, 0x08, g.byte() & 0xC0, g.gap());
                break;
            case 3:
                g.key(p, g.below(9), g.any_f_number(), g.chance(30), g.gap());
                break;
            default:
                g.write(p, 0x00, 0x00, g.gap());
                break;
        }
    }
    return p;
}

// Any register, any value.
Program any_program(uint32_t seed) {
    Generator g(seed);
    Program p;
    for (int i = 0; i < 400; ++i) {
        int reg = g.chance(70) ? 0x20 + g.below(0xE0) : g.byte();
        g.write(p, reg, g.byte(), g.chance(70) ? 0 : g.gap());
    }
    g.write(p, 0x00, 0x00, 4000);
    return p;
}

struct ProgramKind {
    const char* name;
    Program (*make)(uint32_t seed);
};

void PrintTo(const ProgramKind& kind, std::ostream* os) {
    *os << kind.name;
}

class PlainEquivalence : public testing::TestWithParam<ProgramKind> {};

TEST_P(PlainEquivalence, SameSamplesAndStatus) {
    constexpr uint32_t programs = 24;
    for (uint32_t seed = 1; seed <= programs; ++seed) {
        Program program = GetParam().make(seed);
        Opl2 chip;
        PlainOpl2 plain;
        std::vector<int16_t> expected;
        std::vector<int16_t> actual;
        uint64_t sample = 0;
        for (size_t i = 0; i < program.size(); ++i) {
            const Step& step = program[i];
            chip.write(step.reg, step.value);
            plain.write(step.reg, step.value);
            actual.resize(step.samples);
            expected.resize(step.samples);
            chip.render(actual.data(), actual.size());
            plain.render(expected.data(), expected.size());
            for (size_t n = 0; n < step.samples; ++n) {
                ASSERT_EQ(actual[n], expected[n])
                    << GetParam().name << " seed " << seed << ": step " << i << " (w " << std::hex
                    << int(step.reg) << " " << int(step.value) << std::dec << "), sample "
                    << sample + n;
            }
            sample += step.samples;
            ASSERT_EQ(chip.status(), plain.status())
                << GetParam().name << " seed " << seed << ": status after step " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, PlainEquivalence,
                         testing::Values(ProgramKind{"vibrato", vibrato_program},
                                         ProgramKind{"rhythm_switching", rhythm_program},
                                         ProgramKind{"timers_and_csm", timer_program},
                                         ProgramKind{"any_register", any_program}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace bbsad
