// The machine's clocks as integer time bases. Emulated bus time counts input
// clocks of the programmable interval timer (1,193,182 Hz); the chip's output
// runs at 3,579,545 / 72 Hz; the display at 25.175 MHz dots, 800 × 449 a frame.
#pragma once

#include <cstdint>

#include "platform/opl2/opl2.h"

namespace bbsad {

using PitTime = uint64_t;  // timer input clocks since power-on

inline constexpr uint64_t pit_hz = 1'193'182;
inline constexpr uint64_t opl_clock_hz = Opl2::clock_hz;
inline constexpr uint64_t opl_clocks_per_sample = Opl2::clocks_per_sample;
inline constexpr double opl_sample_rate = Opl2::sample_rate_hz;

inline constexpr uint64_t vga_dot_hz = 25'175'000;
inline constexpr uint64_t dots_per_frame = 800 * 449;  // 70.086 frames a second
inline constexpr uint64_t dots_per_retrace = 2 * 800;  // vertical sync: two lines

// The chip sample during which bus time t falls: t × 3,579,545 / 72, in chip time.
constexpr uint64_t sample_at(PitTime t) {
    return t * opl_clock_hz / (opl_clocks_per_sample * pit_hz);
}

// The first bus clock that lies in sample s or later.
constexpr PitTime pit_time_of_sample(uint64_t s) {
    const uint64_t den = opl_clock_hz;
    return (s * opl_clocks_per_sample * pit_hz + den - 1) / den;
}

constexpr int64_t ns_of_pit(PitTime t) {
    return int64_t(t * 1'000'000'000 / pit_hz);
}
constexpr PitTime pit_of_ns(int64_t ns) {
    return PitTime(uint64_t(ns) * pit_hz / 1'000'000'000);
}

// Display dots to nanoseconds: 10^9 / 25,175,000 = 40,000 / 1,007.
constexpr int64_t ns_of_dots(uint64_t dots) {
    return int64_t(dots * 40'000 / 1'007);
}
constexpr int64_t ns_of_dots_ceil(uint64_t dots) {
    return int64_t((dots * 40'000 + 1'006) / 1'007);
}
constexpr uint64_t dots_of_ns(int64_t ns) {
    return uint64_t(ns) * 1'007 / 40'000;
}

}  // namespace bbsad
