// One real X11 window, under Xvfb on a display of its own: the opening
// screen within a second of the start, Esc held brings the closing screen,
// and a key then ends bbsad with exit code 0. The window is read with xwd
// and the keys are sent with xdotool (XTEST), as a user's would arrive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "png_file.h"
#include "xwd_image.h"

namespace bbsad {
namespace {

using Clock = std::chrono::steady_clock;
const std::string bbsad = std::string(BBSAD_BUILD_DIR) + "/bbsad";

bool have(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string output_of(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    std::array<char, 65536> buffer{};
    size_t n;
    while (p != nullptr && (n = fread(buffer.data(), 1, buffer.size(), p)) > 0)
        out.append(buffer.data(), n);
    if (p != nullptr) pclose(p);
    return out;
}

pid_t spawn(const std::vector<std::string>& arguments, int keep_fd = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        if (keep_fd < 0) dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// The exit code, or -1 if `pid` is still running after `seconds`.
int wait_for(pid_t pid, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (Clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

class XvfbDisplay {
public:
    XvfbDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                      "-nolisten", "tcp"},
                     fds[1]);
        close(fds[1]);
        pollfd ready{fds[0], POLLIN, 0};
        std::string number;
        char c;
        while (poll(&ready, 1, 10'000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~XvfbDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// Whether the lines [first, last) of the window equal those of the picture.
bool lines_match(const XwdImage& window, const testing_png::PngFile& picture, int first, int last) {
    if (window.width != picture.width || window.height != picture.height) return false;
    for (size_t i = size_t(first) * size_t(window.width); i < size_t(last) * size_t(window.width);
         ++i)
        if (window.pixels[i] != picture.pixels[i]) return false;
    return true;
}

TEST(XvfbWindow, OpeningScreenThenEscThenAKeyEndsIt) {
    for (const char* program : {"Xvfb", "xwd", "xdotool"}) {
        if (!have(program)) GTEST_SKIP() << program << " is not installed (./test installs it)";
    }
    const std::string opening = testing::TempDir() + "bbsad_xvfb_opening.png";
    const std::string closing = testing::TempDir() + "bbsad_xvfb_closing.png";
    ASSERT_EQ(std::system((bbsad + " --screenshot " + opening + " --at 1 --scale 2").c_str()), 0);
    ASSERT_EQ(std::system((bbsad + " --screenshot " + closing + " --scale 2").c_str()), 0);
    const auto opening_picture = testing_png::read_png(opening);
    const auto closing_picture = testing_png::read_png(closing);

    XvfbDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    const std::string capture = "xwd -silent -name bbsad 2>/dev/null";

    const auto start = Clock::now();
    const pid_t show = spawn({bbsad, "--window", "--no-sound"});
    // The sky band (rows 0-4) and the credit line (row 24) stand still through the walk.
    bool opened = false;
    while (!opened && Clock::now() - start < std::chrono::seconds(5)) {
        const XwdImage window = parse_xwd(output_of(capture));
        opened = lines_match(window, opening_picture, 0, 5 * 32) &&
                 lines_match(window, opening_picture, 24 * 32, 25 * 32);
        if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double opened_after = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_TRUE(opened) << "no opening screen in the window";
    EXPECT_LT(opened_after, 1.0) << "the opening screen came after " << opened_after << " s";

    // Esc held for longer than one of the show's waits (0.29 s), then let go.
    std::system("xdotool keydown Escape && sleep 0.5 && xdotool keyup Escape");
    bool closed = false;
    const auto esc = Clock::now();
    while (!closed && Clock::now() - esc < std::chrono::seconds(5)) {
        // Rows 0-22: all but the blinking cursor's row and the blank row below it.
        closed = lines_match(parse_xwd(output_of(capture)), closing_picture, 0, 23 * 32);
        if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(closed) << "no closing screen after Esc";
    EXPECT_EQ(wait_for(show, 0.5), -1) << "the closing screen should stay until a key";

    std::system("xdotool key space");
    const int code = wait_for(show, 5.0);
    if (code == -1) kill(show, SIGKILL), waitpid(show, nullptr, 0);
    EXPECT_EQ(code, 0);
}

// A board's own advert (here: its name changed in the closing screen) plays
// in the window as --screenshot draws it, not the built-in one.
TEST(XvfbWindow, PlaysABoardsOwnAdvert) {
    for (const char* program : {"Xvfb", "xwd", "xdotool"}) {
        if (!have(program)) GTEST_SKIP() << program << " is not installed (./test installs it)";
    }
    // A folder of its own: other runs of the suite may share the temporary folder.
    std::string work = testing::TempDir() + "bbsad_xvfb_advert_XXXXXX";
    ASSERT_NE(mkdtemp(work.data()), nullptr);
    const std::string advert = work + "/advert";
    ASSERT_EQ(std::system((bbsad + " --new-advert " + advert + " >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("sed -i 's/Byte Meadow BBS {0B}/Rusty Modem BBS {0B}/' " + advert +
                           "/closing.txt")
                              .c_str()),
              0);
    const std::string own = work + "/own.png";
    const std::string built = work + "/built.png";
    ASSERT_EQ(std::system(
                  (bbsad + " --advert " + advert + " --screenshot " + own + " --scale 2").c_str()),
              0);
    ASSERT_EQ(std::system((bbsad + " --screenshot " + built + " --scale 2").c_str()), 0);
    const auto own_picture = testing_png::read_png(own);
    ASSERT_NE(own_picture.pixels, testing_png::read_png(built).pixels) << "the edit shows nowhere";

    XvfbDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    const pid_t show = spawn({bbsad, "--window", "--no-sound", "--advert", advert});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::system("xdotool keydown Escape && sleep 0.5 && xdotool keyup Escape");
    bool closed = false;
    const auto esc = Clock::now();
    while (!closed && Clock::now() - esc < std::chrono::seconds(5)) {
        closed = lines_match(parse_xwd(output_of("xwd -silent -name bbsad 2>/dev/null")),
                             own_picture, 0, 23 * 32);
        if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(closed) << "the window never showed the advert's closing screen";
    std::system("xdotool key space");
    const int code = wait_for(show, 5.0);
    if (code == -1) kill(show, SIGKILL), waitpid(show, nullptr, 0);
    EXPECT_EQ(code, 0);
    std::system(("rm -rf " + work).c_str());
}

}  // namespace
}  // namespace bbsad
