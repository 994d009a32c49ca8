// The OPL2's ROM tables and fixed patterns: the quarter-wave log-sine and the
// exponent tables (256 entries each), the frequency multiples, key scale level
// by F-number, and the operator slots behind the register offsets. The ROM
// contents are computed at compile time from the formulas that give them.
#pragma once

#include <array>
#include <cstdint>

namespace bbsad::opl2_tables {

namespace detail {

constexpr double pi = 3.14159265358979323846;
constexpr double ln2 = 0.69314718055994530942;

constexpr double sine(double x) {  // for 0 <= x <= pi/2
    double term = x;
    double sum = x;
    for (int n = 1; n < 30; ++n) {
        term *= -x * x / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}

constexpr double natural_log(double x) {  // for x > 0
    int exponent = 0;
    while (x >= 2.0) {
        x /= 2.0;
        ++exponent;
    }
    while (x < 1.0) {
        x *= 2.0;
        --exponent;
    }
    double y = (x - 1.0) / (x + 1.0);  // ln x = 2 atanh y
    double term = y;
    double sum = 0.0;
    for (int n = 1; n < 200; n += 2) {
        sum += term / n;
        term *= y * y;
    }
    return 2.0 * sum + exponent * ln2;
}

constexpr double exp2(double x) {  // for 0 <= x < 1
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n < 40; ++n) {
        term *= x * ln2 / n;
        sum += term;
    }
    return sum;
}

constexpr uint16_t round_to_int(double x) {
    return static_cast<uint16_t>(x + 0.5);
}

}  // namespace detail

// Attenuation of the first quarter of a sine wave in 1/256 steps of log2,
// sampled at the middle of each of 256 steps: -log2(sin((i + 0.5) pi / 512)) * 256.
constexpr std::array<uint16_t, 256> log_sine = [] {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        double s = detail::sine((i + 0.5) * detail::pi / 512.0);
        table[i] = detail::round_to_int(-detail::natural_log(s) / detail::ln2 * 256.0);
    }
    return table;
}();

// The fraction of 2^x for x = i / 256, in 10 bits: (2^(i/256) - 1) * 1024.
constexpr std::array<uint16_t, 256> exponent = [] {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        table[i] = detail::round_to_int((detail::exp2(i / 256.0) - 1.0) * 1024.0);
    }
    return table;
}();

// The output stage for every attenuation it can meet (log-sine attenuation up to 2137 plus
// four times an operator attenuation up to 1023): 2^(-attenuation / 256) in 13 bits, its
// fraction from the exponent ROM with the implicit leading one, shifted right by the
// attenuation's high bits as the chip does; positive, then the same negated.
constexpr int output_levels = 2137 + 4 * 1023 + 1;
constexpr std::array<int16_t, 2 * output_levels> signed_output = [] {
    std::array<int16_t, 2 * output_levels> table{};
    for (int level = 0; level < output_levels; ++level) {
        int fraction = (exponent[(level & 0xFF) ^ 0xFF] | 0x400) << 2;
        table[level] = static_cast<int16_t>(fraction >> (level >> 8));
        table[output_levels + level] = static_cast<int16_t>(-table[level]);
    }
    return table;
}();

// The four waveforms over a 10-bit phase, as an index into `signed_output` before the
// operator's attenuation is added: the log-sine attenuation, plus `output_levels` where the
// wave is negative. Sine; half sine; absolute sine; quarter-sine pulses. Where a waveform is
// silent it holds the attenuation of the sine's first step.
constexpr std::array<std::array<uint16_t, 1024>, 4> waveforms = [] {
    auto half_sine = [](int phase) {
        int index = phase & 0xFF;
        if (phase & 0x100) index ^= 0xFF;
        return log_sine[index];
    };
    std::array<std::array<uint16_t, 1024>, 4> table{};
    for (int phase = 0; phase < 1024; ++phase) {
        bool second_half = (phase & 0x200) != 0;
        table[0][phase] =
            static_cast<uint16_t>(half_sine(phase) + (second_half ? output_levels : 0));
        table[1][phase] = second_half ? log_sine[0] : half_sine(phase);
        table[2][phase] = half_sine(phase);
        table[3][phase] = (phase & 0x100) ? log_sine[0] : half_sine(phase & 0xFF);
    }
    return table;
}();

