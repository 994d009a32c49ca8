// bbsad in real terminal emulators on an X server of its own: kitty, which
// speaks the kitty keyboard protocol (key releases included), and xterm,
// whose palette takes OSC 4. Keys go in as a keyboard would type them and
// the windows are photographed, so what is checked is what a person sees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "support/scratch_dir.h"
#include "support/tmux_pane.h"
#include "support/x_terminal.h"

namespace bbsad::e2e {
namespace {

const std::string bbsad_path = std::string(BBSAD_BUILD_DIR) + "/bbsad";

template <typename F>
bool eventually(F condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

// A directory for one test: the script the terminal runs and what it writes.
class ScriptDirectory {
public:
    // The script: bbsad with `environment`, its exit code into "rc", then `after`.
    std::string script(const std::string& environment, const std::string& after) const {
        std::ofstream(path("run.sh")) << "cd '" << dir_.path().string() << "'\n"
                                      << "export LC_ALL=C.UTF-8 " << environment << "\n"
                                      << "'" << bbsad_path << "' --no-sound 2> err\n"
                                      << "echo $? > rc.tmp; mv rc.tmp rc\n"
                                      << after << "\n"
                                      << "exec sleep 600\n";
        return path("run.sh");
    }
    std::string path(const std::string& name) const { return dir_.file(name); }
    std::string file(const std::string& name) const { return text_of(path(name)); }
    bool has(const std::string& name) const { return ::access(path(name).c_str(), F_OK) == 0; }

private:
    const ScratchDir dir_{"xterm"};
};

class RealTerminal : public testing::Test {
protected:
    void SetUp() override {
        if (::access(bbsad_path.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << bbsad_path;
        const auto missing = missing_programs({"Xvfb", "xdotool", "import"});
        if (!missing.empty()) GTEST_SKIP() << missing.front() << " is not installed";
        display_ = std::make_unique<XDisplay>();
    }
    std::unique_ptr<XDisplay> display_;
    ScriptDirectory directory_;
};

// The VGA colours as they show in a picture of the screen.
constexpr uint32_t vga_green = 0x00AA00;
constexpr uint32_t vga_brown = 0xAA5500;

// Kitty: Esc held ends the show, another key does nothing, and the keyboard
// protocol's flags are back to none on both screens afterwards.
TEST_F(RealTerminal, KittyEndsOnEscHeldOnlyAndPopsTheKeyboardFlags) {
    if (!missing_programs({"kitty"}).empty()) GTEST_SKIP() << "kitty is not installed";
    const std::string after =
        "stty -echo -icanon min 1\n"
        "printf '\\033[?u\\033[c'; IFS= read -r -s -d c -t 5 main\n"
        "printf '\\033[?1049h\\033[?u\\033[c'; IFS= read -r -s -d c -t 5 alternate\n"
        "printf '\\033[?1049l'\n"
        "printf '%s\\n%s\\n' \"$main\" \"$alternate\" | tr -d '\\033' > replies.tmp\n"
        "mv replies.tmp replies";
    TerminalWindow kitty(*display_, "bbsad-kitty",
                         {"kitty", "--config", "NONE", "-o", "initial_window_width=80c", "-o",
                          "initial_window_height=25c", "-o", "remember_window_size=no", "-T",
                          "bbsad-kitty", "bash", directory_.script("", after)},
                         {"LIBGL_ALWAYS_SOFTWARE=1"}, directory_.path("kitty.log"));
    if (!kitty.appear(30)) {
        GTEST_SKIP() << "kitty could not open a window on Xvfb: " << directory_.file("kitty.log");
    }
    ASSERT_TRUE(eventually([&] { return kitty.photograph().count(vga_green) > 20'000; }, 30))
        << "the show never appeared: " << directory_.file("err");

    kitty.key("a");
    kitty.key("Up");
    kitty.key_down("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kitty.key_up("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_FALSE(directory_.has("rc")) << "a key other than Esc ended the show";

    kitty.key_down("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kitty.key_up("Escape");
    ASSERT_TRUE(eventually([&] { return directory_.has("rc"); }, 20)) << "Esc held did not end it";
    EXPECT_EQ(directory_.file("rc"), "0");
    EXPECT_EQ(directory_.file("err"), "");
    ASSERT_TRUE(eventually([&] { return directory_.has("replies"); }, 20));
    const std::string replies = directory_.file("replies");
    EXPECT_EQ(replies.substr(0, replies.find('\n')).find("[?0u"), 0u) << "main screen: " << replies;
    EXPECT_NE(replies.find("\n[?0u"), std::string::npos) << "alternate screen: " << replies;
}

// Xterm: with 16 colours (TERM=xterm) the faces are the VGA's brown, not the
// palette's yellow, and afterwards colour 3 is the terminal's own again;
// with 256 colours the palette is never touched.
struct XtermCase {
    const char* term;
    uint32_t green;  // the background as it shows
    uint32_t brown;  // the faces as they show
};

void PrintTo(const XtermCase& c, std::ostream* os) {
    *os << c.term;
}

class Xterm : public RealTerminal, public testing::WithParamInterface<XtermCase> {};

TEST_P(Xterm, FacesAreBrownAndThePaletteIsBackAfterwards) {
    if (!missing_programs({"xterm"}).empty()) GTEST_SKIP() << "xterm is not installed";
    constexpr uint32_t xterm_yellow3 = 0xCDCD00;  // xterm's own colour 3
    const std::string after =
        "printf '\\033[43m%40s\\033[0m\\n' ''\n"  // a bar in colour 3
        "touch bar";
    TerminalWindow xterm(*display_, "bbsad-xterm",
                         {"xterm", "-T", "bbsad-xterm", "-geometry", "80x25+0+0", "-u8", "-e",
                          "bash", directory_.script(std::string("TERM=") + GetParam().term, after)},
                         {}, directory_.path("xterm.log"));
    ASSERT_TRUE(xterm.appear(20)) << "xterm did not open a window: "
                                  << directory_.file("xterm.log");
    ASSERT_TRUE(eventually([&] { return xterm.photograph().count(GetParam().green) > 20'000; }, 30))
        << "no background in the VGA's green: " << directory_.file("err");
    Picture faces;
    EXPECT_TRUE(eventually(
        [&] {
            faces = xterm.photograph();
            return faces.count(GetParam().brown) > 300;
        },
        30))
        << "no faces in brown";
    EXPECT_EQ(faces.count(xterm_yellow3), 0) << "yellow where the show has brown";

    xterm.key("Escape");
    ASSERT_TRUE(eventually([&] { return directory_.has("bar"); }, 20)) << "Esc did not end it";
    EXPECT_EQ(directory_.file("rc"), "0");
    EXPECT_EQ(directory_.file("err"), "");
    Picture afterwards;
    EXPECT_TRUE(eventually(
        [&] {
            afterwards = xterm.photograph();
            return afterwards.count(xterm_yellow3) > 1'000;
        },
        10))
        << "colour 3 is not the terminal's own again";
    EXPECT_EQ(afterwards.count(vga_brown), 0) << "the VGA palette stayed";
    if (std::string(GetParam().term) == "xterm") {
        // The closing screen's row 21, light green text on green in the VGA,
        // is drawn for xterm's own colours: its green stays, and the text on
        // it is not xterm's bright green (#00FF00 on #00CD00, barely legible).
        int green = 0, bright_green = 0;
        const int top = afterwards.height * 21 / 25, bottom = afterwards.height * 22 / 25;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < afterwards.width; ++x) {
                const uint8_t* p = &afterwards.rgb[size_t(y * afterwards.width + x) * 3];
                const uint32_t colour = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                green += colour == 0x00CD00;
                bright_green += colour == 0x00FF00;
            }
        }
        EXPECT_GT(green, afterwards.width * (bottom - top) / 2) << "row 21 is not green";
        EXPECT_EQ(bright_green, 0) << "bright green text on green in row 21";
    }
}

INSTANTIATE_TEST_SUITE_P(Colours, Xterm,
                         testing::Values(XtermCase{"xterm", vga_green, vga_brown},
                                         XtermCase{"xterm-256color", 0x00AF00, 0xAF5F00}),
                         [](const testing::TestParamInfo<XtermCase>& param_info) {
                             return std::string(param_info.param.term).find("256") ==
                                            std::string::npos
                                        ? std::string("colours16")
                                        : std::string("colours256");
                         });

}  // namespace
}  // namespace bbsad::e2e
