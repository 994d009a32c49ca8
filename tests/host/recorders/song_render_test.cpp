// The song as the show plays it: the whole chain agrees with itself (the
// rendered file against the register log played by opl2-render), the first
// note has the pitch its note and instrument give, the chip falls silent
// after the player stops, and a file ends with the speakers' fade.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "assets/asset_block.h"
#include "host/offline.h"
#include "platform/chip_pipeline.h"
#include "support/read_file.h"
#include "support/scratch_dir.h"

namespace bbsad {
namespace {

const std::string build_dir = BBSAD_BUILD_DIR;

// A file in a folder of this run's own, removed at its exit.
std::string temp_path(const std::string& name) {
    static const ScratchDir scratch("audio");
    return scratch.file(name);
}

std::vector<int16_t> read_sound_file(const std::string& path, int& rate) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) return {};
    std::vector<int16_t> samples(size_t(info.frames) * size_t(info.channels));
    sf_readf_short(f, samples.data(), info.frames);
    sf_close(f);
    rate = info.samplerate;
    return samples;
}

int run(const std::string& command) {
    return std::system((command + " 2>&1").c_str());
}

// The song rendered in-process on the virtual clock, at the chip's rate.
std::vector<int16_t> render_song(std::optional<double> seconds,
                                 OfflineRun::PastExit past_exit = OfflineRun::PastExit::run_on) {
    struct Song final : OfflineRun::Observer {
        bool takes_samples() const override { return true; }
        void samples(const int16_t* s, size_t n) override { out.insert(out.end(), s, s + n); }
        std::vector<int16_t> out;
    } song;
    OfflineRun run(seconds, past_exit);
    run.add_observer(&song);
    run.run();
    return song.out;
}

