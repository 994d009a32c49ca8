// The live show's sound through SDL: with the "disk" driver the samples the
// device receives land in a file, so a short live run can be heard by the
// test; with a driver that cannot open, the show runs silently after one
// line of explanation.
#include <gtest/gtest.h>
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
