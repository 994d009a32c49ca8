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

#include "child_process.h"
#include "tmux_pane.h"

namespace bbsad {
namespace {

const std::string bbsad_path = std::string(BBSAD_BUILD_DIR) + "/bbsad";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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
    char pattern[] = "/tmp/bbsad-disk-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string out = std::string(pattern) + "/device.raw";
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
    unlink(out.c_str());
    rmdir(pattern);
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
            if (run_command("PULSE_SERVER=" + e2e::quoted(server()) + " pactl info >/dev/null 2>&1")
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

// What a recording holds of the song, followed sample by sample from the
// first sound of each. A live device that falls behind under load leaves a
// gap: the server plays silence, then the song goes on where it stopped. Every
// sound in the recording must be the song at its place and level, in order.
struct Heard {
    size_t song_samples = 0;     // song samples heard at their place
    int gaps = 0;                // silences that broke into the song
    size_t gap_samples = 0;      // their length
    size_t skipped_samples = 0;  // song samples passed over after a break
    long stray_at = -1;          // recording sample where a sound is not the song
};

// A 16-bit sink and back is within 1/32768 of the song; a song at another
// level or a different sound is far outside this.
constexpr float tolerance = 1e-3f;

size_t first_sound(const std::vector<float>& samples, size_t from = 0) {
    while (from < samples.size() && std::fabs(samples[from]) < tolerance) ++from;
    return from;
}

// Where in the song, within [from, to), the recording's next `length` samples
// from `at` are (the closest fit), or -1.
long find_in_song(const std::vector<float>& recorded, size_t at, const std::vector<float>& song,
                  long from, long to, size_t length) {
    long found = -1;
    double found_error = 0;
    if (at + length > recorded.size()) return -1;
    for (long j = std::max(from, 0L); j < to && size_t(j) + length <= song.size(); ++j) {
        double error = 0;
        size_t t = 0;
        for (; t < length; ++t) {
            const float d = recorded[at + t] - song[size_t(j) + t];
            if (std::fabs(d) >= tolerance) break;
            error += double(d) * d;
        }
        if (t == length && (found < 0 || error < found_error)) found = j, found_error = error;
    }
    return found;
}

// Follows the song's first `song_length` samples (from its first sound) through
// the recording. It ends early where the recording ends in silence, or with
// the stop's fade: a last short sound followed by silence only.
Heard follow(const std::vector<float>& recorded, const std::vector<float>& song,
             size_t song_length) {
    constexpr size_t probe = 480;     // 10 ms
    constexpr long back = 4'800;      // 100 ms: song heard by chance in a gap's silence
    constexpr long ahead = 48'000;    // 1 s
    constexpr size_t fade = 2 * 480;  // the stop's fade, and some
    Heard heard;
    const size_t song_start = first_sound(song);
    const size_t song_end = std::min(song.size(), song_start + song_length);
    size_t i = first_sound(recorded);
    long j =
        find_in_song(recorded, i, song, long(song_start) - back, long(song_start) + ahead, probe);
    if (j < 0) {
        heard.stray_at = long(i);
        return heard;
    }
    while (size_t(j) < song_end && i < recorded.size()) {
        if (std::fabs(recorded[i] - song[size_t(j)]) < tolerance) {
            ++i, ++j, ++heard.song_samples;
            continue;
        }
        // The song broke off here: silence up to its next sound, then the song
        // again, where it stopped or later.
        const size_t gap_start = i;
        i = first_sound(recorded, i);
        if (i == recorded.size()) break;
        const long resumed = find_in_song(recorded, i, song, j - back, j + ahead, probe);
        if (resumed < 0) {
            if (first_sound(recorded, std::min(recorded.size(), i + fade)) == recorded.size())
                break;
            heard.stray_at = long(i);
            return heard;
        }
        if (i > gap_start) ++heard.gaps, heard.gap_samples += i - gap_start;
        if (resumed > j) heard.skipped_samples += size_t(resumed - j);
        j = resumed;
    }
    return heard;
}

TEST(LiveAudio, ThroughPulseAudioTheFirstSecondsAreTheRenderedSong) {
    if (!e2e::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    const auto missing = e2e::missing_programs({"pulseaudio", "parecord", "pactl"});
    if (!missing.empty()) GTEST_SKIP() << missing.front() << " is not installed";
    char pattern[] = "/tmp/bbsad-pulse-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string directory = pattern;
    struct Removed {
        const std::string& path;
        ~Removed() { run_command("rm -rf " + e2e::quoted(path)); }
    } removed{directory};  // on every way out of the test, a skip or a failed assertion too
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
            if (so_far.size() >= first_sound(so_far) + 4 * 48'000) break;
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
        ASSERT_EQ(run_command(e2e::quoted(bbsad_path) + " --render-audio " + e2e::quoted(rendered) +
                              " --seconds 8")
                      .status,
                  0);
        const std::vector<float> recorded = read_float_samples(recording);
        const std::vector<float> reference = read_sound_file(rendered);
        ASSERT_GT(recorded.size(), 3u * 48'000) << "less than three seconds were recorded";
        ASSERT_GT(reference.size(), 7u * 48'000);
        const Heard heard = follow(recorded, reference, 3 * 48'000);
        std::printf(
            "late callbacks: %d; heard %.3f s of the song's first 3 s; %d gaps of %.3f s "
            "in all; %.3f s of the song passed over\n",
            late_callbacks, double(heard.song_samples) / 48'000, heard.gaps,
            double(heard.gap_samples) / 48'000, double(heard.skipped_samples) / 48'000);
        EXPECT_EQ(heard.stray_at, -1)
            << "at " << double(heard.stray_at) / 48.0
            << " ms of the recording: a sound that is not the rendered song, at its level";
        EXPECT_GE(heard.song_samples, 3u * 48'000 / 2) << "too little of the song was heard";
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
}

}  // namespace
}  // namespace bbsad