TEST(SongRender, NativeRenderEqualsTheRegisterLogPlayedByOpl2Render) {
    const std::string wav = temp_path("native.wav");
    const std::string log = temp_path("song.txt");
    const std::string raw = temp_path("song.raw");
    ASSERT_EQ(run(build_dir + "/bbsad --render-audio " + wav + " --rate native --seconds 12"), 0);
    ASSERT_EQ(run(build_dir + "/bbsad --opl-log " + log + " --seconds 12"), 0);
    ASSERT_EQ(run(build_dir + "/opl2-render " + log + " " + raw), 0);
    int rate = 0;
    const std::vector<int16_t> rendered = read_sound_file(wav, rate);
    const std::vector<int16_t> replayed = read_raw_samples(raw);
    EXPECT_EQ(rate, 49'716);
    ASSERT_GT(rendered.size(), 49'716u * 11);
    ASSERT_EQ(rendered.size(), replayed.size());
    size_t first_difference = rendered.size();
    for (size_t i = 0; i < rendered.size(); ++i) {
        if (rendered[i] != replayed[i]) {
            first_difference = i;
            break;
        }
    }
    EXPECT_EQ(first_difference, rendered.size()) << "first differing sample";
}

TEST(SongRender, SameBytesOnEveryRunAndAt48kHz) {
    const std::string a = temp_path("a.wav");
    const std::string b = temp_path("b.flac");
    const std::string c = temp_path("c.flac");
    ASSERT_EQ(run(build_dir + "/bbsad --render-audio " + a + " --seconds 3"), 0);
    ASSERT_EQ(run(build_dir + "/bbsad --render-audio " + b + " --seconds 3"), 0);
    ASSERT_EQ(run(build_dir + "/bbsad --render-audio " + c + " --seconds 3"), 0);
    int rate_a = 0, rate_b = 0, rate_c = 0;
    const auto wav = read_sound_file(a, rate_a);
    const auto flac = read_sound_file(b, rate_b);
    EXPECT_EQ(rate_a, 48'000);
    EXPECT_EQ(rate_b, 48'000);
    EXPECT_EQ(wav, flac);
    EXPECT_EQ(read_sound_file(c, rate_c), flac);
    EXPECT_NEAR(double(wav.size()), 3.0 * 48'000, 48.0);
}

TEST(SongRender, BadOutputsGetOneMessageAndNoFile) {
    struct Case {
        const char* name;
        std::string path;
        int exit_code;
    };
    const Case cases[] = {
        {"unknown extension", temp_path("song.mp3"), 2},
        {"no extension", temp_path("song"), 2},
        {"folder that does not exist", temp_path("missing/song.wav"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int status =
            run(build_dir + "/bbsad --render-audio " + c.path + " --seconds 1 >/dev/null");
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
        EXPECT_NE(std::fopen(c.path.c_str(), "rb") != nullptr, true) << "a file was left behind";
    }
}

// Power of the signal at frequency f (Hz), by correlation.
double power_at(const std::vector<int16_t>& s, double f, double rate) {
    double re = 0, im = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double phase = 2 * std::numbers::pi * f * double(i) / rate;
        re += s[i] * std::cos(phase);
        im += s[i] * std::sin(phase);
    }
    return re * re + im * im;
}

TEST(SongRender, TheFirstNoteSoundsAtItsPitch) {
    // Note 35 is F-number 385 in block 2; instrument 8 multiplies by 4.
    const double rate = 3'579'545.0 / 72.0;
    const double note = 385.0 * rate / double(1 << (20 - 2));
    const double expected = 4 * note;
    std::vector<int16_t> s = render_song(0.1);
    ASSERT_GE(s.size(), 4'000u);
    double best_f = 0, best_power = -1;
    for (double f = 40; f <= 2'000; f += 1.0) {
        const double p = power_at(s, f, rate);
        if (p > best_power) {
            best_power = p;
            best_f = f;
        }
    }
    EXPECT_NEAR(best_f, expected, 10.0) << "expected a peak at " << expected << " Hz";
}

TEST(SongRender, TheChipFallsSilentAfterThePlayerStops) {
    const double show_end = 68.19;
    std::vector<int16_t> s = render_song(show_end + 4.0);
    const double rate = 3'579'545.0 / 72.0;
    ASSERT_GT(s.size(), size_t((show_end + 3.9) * rate));
    int loud_before = 0;
    for (size_t i = size_t((show_end - 2) * rate); i < size_t(show_end * rate); ++i) {
        loud_before = std::max(loud_before, std::abs(int(s[i])));
    }
    EXPECT_GT(loud_before, 1'000) << "the song should be playing before the end";
    // The slowest release of the song's instruments is well under 3 s.
    int after = 0;
    for (size_t i = size_t((show_end + 3) * rate); i < s.size(); ++i) {
        after = std::max(after, std::abs(int(s[i])));
    }
    EXPECT_LE(after, 4) << "still sounding 3 s after the player stopped";
}

// The show's own end in a file: the last 10 ms fade what still sounds to
// silence, as the speakers do, and any time asked for past the end is silence.
// Before the fade the file is the chip's output, unchanged.
TEST(SongRender, AFileEndsWithTheSpeakersFade) {
    const double rate = 3'579'545.0 / 72.0;
    const size_t fade = size_t(std::lround(0.010 * rate));
    const size_t exit_sample = render_song(std::nullopt, OfflineRun::PastExit::stop).size();
    const std::vector<int16_t> unfaded = render_song(70.0);
    ASSERT_GT(unfaded.size(), exit_sample + fade);
    int sounding = 0;
    for (size_t i = exit_sample; i < exit_sample + 20; ++i) {
        sounding = std::max(sounding, std::abs(int(unfaded[i])));
    }
    ASSERT_GT(sounding, 1'000) << "the song should still sound as the show exits";

    struct Case {
        const char* rate;     // --rate
        const char* seconds;  // --seconds, or none
    };
    for (const Case c : {Case{"native", nullptr}, Case{"native", "70"}, Case{"48000", nullptr},
                         Case{"48000", "70"}}) {
        SCOPED_TRACE(std::string("--rate ") + c.rate + (c.seconds ? " --seconds 70" : ""));
        const std::string wav = temp_path("ending.wav");
        ASSERT_EQ(run(build_dir + "/bbsad --render-audio " + wav + " --rate " + c.rate +
                      (c.seconds ? std::string(" --seconds ") + c.seconds : "")),
                  0);
        int file_rate = 0;
        const std::vector<int16_t> s = read_sound_file(wav, file_rate);
        const double scale = double(file_rate) / (file_rate == 49'716 ? file_rate : rate);
        const auto at = [&](size_t chip_sample) { return size_t(double(chip_sample) * scale); };
        const size_t fade_end = at(exit_sample + fade);
        if (c.seconds) {
            ASSERT_EQ(s.size(), size_t(std::lround(70 * rate * scale)));
        } else {
            ASSERT_NEAR(double(s.size()), double(fade_end), 2.0) << "ends when the fade does";
        }
        if (file_rate == 49'716) {
            // Sample for sample: the chip's output, then the same under a falling gain.
            for (size_t i = 0; i < exit_sample; ++i) ASSERT_EQ(s[i], unfaded[i]) << "sample " << i;
            for (size_t k = 0; k < fade; ++k) {
                const double gain = double(fade - k - 1) / double(fade);
                ASSERT_NEAR(s[exit_sample + k], unfaded[exit_sample + k] * gain, 1.0) << k;
            }
        }
        // Loud as the fade begins, silent as it ends and after it.
        int first_ms = 0, last_ms = 0, after = 0;
        const size_t ms = size_t(file_rate / 1'000);
        for (size_t i = at(exit_sample); i < at(exit_sample) + ms; ++i) {
            first_ms = std::max(first_ms, std::abs(int(s[i])));
        }
        for (size_t i = fade_end - ms; i < fade_end; ++i) {
            last_ms = std::max(last_ms, std::abs(int(s[i])));
        }
        for (size_t i = fade_end; i < s.size(); ++i) after = std::max(after, std::abs(int(s[i])));
        EXPECT_GT(first_ms, 1'000);
        EXPECT_LE(last_ms, 8) << "the last millisecond should be all but silent";
        EXPECT_LE(after, 1) << "only silence after the fade";
        if (!c.seconds) {
            EXPECT_LE(std::abs(int(s.back())), 1) << "the last sample";
        }
    }
}

}  // namespace
}  // namespace bbsad
