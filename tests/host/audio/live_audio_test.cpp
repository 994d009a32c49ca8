// The live show's sound through SDL: with the "disk" driver the samples the
// device receives land in a file, so a short live run can be heard by the
// test; through a real sound server (PulseAudio with a null sink, recorded
// from its monitor) the first seconds must be the samples --render-audio
// gives; with a driver that cannot open, the show runs silently after one
// line of explanation.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/read_file.h"
#include "support/scratch_dir.h"
#include "support/tmux_pane.h"

namespace bbsad {
namespace {

const std::string bbsad_path = std::string(BBSAD_BUILD_DIR) + "/bbsad";

// Environment for the tmux server that the pane's shell inherits.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(LiveAudio, TheDiskDriverReceivesTheSong) {
    if (!e2e::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    const ScratchDir scratch("disk");
    const std::string out = scratch.file("device.raw");
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", out);
    e2e::TmuxPane pane(bbsad_path, "2> stderr.txt", 80, 25);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    pane.send_keys("Escape");
    ASSERT_TRUE(pane.wait_until_done(10));
    EXPECT_EQ(pane.exit_code(), "0");
    EXPECT_EQ(pane.file("stderr.txt"), "") << "nothing but the show on the terminal";

    const std::string bytes = read_file(out);
    ASSERT_GT(bytes.size(), 4 * 48'000u) << "the device got less than a second of sound";
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    float loudest = 0;
    for (float s : samples) loudest = std::max(loudest, std::fabs(s));
    EXPECT_GT(loudest, 0.02f) << "the device received only silence";
    EXPECT_LE(loudest, 1.0f);
}

// A PulseAudio server of the test's own: no configuration, its socket and
// state in a private directory, one null sink at 48 kHz whose monitor can be
// recorded.
class PulseServer {
public:
    explicit PulseServer(const std::string& directory)
        : socket_(directory + "/native"),
          server_({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                   "--disable-shm=yes",
                   "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_,
                   "--load=module-null-sink sink_name=bbsad_null rate=48000 channels=2"},
                  {"XDG_RUNTIME_DIR=" + directory, "HOME=" + directory}) {}
    // True once the server answers (up to `seconds`).
    bool ready(int seconds) {
        for (int tries = 0; tries < seconds * 10 && server_.running(); ++tries) {
            if (run_command("PULSE_SERVER=" + e2e::shell_quoted(server()) +
                            " pactl info >/dev/null 2>&1")
                    .status == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    std::string server() const { return "unix:" + socket_; }

private:
    std::string socket_;
    e2e::Child server_;
};

std::vector<float> read_float_samples(const std::string& path) {
    const std::string bytes = read_file(path);
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

std::vector<float> read_sound_file(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    std::vector<float> mono(size_t(info.frames));
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = samples[i * size_t(info.channels)];
    return mono;
}

// How well a block of the recording, from `offset` on, is the same block of
// the reference times a gain.
struct Match {
    long offset = 0;
    double gain = 0;
    double snr_db = -100;
};

Match match_at(const std::vector<float>& recorded, const std::vector<float>& reference,
               size_t start, size_t length, long offset) {
    Match m;
    m.offset = offset;
    if (offset < 0 || size_t(offset) + length > recorded.size() ||
        start + length > reference.size()) {
        return m;
    }
    const float* r = recorded.data() + offset;
    const float* s = reference.data() + start;
    double rs = 0, ss = 0;
    for (size_t i = 0; i < length; ++i) rs += double(r[i]) * s[i], ss += double(s[i]) * s[i];
    if (ss <= 0) return m;
    m.gain = rs / ss;
    double signal = 0, noise = 0;
    for (size_t i = 0; i < length; ++i) {
        const double expected = m.gain * s[i];
        signal += expected * expected;
        noise += (r[i] - expected) * (r[i] - expected);
    }
    m.snr_db = 10 * std::log10(signal / std::max(noise, 1e-30));
    return m;
}

// The reference's first `blocks` blocks of `length` samples (from its first
// sound on), each found in the recording: where the block before it ended,
// or, if not there, where its first 10 ms match best from 100 ms before to
// half a second after (a live device can fall behind, and the server then
// plays silence; a recorder can drop samples); the first block near the
// recording's first sound.
std::vector<Match> follow(const std::vector<float>& recorded, const std::vector<float>& reference,
                          int blocks, size_t length) {
    auto onset = [](const std::vector<float>& samples) {
        size_t i = 0;
        while (i < samples.size() && std::fabs(samples[i]) < 1e-3f) ++i;
        return i;
    };
    constexpr long before = 4800;  // 100 ms
    constexpr long after = 24'000;
    constexpr size_t probe = 480;
    constexpr double good_db = 30;
    const size_t first = onset(reference);
    long expected = long(onset(recorded));
    std::vector<Match> matches;
    for (int b = 0; b < blocks; ++b) {
        const size_t start = first + size_t(b) * length;
        Match best = match_at(recorded, reference, start, length, expected);
        if (best.snr_db < good_db) {
            Match found;
            for (long offset = expected - before; offset <= expected + after; ++offset) {
                const Match m = match_at(recorded, reference, start, probe, offset);
                if (m.snr_db > found.snr_db) found = m;
            }
            const Match there = match_at(recorded, reference, start, length, found.offset);
            if (there.snr_db > best.snr_db) best = there;
        }
        matches.push_back(best);
        expected = best.offset + long(length);
    }
    return matches;
}

TEST(LiveAudio, ThroughPulseAudioTheFirstSecondsAreTheRenderedSong) {
    if (!e2e::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    const auto missing = e2e::missing_programs({"pulseaudio", "parecord", "pactl"});
    if (!missing.empty()) GTEST_SKIP() << missing.front() << " is not installed";
    const ScratchDir scratch("pulse");  // removed on every way out, a skip or a failure too
    const std::string directory = scratch.path().string();
    {
        PulseServer pulse(directory);
        if (!pulse.ready(15)) GTEST_SKIP() << "pulseaudio would not start here";
        const std::string recording = directory + "/recorded.raw";
        e2e::Child recorder(
            {"parecord", "--device=bbsad_null.monitor", "--raw", "--format=float32le",
             "--rate=48000", "--channels=1", "--latency-msec=20", recording},
            {"PULSE_SERVER=" + pulse.server()});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ScopedEnv driver("SDL_AUDIODRIVER", "pulseaudio");
        ScopedEnv server("PULSE_SERVER", pulse.server());
        ScopedEnv stats("BBSAD_AUDIO_STATS", "1");  // the late callbacks, at the exit
        e2e::TmuxPane pane(bbsad_path, "2> stderr.txt", 80, 25);
        // Four seconds of recording from the first sound on (gaps included),
        // however long a loaded machine takes to get there.
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            const std::vector<float> so_far = read_float_samples(recording);
            size_t sound = 0;
            while (sound < so_far.size() && std::fabs(so_far[sound]) < 1e-3f) ++sound;
            if (so_far.size() >= sound + 4 * 48'000) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        pane.send_keys("Escape");
        ASSERT_TRUE(pane.wait_until_done(10));
        EXPECT_EQ(pane.exit_code(), "0");
        const std::string said = pane.file("stderr.txt");
        const size_t late_at = said.find("audio: ");
        ASSERT_TRUE(said.starts_with("bbsad: show: ") && late_at != std::string::npos &&
                    said.find('\n') == std::string::npos)
            << "the sound server was not taken: " << said;
        const int late_callbacks = std::atoi(said.c_str() + late_at + 7);
        recorder = e2e::Child();  // stopped: the recording is complete

        const std::string rendered = directory + "/rendered.wav";
        ASSERT_EQ(run_command(e2e::shell_quoted(bbsad_path) + " --render-audio " +
                              e2e::shell_quoted(rendered) + " --seconds 8")
                      .status,
                  0);
        const std::vector<float> recorded = read_float_samples(recording);
        const std::vector<float> reference = read_sound_file(rendered);
        ASSERT_GT(recorded.size(), 3u * 48'000) << "less than three seconds were recorded";
        ASSERT_GT(reference.size(), 7u * 48'000);
        // Three seconds in blocks of 50 ms: a gap costs the block it falls in.
        const std::vector<Match> matches = follow(recorded, reference, 60, 2'400);
        std::printf("late callbacks: %d\n", late_callbacks);
        int matching = 0;
        for (const Match& m : matches) {
            std::printf("at %7.1f ms: gain %.4f, SNR %5.1f dB\n", double(m.offset) / 48.0, m.gain,
                        m.snr_db);
            // 30 dB: the song, if perhaps a fraction of a sample off (a device
            // that starts late takes the rate converter's output at another
            // phase); a different sound is below 10 dB.
            if (m.snr_db > 30 && std::fabs(m.gain - 1) < 0.05) ++matching;
        }
        // A late callback under load leaves a gap in what the server plays: a
        // few blocks may miss, a wrong or rescaled sound misses them all. Where
        // bbsad itself saw its callbacks come late (a loaded machine, the
        // sanitizer build), the gaps may take more blocks, but a run of the
        // song at its level must still be heard.
        const int needed = late_callbacks > 0 ? 10 : 30;
        EXPECT_GE(matching, needed) << "the live sound is not the rendered song, at the same level";
    }
}

TEST(LiveAudio, WithoutADeviceTheShowRunsSilentlyAfterOneLine) {
    if (!e2e::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    e2e::TmuxPane pane(bbsad_path, "2> stderr.txt", 80, 25);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    pane.send_keys("Escape");
    ASSERT_TRUE(pane.wait_until_done(10));
    EXPECT_EQ(pane.exit_code(), "0");
    const std::string said = pane.file("stderr.txt");
    EXPECT_EQ(said.rfind("bbsad: no audio device", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 0) << "one line only: " << said;
    EXPECT_NE(said.find("playing without sound"), std::string::npos);
    EXPECT_LT(said.size(), 80u) << "within 80 columns: " << said;

    // On the terminal itself the line stays in view: below the closing screen,
    // not before the show, which clears what stood there.
    e2e::TmuxPane shown(bbsad_path, "", 80, 25);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    shown.send_keys("Escape");
    ASSERT_TRUE(shown.wait_until_done(10));
    const std::vector<std::string> screen = shown.capture();
    const auto closing_end = std::find_if(screen.begin(), screen.end(), [](const std::string& l) {
        return l.find("Call tonight!") != std::string::npos;
    });
    ASSERT_NE(closing_end, screen.end()) << "the closing screen";
    ASSERT_NE(closing_end + 1, screen.end());
    EXPECT_EQ((closing_end + 1)->rfind("bbsad: no audio device", 0), 0u) << *(closing_end + 1);
}

}  // namespace
}  // namespace bbsad
