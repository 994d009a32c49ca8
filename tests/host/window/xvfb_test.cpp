// One real X11 window, under Xvfb on a display of its own: the opening
// screen after the start (its time is printed; the waits allow for a loaded
// machine and a sanitized build), Esc held brings the closing screen,
// and a key then ends bbsad with exit code 0; mid-show, the close button
// and the signals end it at once with their exit codes; and fullscreen and
// back, without a window manager, leave a picture fitted to each size. The window is read
// with xwd and the keys are sent with xdotool (XTEST), as a user's would arrive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/area_mix.h"
#include "support/command.h"
#include "support/png_file.h"
#include "support/scratch_dir.h"
#include "x11_close.h"
#include "xwd_image.h"

namespace bbsad {
namespace {

using Clock = std::chrono::steady_clock;
// How long the window may take to show its first screen: a user sees it within
// a second, a sanitized build on a loaded machine takes many.
constexpr auto window_allowance = std::chrono::seconds(30);
const std::string bbsad = std::string(BBSAD_BUILD_DIR) + "/bbsad";

bool have(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string output_of(const std::string& command) {
    return run_command(command).output;
}

// Runs a program with no input and output; its errors go to `errors` (a
// file), or stay on the test's own standard error with a descriptor to keep.
pid_t spawn(const std::vector<std::string>& arguments, int keep_fd = -1,
            const std::string& errors = "") {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        if (!errors.empty()) {
            const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(file, 2);
        } else if (keep_fd < 0) {
            dup2(null, 2);
        }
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

// An X server of the test's own. Xvfb picks the first free display number
// and says which; when servers of other test runs start at the same moment,
// one may lose the race for a number and exit, so it is tried again.
class XvfbDisplay {
public:
    explicit XvfbDisplay(const std::string& screen = "1280x1024x24") {
        for (int attempt = 0; attempt < 5 && name_.empty(); ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50 + 100 * attempt));
            start(screen);
        }
    }
    ~XvfbDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& name() const { return name_; }

private:
    void start(const std::string& screen) {
        int fds[2];
        if (pipe(fds) != 0) return;
        // -noreset: the server would otherwise start over when its last client
        // leaves, and refuse the next bbsad for that moment.
        pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                      "-nolisten", "tcp", "-noreset"},
                     fds[1], "/dev/null");
        close(fds[1]);
        pollfd ready{fds[0], POLLIN, 0};
        std::string number;
        char c;
        while (poll(&ready, 1, 10'000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) {
            name_ = ":" + number;
        } else if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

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

class XvfbWindow : public testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "xwd", "xdotool"}) {
            if (!have(program)) GTEST_SKIP() << program << " is not installed (./test installs it)";
        }
        const std::string opening = dir_.file("opening.png");
        ASSERT_EQ(std::system((bbsad + " --screenshot " + opening + " --at 1 --scale 2").c_str()),
                  0);
        opening_ = testing_png::read_png(opening);
        display_ = std::make_unique<XvfbDisplay>();
        ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", display_->name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
    }

    // Starts bbsad --window (with `options`) and returns the seconds until the
    // window showed the opening screen: its sky band (rows 0-4) and credit line
    // (row 24), which stand still through the walk. Negative if it never did.
    double start_show(const std::vector<std::string>& options = {}) {
        const auto start = Clock::now();
        std::vector<std::string> command = {bbsad, "--window", "--no-sound"};
        command.insert(command.end(), options.begin(), options.end());
        show_ = spawn(command, -1, dir_.file("bbsad.err"));
        last_size_ = "no window";
        while (Clock::now() - start < window_allowance) {
            const XwdImage window = parse_xwd(output_of(capture));
            if (window.width > 0)
                last_size_ = std::to_string(window.width) + "x" + std::to_string(window.height);
            if (lines_match(window, opening_, 0, 5 * 32) &&
                lines_match(window, opening_, 24 * 32, 25 * 32))
                return std::chrono::duration<double>(Clock::now() - start).count();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    // The exit code of bbsad within `seconds`, or -1 (and it is killed).
    int exit_code_within(double seconds) {
        const int code = wait_for(show_, seconds);
        if (code == -1) {
            kill(show_, SIGKILL);
            waitpid(show_, nullptr, 0);
        }
        show_ = -1;
        return code;
    }

    void TearDown() override {
        if (show_ > 0) exit_code_within(0);
    }

    const std::string capture = "xwd -silent -name bbsad 2>/dev/null";
    ScratchDir dir_;
    std::string last_size_;  // what start_show saw last
    // What bbsad wrote on its standard error.
    std::string errors() const { return output_of("cat " + dir_.file("bbsad.err")); }
    testing_png::PngFile opening_;
    std::unique_ptr<XvfbDisplay> display_;
    pid_t show_ = -1;
};

TEST_F(XvfbWindow, OpeningScreenThenEscThenAKeyEndsIt) {
    const std::string closing = dir_.file("closing.png");
    ASSERT_EQ(std::system((bbsad + " --screenshot " + closing + " --scale 2").c_str()), 0);
    const auto closing_picture = testing_png::read_png(closing);

    const double opened_after = start_show();
    ASSERT_GE(opened_after, 0.0) << "no opening screen in the window (" << last_size_
                                 << "); bbsad said: " << errors();
    std::printf("opening screen after %.3f s\n", opened_after);

    // Esc held for longer than one of the show's waits (0.29 s), then let go.
    std::system("xdotool keydown Escape && sleep 0.5 && xdotool keyup Escape");
    bool closed = false;
    const auto esc = Clock::now();
    while (!closed && Clock::now() - esc < std::chrono::seconds(15)) {
        // Rows 0-22: all but the blinking cursor's row and the blank row below it.
        closed = lines_match(parse_xwd(output_of(capture)), closing_picture, 0, 23 * 32);
        if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(closed) << "no closing screen after Esc";
    EXPECT_EQ(wait_for(show_, 0.5), -1) << "the closing screen should stay until a key";

    std::system("xdotool key space");
    EXPECT_EQ(exit_code_within(15.0), 0) << errors();
}

TEST_F(XvfbWindow, TheCloseButtonAndSignalsEndTheShowAtOnce) {
    struct Ending {
        const char* name;
        int signal;  // 0: the window's close button; -1: destroyed from outside
        int exit_code;
    };
    for (const Ending ending :
         {Ending{"close button", 0, 0}, Ending{"destroyed from outside", -1, 0},
          Ending{"SIGTERM", SIGTERM, 143}, Ending{"SIGINT", SIGINT, 130},
          Ending{"SIGHUP", SIGHUP, 129}}) {
        SCOPED_TRACE(ending.name);
        ASSERT_GE(start_show(), 0.0)
            << "no opening screen in the window (" << last_size_ << "); bbsad said: " << errors();
        if (ending.signal == 0) {
            ASSERT_TRUE(ask_window_to_close(display_->name(), "bbsad"));
        } else if (ending.signal < 0) {
            // As xdotool windowclose: Xlib's own handler would end bbsad
            // with "BadWindow" and exit status 1.
            ASSERT_TRUE(destroy_window(display_->name(), "bbsad"));
        } else {
            kill(show_, ending.signal);
        }
        // At once: the show ends at its next frame and the sound fades in 10 ms
        // (the allowance is for a loaded machine; the show itself would run 68 s).
        EXPECT_EQ(exit_code_within(10.0), ending.exit_code) << errors();
        EXPECT_EQ(errors().find("BadWindow"), std::string::npos) << errors();
    }
}

// A board's own advert (here: its name changed in the closing screen) plays
// in the window as --screenshot draws it, not the built-in one.
TEST_F(XvfbWindow, PlaysABoardsOwnAdvert) {
    const std::string advert = dir_.file("advert");
    ASSERT_EQ(std::system((bbsad + " --new-advert " + advert + " >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("sed -i 's/Byte Meadow BBS {0B}/Rusty Modem BBS {0B}/' " + advert +
                           "/closing.txt")
                              .c_str()),
              0);
    const std::string own = dir_.file("own.png");
    const std::string built = dir_.file("built.png");
    ASSERT_EQ(std::system(
                  (bbsad + " --advert " + advert + " --screenshot " + own + " --scale 2").c_str()),
              0);
    ASSERT_EQ(std::system((bbsad + " --screenshot " + built + " --scale 2").c_str()), 0);
    const auto own_picture = testing_png::read_png(own);
    ASSERT_NE(own_picture.pixels, testing_png::read_png(built).pixels) << "the edit shows nowhere";

    // Its opening screen is the built-in one's; Esc goes to the window once it shows.
    ASSERT_GE(start_show({"--advert", advert}), 0.0)
        << "no opening screen in the window (" << last_size_ << "); bbsad said: " << errors();
    std::system("xdotool keydown Escape && sleep 0.5 && xdotool keyup Escape");
    bool closed = false;
    const auto esc = Clock::now();
    while (!closed && Clock::now() - esc < std::chrono::seconds(15)) {
        closed = lines_match(parse_xwd(output_of(capture)), own_picture, 0, 23 * 32);
        if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(closed) << "the window never showed the advert's closing screen";
    std::system("xdotool key space");
    EXPECT_EQ(exit_code_within(15.0), 0) << errors();
}

// The window asks a window manager for its minimum size, 1x (533x400); and
// resized from outside, as a user drags it (here with no window manager, so
// also below that minimum), its picture is the largest 4:3 that fits, centred
// on black: the dots sampled by area.
TEST_F(XvfbWindow, ResizedFromOutsideThePictureFitsAndAMinimumIsAsked) {
    const std::string dots_file = dir_.file("opening_dots.png");
    ASSERT_EQ(std::system((bbsad + " --screenshot " + dots_file + " --at 1").c_str()), 0);
    const auto dots = testing_png::read_png(dots_file);
    ASSERT_EQ(dots.width, 720);
    ASSERT_GE(start_show(), 0.0) << "no opening screen in the window (" << last_size_
                                 << "); bbsad said: " << errors();
    EXPECT_NE(output_of("xprop -name bbsad WM_NORMAL_HINTS")
                  .find("program specified minimum size: 533 by 400"),
              std::string::npos)
        << output_of("xprop -name bbsad WM_NORMAL_HINTS");

    struct Case {
        int width;
        int height;
        int picture_width;
        int picture_height;
    };
    for (const Case c :
         {Case{1280, 720, 960, 720}, Case{800, 600, 800, 600}, Case{390, 844, 389, 292}}) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(name);
        std::system(("xdotool search --name '^bbsad$' windowmove 0 0 windowsize " +
                     std::to_string(c.width) + " " + std::to_string(c.height))
                        .c_str());
        const std::vector<uint32_t> picture =
            testing_fit::covered_area_mix(dots.pixels, c.picture_width, c.picture_height);
        const int left = (c.width - c.picture_width) / 2;
        const int top = (c.height - c.picture_height) / 2;
        // The sky band's lines and the bars (the figure walks below it).
        const int sky_lines = 80 * c.picture_height / 400;
        const auto fits = [&](const XwdImage& window) {
            if (window.width != c.width || window.height != c.height) return false;
            for (int y = 0; y < top + sky_lines; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    const bool inside = x >= left && x < left + c.picture_width && y >= top;
                    const uint32_t expected =
                        inside
                            ? picture[size_t(y - top) * size_t(c.picture_width) + size_t(x - left)]
                            : 0xFF000000u;
                    if (window.pixels[size_t(y) * size_t(c.width) + size_t(x)] != expected)
                        return false;
                }
            }
            return true;
        };
        bool fitted = false;
        XwdImage window;
        const auto asked = Clock::now();
        while (!fitted && Clock::now() - asked < std::chrono::seconds(15)) {
            window = parse_xwd(output_of(capture));
            fitted = fits(window);
            if (!fitted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(fitted) << "the window is " << window.width << "x" << window.height;
    }
    kill(show_, SIGTERM);
    EXPECT_EQ(exit_code_within(10.0), 143) << errors();
}

// Fullscreen on a display without a window manager, which no one answers
// SDL's request on: the window covers the screen itself, its picture the
// largest 4:3 that fits, centred on black (1280x960 on 1280x1024: the dots
// sampled by area); and back, it has its old size and the screenshot's pixels.
TEST_F(XvfbWindow, FullscreenAndBackWithoutAWindowManager) {
    const std::string dots_file = dir_.file("opening_dots.png");
    ASSERT_EQ(std::system((bbsad + " --screenshot " + dots_file + " --at 1").c_str()), 0);
    const auto dots = testing_png::read_png(dots_file);
    ASSERT_EQ(dots.width, 720);
    constexpr int screen_width = 1280;
    constexpr int screen_height = 1024;
    constexpr int picture_height = 960;
    constexpr int top = (screen_height - picture_height) / 2;
    const std::vector<uint32_t> fitted =
        testing_fit::covered_area_mix(dots.pixels, screen_width, picture_height);
    // The lines of the sky band (dot lines 0-79) and of the credit line
    // (384-399) with no other dot line in them, and the black bars.
    const auto fills_the_screen = [&](const XwdImage& window) {
        if (window.width != screen_width || window.height != screen_height) return false;
        for (int y = 0; y < screen_height; ++y) {
            const int line = y - top;
            const bool bar = line < 0 || line >= picture_height;
            if (!bar && !(line < 192 || line >= 922)) continue;
            for (int x = 0; x < screen_width; ++x) {
                const uint32_t pixel = window.pixels[size_t(y) * screen_width + size_t(x)];
                const uint32_t expected =
                    bar ? 0xFF000000u : fitted[size_t(line) * screen_width + size_t(x)];
                if (pixel != expected) return false;
            }
        }
        return true;
    };
    for (const char* toggle : {"F11", "alt+Return"}) {
        SCOPED_TRACE(toggle);
        ASSERT_GE(start_show(), 0.0)
            << "no opening screen in the window (" << last_size_ << "); bbsad said: " << errors();
        const std::string key = std::string("xdotool key ") + toggle;
        std::system(key.c_str());
        bool fullscreen = false;
        XwdImage window;
        const auto asked = Clock::now();
        while (!fullscreen && Clock::now() - asked < std::chrono::seconds(15)) {
            window = parse_xwd(output_of(capture));
            fullscreen = fills_the_screen(window);
            if (!fullscreen) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(fullscreen) << "the window is " << window.width << "x" << window.height
                                << ", not the screen with the picture fitted to it";
        std::system(key.c_str());
        bool back = false;
        const auto again = Clock::now();
        while (!back && Clock::now() - again < std::chrono::seconds(15)) {
            window = parse_xwd(output_of(capture));
            back = lines_match(window, opening_, 0, 5 * 32) &&
                   lines_match(window, opening_, 24 * 32, 25 * 32);
            if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(back) << "back from fullscreen, the window is " << window.width << "x"
                          << window.height << ", not the opening screen at 2x";
        kill(show_, SIGTERM);
        EXPECT_EQ(exit_code_within(10.0), 143) << errors();
    }
}

// A screen too small for 2x (1067x800) gets the largest 4:3 picture that
// fits it: a laptop's 1366x768 is not overhung by a window taller than itself.
TEST_F(XvfbWindow, OpensAtTheLargestWholeScaleThatFitsTheScreenOrFittedToIt) {
    struct Case {
        const char* screen;
        int width;
        int height;
    };
    for (const Case c : {Case{"1280x1024x24", 1067, 800}, Case{"1920x1280x24", 1600, 1200},
                         Case{"2560x1700x24", 2133, 1600}, Case{"1366x768x24", 1024, 768},
                         Case{"1024x600x24", 800, 600}, Case{"640x480x24", 640, 480}}) {
        SCOPED_TRACE(c.screen);
        XvfbDisplay screen(c.screen);
        ASSERT_FALSE(screen.name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", screen.name().c_str(), 1);
        show_ = spawn({bbsad, "--window", "--no-sound"}, -1, dir_.file("bbsad.err"));
        // The window's own size (xwd would clip it to the screen).
        std::string geometry;
        const auto start = Clock::now();
        while (geometry.empty() && Clock::now() - start < std::chrono::seconds(15)) {
            const std::string out = output_of(
                "xdotool search --onlyvisible --name '^bbsad$' getwindowgeometry 2>/dev/null");
            const size_t at = out.find("Geometry: ");
            if (at != std::string::npos)
                geometry = out.substr(at + 10, out.find('\n', at) - at - 10);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(geometry, std::to_string(c.width) + "x" + std::to_string(c.height)) << errors();
        kill(show_, SIGTERM);
        EXPECT_EQ(exit_code_within(3.0), 143);
    }
}

}  // namespace
}  // namespace bbsad