// Frequency multiple (20h bits 0-3) times two: 1/2, 1, 2, ... 10, 10, 12, 12, 15, 15.
constexpr std::array<uint8_t, 16> multiple_x2 = {1,  2,  4,  6,  8,  10, 12, 14,
                                                 16, 18, 20, 20, 24, 24, 30, 30};

// Key scale level by the top four bits of the F-number, in 0.75 dB steps, for block 8.
constexpr std::array<uint8_t, 16> key_scale_level = {0,  32, 40, 45, 48, 51, 53, 55,
                                                     56, 58, 59, 60, 61, 62, 63, 64};

// Right shift of the key scale level for 40h bits 6-7: none, 3, 1.5 and 6 dB per octave.
constexpr std::array<uint8_t, 4> key_scale_level_shift = {8, 1, 2, 0};

// Envelope steps over eight ticks for the four rates within an octave of rates: rows 0-3
// for rates below 48 (a step of 0 or 1 each tick), rows 4-7 for rates 48 to 59 (1 or 2
// each sample, doubled for each octave above 48), row 8 for rates 60 to 63 (8 each sample,
// after its shift), row 9 for rate 0, which never moves.
constexpr std::array<std::array<uint8_t, 8>, 10> envelope_pattern = {{
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 1, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 2, 1, 1, 1, 2},
    {1, 2, 1, 2, 1, 2, 1, 2},
    {1, 2, 2, 2, 1, 2, 2, 2},
    {1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0},
}};

// How an effective envelope rate (0-63) reads the envelope clock: it steps on the ticks where
// the clock's bits under `tick_mask` are clear, by the pattern row's entry at
// (clock >> shift) & 7, shifted left by `scale`.
struct EnvelopeRate {
    uint16_t tick_mask;
    uint8_t shift;
    uint8_t row;
    uint8_t scale;
};

constexpr std::array<EnvelopeRate, 64> envelope_rates = [] {
    std::array<EnvelopeRate, 64> table{};
    for (int rate = 0; rate < 64; ++rate) {
        int high = rate >> 2;
        int low = rate & 3;
        if (rate == 0) {
            table[rate] = {0xFFFF, 0, 9, 0};  // ticks only when the clock passes 0, by 0
        } else if (high < 12) {
            auto shift = static_cast<uint8_t>(11 - high);
            table[rate] = {static_cast<uint16_t>((1 << shift) - 1), shift,
                           static_cast<uint8_t>(low), 0};
        } else if (high < 15) {
            table[rate] = {0, 0, static_cast<uint8_t>(4 + low), static_cast<uint8_t>(high - 12)};
        } else {
            table[rate] = {0, 0, 8, 3};
        }
    }
    return table;
}();

// Vibrato: eight steps of 1024 samples. The F-number moves by its top three bits times this
// many eighths at the deep depth, half as many at the shallow depth (Opl2::update_phase_step
// sums the two in a field that wraps past the top of the range).
constexpr std::array<int8_t, 8> vibrato_eighths = {8, 4, 0, -4, -8, -4, 0, 4};

// Operator slot (0-17) for each register offset 00h-15h, or -1 where there is none.
constexpr std::array<int8_t, 32> slot_of_offset = [] {
    std::array<int8_t, 32> table{};
    for (int offset = 0; offset < 32; ++offset) {
        int row = offset >> 3;
        int column = offset & 7;
        table[offset] = (row < 3 && column < 6) ? static_cast<int8_t>(row * 6 + column) : -1;
    }
    return table;
}();

// Channel of each slot.
constexpr int channel_of_slot(int slot) {
    return (slot / 6) * 3 + (slot % 6) % 3;
}
constexpr int modulator_slot(int channel) {
    return (channel / 3) * 6 + channel % 3;
}

// The rhythm section's operator slots.
constexpr int bass_drum_modulator = 12;
constexpr int hihat = 13;
constexpr int tom = 14;
constexpr int bass_drum_carrier = 15;
constexpr int snare = 16;
constexpr int cymbal = 17;

}  // namespace bbsad::opl2_tables
