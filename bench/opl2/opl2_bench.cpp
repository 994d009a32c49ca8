// Rendering speed of the OPL2: (a) nine keyed channels with tremolo and
// vibrato, every channel keyed off, re-pitched and keyed on every 700 samples,
// for 120 seconds of output; (b) the heavy case: the same with feedback 1-7 and
// all four waveforms over the channels, half of them additive; (c) rhythm mode:
// six melodic channels as in (b) and the five drums struck in turn; (d) the
// song's register log, a register script named by BBSAD_SONG_LOG. Reports
// samples per second, the multiple of real time and nanoseconds per channel-sample.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/opl2/opl2.h"
#include "platform/opl2/register_script.h"

namespace {

using bbsad::Opl2;

constexpr std::array<uint8_t, 9> modulator_offsets = {0x00, 0x01, 0x02, 0x08, 0x09,
                                                      0x0A, 0x10, 0x11, 0x12};

void program_nine_channels(Opl2& chip) {
    chip.write(0x01, 0x20);
    chip.write(0xBD, 0xC0);  // deep tremolo and vibrato
    for (int c = 0; c < 9; ++c) {
        uint8_t op = modulator_offsets[c];
        chip.write(static_cast<uint8_t>(0x20 + op), 0xE1);  // tremolo, vibrato, sustained, x1
        chip.write(static_cast<uint8_t>(0x23 + op), 0xE2);  // the same, x2
        chip.write(static_cast<uint8_t>(0x40 + op), 0x18);
        chip.write(static_cast<uint8_t>(0x43 + op), 0x00);
        chip.write(static_cast<uint8_t>(0x60 + op), 0xF4);
        chip.write(static_cast<uint8_t>(0x63 + op), 0xD3);
        chip.write(static_cast<uint8_t>(0x80 + op), 0x45);
        chip.write(static_cast<uint8_t>(0x83 + op), 0x36);
        chip.write(static_cast<uint8_t>(0xC0 + c), static_cast<uint8_t>(c & 1 ? 0x0B : 0x06));
    }
}

void key_channel(Opl2& chip, int c, uint16_t f_number, uint8_t block, bool on) {
    chip.write(static_cast<uint8_t>(0xA0 + c), static_cast<uint8_t>(f_number & 0xFF));
    chip.write(static_cast<uint8_t>(0xB0 + c),
               static_cast<uint8_t>((on ? 0x20 : 0) | (block << 2) | (f_number >> 8)));
}

constexpr std::array<uint16_t, 12> notes = {0x157, 0x16B, 0x181, 0x198, 0x1B0, 0x1CA,
                                            0x1E5, 0x202, 0x220, 0x241, 0x263, 0x287};

// Renders with the timer running only around `render`, and reports samples per second and
// the multiple of real time (seconds of output per second of rendering).
template <class Render>
void measure(benchmark::State& state, double samples_per_iteration, Render&& render,
             int channels = Opl2::channel_count) {
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        render();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double samples = samples_per_iteration * static_cast<double>(state.iterations());
    state.counters["samples_per_s"] = samples / seconds;
    state.counters["x_real_time"] = samples / Opl2::sample_rate_hz / seconds;
    state.counters["ns_per_channel_sample"] = seconds * 1e9 / samples / channels;
}

void BM_NineChannelsTremoloVibrato(benchmark::State& state) {
    constexpr size_t total = static_cast<size_t>(Opl2::sample_rate_hz * 120);
    constexpr size_t period = 700;
    std::array<int16_t, period> buffer{};
    measure(state, static_cast<double>(total), [&] {
        Opl2 chip;
        program_nine_channels(chip);
        size_t done = 0;
        for (int step = 0; done < total; ++step) {
            for (int c = 0; c < 9; ++c) {
                uint16_t f = notes[static_cast<size_t>(step * 5 + c * 7) % notes.size()];
                auto block = static_cast<uint8_t>(2 + (step + c) % 4);
                key_channel(chip, c, f, block, false);
                key_channel(chip, c, f, block, true);
            }
            size_t n = std::min(period, total - done);
            chip.render(buffer.data(), n);
            benchmark::DoNotOptimize(buffer.data());
            done += n;
        }
    });
}
BENCHMARK(BM_NineChannelsTremoloVibrato)->Unit(benchmark::kMillisecond);

// Channel c: tremolo and vibrato on both operators, feedback 1-7 (c % 7 + 1), every other
// channel additive, the four waveforms spread over the operators, envelopes that keep
// moving (fast attack, decay to a middle sustain level, release between notes).
void program_heavy_channel(Opl2& chip, int c) {
    uint8_t op = modulator_offsets[static_cast<size_t>(c)];
    auto reg = [&](int base) { return static_cast<uint8_t>(base + op); };
    chip.write(reg(0x20), static_cast<uint8_t>(0xC0 | (c % 4 + 1)));
    chip.write(reg(0x23), static_cast<uint8_t>(0xC0 | (c % 3 + 1)));
    chip.write(reg(0x40), static_cast<uint8_t>(0x40 | (0x10 + c)));
    chip.write(reg(0x43), static_cast<uint8_t>(c & 1 ? 0x80 : 0x00));
    chip.write(reg(0x60), static_cast<uint8_t>(0xC5 + c));
    chip.write(reg(0x63), 0xA4);
    chip.write(reg(0x80), 0x57);
    chip.write(reg(0x83), 0x48);
    chip.write(reg(0xE0), static_cast<uint8_t>(c % 4));
    chip.write(reg(0xE3), static_cast<uint8_t>((c + 1) % 4));
    chip.write(static_cast<uint8_t>(0xC0 + c), static_cast<uint8_t>(((c % 7 + 1) << 1) | (c & 1)));
}

// Every 700 samples each of `channels` channels is keyed off, re-pitched and, 16 samples
// later, keyed on again (so that every note starts with an attack); with `drums` the five
// drums of BDh are struck in turn the same way (one struck, the others held).
void render_heavy(int channels, bool drums) {
    constexpr size_t total = static_cast<size_t>(Opl2::sample_rate_hz * 120);
    constexpr size_t period = 700;
    constexpr size_t gap = 16;
    std::array<int16_t, period> buffer{};
    Opl2 chip;
    chip.write(0x01, 0x20);
    for (int c = 0; c < Opl2::channel_count; ++c) program_heavy_channel(chip, c);
    if (drums) {  // channels 6-8 at drum pitches
        key_channel(chip, 6, 0x158, 2, false);
        key_channel(chip, 7, 0x1F0, 3, false);
        key_channel(chip, 8, 0x1C8, 3, false);
    }
    chip.write(0xBD, drums ? 0xE0 : 0xC0);
    size_t done = 0;
    for (int step = 0; done < total; ++step) {
        auto struck = static_cast<uint8_t>(1 << (step % 5));
        for (int c = 0; c < channels; ++c) {
            uint16_t f = notes[static_cast<size_t>(step * 5 + c * 7) % notes.size()];
            auto block = static_cast<uint8_t>(2 + (step + c) % 4);
            key_channel(chip, c, f, block, false);
        }
        if (drums) chip.write(0xBD, static_cast<uint8_t>(0xE0 | (0x1F & ~struck)));
        size_t n = std::min(gap, total - done);
        chip.render(buffer.data(), n);
        done += n;
        for (int c = 0; c < channels; ++c) {
            uint16_t f = notes[static_cast<size_t>(step * 5 + c * 7) % notes.size()];
            auto block = static_cast<uint8_t>(2 + (step + c) % 4);
            key_channel(chip, c, f, block, true);
        }
        if (drums) chip.write(0xBD, 0xFF);
        n = std::min(period - gap, total - done);
        chip.render(buffer.data() + gap, n);
        benchmark::DoNotOptimize(buffer.data());
        done += n;
    }
}

void BM_HeavyNineChannelsFeedback(benchmark::State& state) {
    measure(state, Opl2::sample_rate_hz * 120, [] { render_heavy(Opl2::channel_count, false); });
}
BENCHMARK(BM_HeavyNineChannelsFeedback)->Unit(benchmark::kMillisecond);

void BM_RhythmMode(benchmark::State& state) {
    measure(state, Opl2::sample_rate_hz * 120, [] { render_heavy(6, true); });
}
BENCHMARK(BM_RhythmMode)->Unit(benchmark::kMillisecond);

void BM_SongRegisterLog(benchmark::State& state) {
    const char* path = std::getenv("BBSAD_SONG_LOG");
    if (path == nullptr || *path == '\0') {
        state.SkipWithError("BBSAD_SONG_LOG is not set: no song register log to render");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const auto script = bbsad::parse_register_script(text.str());
    if (!in || !script) {
        std::string message = std::string("cannot use BBSAD_SONG_LOG ") + path +
                              (script ? "" : ": " + script.error().message);
        state.SkipWithError(message.c_str());
        return;
    }
    double samples = 0;
    for (const auto& command : *script) samples += command.count;
    measure(state, samples, [&] {
        Opl2 chip;
        bbsad::play_register_script(chip, *script, [](std::span<const int16_t> block) {
            benchmark::DoNotOptimize(block.data());
        });
    });
}
BENCHMARK(BM_SongRegisterLog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
