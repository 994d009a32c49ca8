// bbsad in a real terminal emulator: tmux panes of several sizes. The pane
// must show frames of the show exactly as the offline run draws them, and
// after Esc the closing screen with the cursor below it, exit
// code 0, and the terminal's modes, screen and cursor as they were; what the
// shell showed before stays above the closing screen. The same
// holds, without the closing screen, after signals, Ctrl-C, Ctrl-Z and
// resume, and a resize below the minimum and back; a hang-up leaves nothing
// running.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "assets/asset_block.h"
#include "cp437/cp437.h"
#include "host/offline.h"
#include "host/terminal/terminal_host.h"
#include "support/tmux_pane.h"

namespace bbsad::e2e {
namespace {

using Screen = std::array<uint8_t, screen_size>;

const std::string bbsad_path = std::string(BBSAD_BUILD_DIR) + "/bbsad";

// Every distinct frame of a whole show, and the screen it leaves at the end.
struct Reference {
    std::vector<Screen> frames;
    Screen closing{};
};

class FrameCollector final : public OfflineRun::Observer {
public:
    explicit FrameCollector(Reference& reference) : reference_(reference) {}
    void on_retrace_begin(const TextDisplay& display) override {
        Screen frame;
        std::copy_n(display.memory(), screen_size, frame.begin());
        if (seen_.insert(frame).second) reference_.frames.push_back(frame);
    }

private:
    Reference& reference_;
    std::set<Screen> seen_;
};

const Reference& reference() {
    static const Reference computed = [] {
        Reference r;
        FrameCollector collector(r);
        OfflineRun run;
        run.add_observer(&collector);
        run.run();
        std::copy_n(run.machine().display.memory(), screen_size, r.closing.begin());
        return r;
    }();
    return computed;
}

// What a cell shows. A blank, a full block or a half block is a picture of
// four quadrant colours, whichever glyph draws it (unless it blinks); any
// other glyph shows itself, both colours and blink.
struct Look {
    bool blocks = true;
    std::array<int, 4> quadrants{};  // top-left, top-right, bottom-left, bottom-right
    char32_t glyph = 0;
    int foreground = 0;
    int background = 0;
    bool blink = false;
    friend bool operator==(const Look&, const Look&) = default;
};

Look look_of(char32_t glyph, int fg, int bg, bool blink) {
    Look look;
    if (glyph == U' ' || glyph == U'\u00a0') {
        look.quadrants = {bg, bg, bg, bg};
    } else if (!blink && glyph == U'\u2588') {
        look.quadrants = {fg, fg, fg, fg};
    } else if (!blink && glyph == U'\u2580') {
        look.quadrants = {fg, fg, bg, bg};
    } else if (!blink && glyph == U'\u2584') {
        look.quadrants = {bg, bg, fg, fg};
    } else if (!blink && glyph == U'\u258c') {
        look.quadrants = {fg, bg, fg, bg};
    } else if (!blink && glyph == U'\u2590') {
        look.quadrants = {bg, fg, bg, fg};
    } else {
        look = {false, {}, glyph, fg, bg, blink};
    }
    return look;
}

const Look blank_look = look_of(U' ', 7, 0, false);

Look look_of_cell(const Screen& screen, int row, int column) {
    const int offset = row * screen_columns * 2 + column * 2;
    const uint8_t attribute = screen[size_t(offset + 1)];
    return look_of(cp437_to_unicode(screen[size_t(offset)]), attribute & 0x0F,
                   (attribute >> 4) & 0x07, (attribute & 0x80) != 0);
}

using PaneLooks = std::vector<std::vector<Look>>;

// The VGA colour that an SGR colour of the pane stands for; the pane's
// default colours are the PC's light grey on black.
constexpr std::array<uint32_t, 16> vga_rgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr std::array<int, 8> ansi_to_vga = {0, 4, 2, 6, 1, 5, 3, 7};

int vga_of_rgb(uint32_t rgb) {
    for (int i = 0; i < 16; ++i) {
        if (vga_rgb[size_t(i)] == rgb) return i;
    }
    return -1;  // not a VGA colour: never matches
}

int vga_of_indexed(int n) {
    if (n < 8) return ansi_to_vga[size_t(n)];
    if (n < 16) return ansi_to_vga[size_t(n - 8)] + 8;
    return -1;
}

// Parses `tmux capture-pane -e` output into the looks of `rows` x `columns` cells.
PaneLooks parse_capture(const std::string& text, int rows, int columns) {
    PaneLooks pane(size_t(rows), std::vector<Look>(size_t(columns), blank_look));
    int fg = 7, bg = 0;
    bool blink = false;
    int row = 0, column = 0;
    for (size_t i = 0; i < text.size() && row < rows;) {
        const auto byte = uint8_t(text[i]);
        if (byte == '\n') {
            ++row;
            column = 0;
            ++i;
            continue;
        }
        if (byte == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
            const size_t end = text.find('m', i);
            std::vector<int> p;
            std::string number;
            for (size_t k = i + 2; k <= end; ++k) {
                if (k < end && std::isdigit(uint8_t(text[k])) != 0) {
                    number += text[k];
                } else {
                    p.push_back(number.empty() ? 0 : std::stoi(number));
                    number.clear();
                }
            }
            for (size_t k = 0; k < p.size(); ++k) {
                const int v = p[k];
                auto extended = [&](int& colour) {
                    if (k + 4 < p.size() && p[k + 1] == 2) {
                        colour = vga_of_rgb(uint32_t(p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4]));
                        k += 4;
                    } else if (k + 2 < p.size() && p[k + 1] == 5) {
                        colour = vga_of_indexed(p[k + 2]);
                        k += 2;
                    }
                };
                if (v == 0) {
                    fg = 7, bg = 0, blink = false;
                } else if (v == 5) {
                    blink = true;
                } else if (v == 25) {
                    blink = false;
                } else if (v >= 30 && v <= 37) {
                    fg = ansi_to_vga[size_t(v - 30)];
                } else if (v >= 90 && v <= 97) {
                    fg = ansi_to_vga[size_t(v - 90)] + 8;
                } else if (v >= 40 && v <= 47) {
                    bg = ansi_to_vga[size_t(v - 40)];
                } else if (v >= 100 && v <= 107) {
                    bg = ansi_to_vga[size_t(v - 100)] + 8;
                } else if (v == 39) {
                    fg = 7;
                } else if (v == 49) {
                    bg = 0;
                } else if (v == 38) {
                    extended(fg);
                } else if (v == 48) {
                    extended(bg);
                }
            }
            i = end == std::string::npos ? text.size() : end + 1;
            continue;
        }
        // One UTF-8 character.
        char32_t c = byte;
        int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        if (extra > 0) c = byte & (0x3F >> extra);
        for (++i; extra > 0 && i < text.size(); --extra, ++i)
            c = c << 6 | (uint8_t(text[i]) & 0x3F);
        if (column < columns) pane[size_t(row)][size_t(column)] = look_of(c, fg, bg, blink);
        ++column;
    }
    return pane;
}

template <typename Pane>
PaneLooks capture(const Pane& pane, TerminalSize size) {
    return parse_capture(pane.capture_with_colours(), size.rows, size.columns);
}

// What a pane of `size` shows while the show is at `frame`.
PaneLooks shown(const Screen& frame, TerminalSize size) {
    PaneLooks pane(size_t(size.rows), std::vector<Look>(size_t(size.columns), blank_look));
    const Viewport v = *viewport_for(size);
    for (int row = 0; row < v.rows; ++row) {
        for (int column = 0; column < screen_columns; ++column) {
            pane[size_t(v.origin_row + row)][size_t(v.origin_column + column)] =
                look_of_cell(frame, v.first_row + row, column);
        }
    }
    return pane;
}

// What a pane of `size` shows after the show: the closing screen's rows above
// the cursor at the top left, nothing else. Where the pane has fewer than 24
// rows, the top rows have scrolled off so that the cursor's row stays free;
// where it is narrower than 80 columns, each row is cut at its edge.
PaneLooks closing_screen(TerminalSize size) {
    PaneLooks pane(size_t(size.rows), std::vector<Look>(size_t(size.columns), blank_look));
    const int cursor_row = std::min(23, size.rows - 1);
    for (int row = 0; row < cursor_row; ++row) {
        for (int column = 0; column < std::min(screen_columns, size.columns); ++column) {
            pane[size_t(row)][size_t(column)] =
                look_of_cell(reference().closing, row + 23 - cursor_row, column);
        }
    }
    return pane;
}

// The pane row where the closing screen's 23 rows begin, whole, with the
// cursor at the start of the row below them; -1 when it is not there. What
// stands above them is what the terminal showed before.
template <typename Pane>
int closing_screen_row(const Pane& pane, TerminalSize size) {
    const PaneLooks looks = capture(pane, size);
    for (int first = 0; first + 23 < size.rows; ++first) {
        bool all = true;
        for (int row = 0; row < 23 && all; ++row) {
            for (int column = 0; column < std::min(screen_columns, size.columns) && all; ++column) {
                all = looks[size_t(first + row)][size_t(column)] ==
                      look_of_cell(reference().closing, row, column);
            }
        }
        if (all && pane.format("#{cursor_x},#{cursor_y}") == "0," + std::to_string(first + 23)) {
            return first;
        }
    }
    return -1;
}

std::string joined(const std::vector<std::string>& rows) {
    std::string out;
    for (const std::string& row : rows) out += row + "\n";
    return out;
}

// Polls `condition` every 20 ms for up to `seconds`.
template <typename F>
bool eventually(F condition, double seconds = 15) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

template <typename Pane>
bool shows_the_show(const Pane& pane, TerminalSize size) {
    const PaneLooks looks = capture(pane, size);
    for (const Screen& frame : reference().frames) {
        if (shown(frame, size) == looks) return true;
    }
    return false;
}

// `stty -a` output without the terminal's size, which is no mode of it.
std::string modes_only(const std::string& stty) {
    return std::regex_replace(stty, std::regex("rows [0-9]+; columns [0-9]+; "), "");
}

bool process_gone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string pid_field, name, state;
    stat >> pid_field >> name >> state;
    return state == "Z";
}

class EndToEnd : public testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        if (::access(bbsad_path.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << bbsad_path;
    }

    // Starts bbsad --no-sound in a pane and waits for the show to appear.
    void start(TerminalSize size) {
        size_ = size;
        pane_ = std::make_unique<TmuxPane>(bbsad_path, "--no-sound", size.columns, size.rows);
        ASSERT_TRUE(eventually([&] { return shows_the_show(*pane_, size_); }))
            << "the pane never showed a frame of the show:\n"
            << joined(pane_->capture());
        EXPECT_EQ(pane_->format("#{alternate_on}"), "1");
        EXPECT_EQ(pane_->format("#{cursor_flag}"), "0");
        ASSERT_TRUE(eventually([&] { return pane_->bbsad_pid() != 0; }));
    }

    // bbsad has ended with `code` and the terminal is as it was before.
    void expect_restored(const std::string& code) {
        ASSERT_TRUE(pane_->wait_until_done(20)) << "bbsad did not end:\n"
                                                << joined(pane_->capture());
        EXPECT_EQ(pane_->exit_code(), code);
        EXPECT_EQ(modes_only(pane_->modes_after()), modes_only(pane_->modes_before()));
        EXPECT_EQ(pane_->format("#{alternate_on}"), "0");
        EXPECT_EQ(pane_->format("#{cursor_flag}"), "1");
        EXPECT_EQ(pane_->format("#{wrap_flag}"), "1");
    }

    void signal_bbsad(int signal_number) {
        ASSERT_EQ(::kill(pane_->bbsad_pid(), signal_number), 0);
    }

    TerminalSize size_;
    std::unique_ptr<TmuxPane> pane_;
};

class EscEnds : public EndToEnd, public testing::WithParamInterface<TerminalSize> {};

TEST_P(EscEnds, WithTheClosingScreenAndTheCursorBelowIt) {
    start(GetParam());
    pane_->send_keys("Escape");
    expect_restored("0");
    EXPECT_TRUE(capture(*pane_, size_) == closing_screen(size_)) << joined(pane_->capture());
    EXPECT_EQ(pane_->format("#{cursor_x},#{cursor_y}"), "0,23");
}

INSTANTIATE_TEST_SUITE_P(Sizes, EscEnds,
                         testing::Values(TerminalSize{25, 80}, TerminalSize{24, 80},
                                         TerminalSize{30, 100}),
                         [](const testing::TestParamInfo<TerminalSize>& param_info) {
                             return std::to_string(param_info.param.columns) + "x" +
                                    std::to_string(param_info.param.rows);
                         });

// q and Q end the show as Esc does: the closing screen, the cursor below it.
TEST_F(EndToEnd, QuitKeysEndLikeEsc) {
    for (const char* key : {"q", "Q"}) {
        SCOPED_TRACE(key);
        start({25, 80});
        pane_->send_keys(key);
        expect_restored("0");
        EXPECT_TRUE(capture(*pane_, size_) == closing_screen(size_)) << joined(pane_->capture());
        EXPECT_EQ(pane_->format("#{cursor_x},#{cursor_y}"), "0,23");
    }
}

TEST_F(EndToEnd, ArrowKeysAreNotEsc) {
    start({25, 80});
    pane_->send_keys("Up Down F1 Left");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(pane_->file("rc").empty()) << "the show ended on a key that is not Esc";
    EXPECT_EQ(pane_->format("#{alternate_on}"), "1");
    pane_->send_keys("Escape");
    expect_restored("0");
}

TEST_F(EndToEnd, SignalsEndTheShowAndRestoreTheTerminal) {
    for (const auto& [signal_number, code] :
         {std::pair{SIGTERM, "143"}, std::pair{SIGINT, "130"}, std::pair{SIGHUP, "129"}}) {
        SCOPED_TRACE(signal_number);
        start({25, 80});
        signal_bbsad(signal_number);
        expect_restored(code);
    }
}

// In the middle of the first bubble (on from 13.4 s to 17.7 s after the
// start): the signal ends the show there, with nothing of the dialogue after.
class SignalMidBubble : public EndToEnd,
                        public testing::WithParamInterface<std::pair<int, const char*>> {};

TEST_P(SignalMidBubble, EndsTheShowAndRestoresTheTerminal) {
    start({25, 80});
    std::this_thread::sleep_for(std::chrono::milliseconds(15'000));
    const std::string pane_text = joined(pane_->capture());
    EXPECT_TRUE(shows_the_show(*pane_, size_)) << pane_text;
    // Page 1's first line is up (its printable start, as the pane shows it).
    const char* page1 = reinterpret_cast<const char*>(built_asset_block() + text_pages_offset + 72);
    const std::string first_words(page1, 5);
    EXPECT_NE(pane_text.find(first_words), std::string::npos) << pane_text;
    signal_bbsad(GetParam().first);
    expect_restored(GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalMidBubble,
                         testing::Values(std::pair{SIGTERM, "143"}, std::pair{SIGINT, "130"},
                                         std::pair{SIGHUP, "129"}),
                         [](const auto& param_info) {
                             return std::string(param_info.param.first == SIGTERM  ? "SIGTERM"
                                                : param_info.param.first == SIGINT ? "SIGINT"
                                                                                   : "SIGHUP");
                         });

TEST_F(EndToEnd, CtrlCEndsTheShowAs130) {
    start({25, 80});
    pane_->send_keys("C-c");
    expect_restored("130");
}

TEST_F(EndToEnd, CtrlZRestoresAndFgRedraws) {
    start({25, 80});
    pane_->send_keys("C-z");
    ASSERT_TRUE(eventually([&] { return pane_->file("stopped") != ""; }))
        << "bbsad did not stop:\n"
        << joined(pane_->capture());
    EXPECT_EQ(pane_->file("stopped"), pane_->modes_before())
        << "stopped with the terminal's own modes";
    EXPECT_EQ(pane_->format("#{alternate_on}"), "0");
    EXPECT_EQ(pane_->format("#{cursor_flag}"), "1");
    pane_->resume();
    EXPECT_TRUE(eventually([&] { return shows_the_show(*pane_, size_); }))
        << joined(pane_->capture());
    EXPECT_EQ(pane_->format("#{alternate_on}"), "1");
    pane_->send_keys("Escape");
    expect_restored("0");
    // Below what the shell said of the stop and the resume.
    EXPECT_GE(closing_screen_row(*pane_, size_), 0) << joined(pane_->capture());
}

TEST_F(EndToEnd, SigtstpFromOutsideWorksLikeCtrlZ) {
    start({25, 80});
    signal_bbsad(SIGTSTP);
    ASSERT_TRUE(eventually([&] { return pane_->file("stopped") != ""; }));
    EXPECT_EQ(pane_->file("stopped"), pane_->modes_before());
    pane_->resume();
    EXPECT_TRUE(eventually([&] { return shows_the_show(*pane_, size_); }))
        << joined(pane_->capture());
    signal_bbsad(SIGTERM);
    expect_restored("143");
}

// SIGSTOP cannot be caught: the terminal stays as the show left it, and on
// SIGCONT the show takes it again (the shell may have changed its modes).
TEST_F(EndToEnd, StoppedFromOutsideRetakesTheTerminalOnContinue) {
    start({25, 80});
    signal_bbsad(SIGSTOP);
    ASSERT_TRUE(eventually([&] { return pane_->file("stopped") != ""; }));
    pane_->resume();
    EXPECT_TRUE(eventually([&] { return shows_the_show(*pane_, size_); }))
        << joined(pane_->capture());
    EXPECT_EQ(pane_->format("#{alternate_on}"), "1");
    EXPECT_EQ(pane_->format("#{cursor_flag}"), "0");
    pane_->send_keys("Escape");
    expect_restored("0");
    EXPECT_TRUE(capture(*pane_, size_) == closing_screen(size_)) << joined(pane_->capture());
}

TEST_F(EndToEnd, TooSmallThenBackKeepsPlaying) {
    start({25, 80});
    pane_->resize(60, 20);
    EXPECT_TRUE(eventually([&] {
        const std::vector<std::string> text = pane_->capture();
        return text.size() == 20 && text[10].find(too_small_note) != std::string::npos;
    })) << joined(pane_->capture());
    pane_->resize(80, 25);
    EXPECT_TRUE(eventually([&] { return shows_the_show(*pane_, size_); }))
        << joined(pane_->capture());
    pane_->send_keys("Escape");
    expect_restored("0");
}

TEST_F(EndToEnd, EndingWhileTooSmallLeavesWhatFitsAndTheCursorOnARowOfItsOwn) {
    start({25, 80});
    pane_->resize(60, 20);
    ASSERT_TRUE(eventually([&] {
        const std::vector<std::string> text = pane_->capture();
        return text.size() == 20 && text[10].find(too_small_note) != std::string::npos;
    })) << joined(pane_->capture());
    pane_->send_keys("Escape");
    expect_restored("0");
    const TerminalSize small{20, 60};
    EXPECT_TRUE(capture(*pane_, small) == closing_screen(small)) << joined(pane_->capture());
    EXPECT_EQ(pane_->format("#{cursor_x},#{cursor_y}"), "0,19");
}

TEST_F(EndToEnd, HangUpLeavesNothingRunning) {
    start({25, 80});
    const int pid = pane_->bbsad_pid();
    pane_.reset();  // the server goes, and the pane's terminal with it
    EXPECT_TRUE(eventually([&] { return process_gone(pid); }, 10)) << "bbsad still runs";
}

// The user's screen is kept: what the shell showed before bbsad stays, in
// the pane's history, and the closing screen follows it as a program's output
// would, with the prompt below. So 30 numbered lines, the command line, the
// closing screen's 23 rows and the prompt, in that order.
TEST(UsersScreen, WhatWasThereStaysAboveTheClosingScreen) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    if (::access(bbsad_path.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << bbsad_path;
    const TerminalSize size{25, 80};
    TmuxShell shell(size.columns, size.rows);
    ASSERT_TRUE(shell.wait_for_prompt(10)) << joined(shell.capture());
    shell.type("seq 1 30");
    ASSERT_TRUE(shell.wait_for_prompt(10)) << joined(shell.capture());
    const std::string command = "'" + bbsad_path + "' --no-sound";
    shell.type(command);
    ASSERT_TRUE(eventually([&] { return shows_the_show(shell, size); })) << joined(shell.capture());
    shell.send_keys("Escape");
    ASSERT_TRUE(shell.wait_for_prompt(20)) << joined(shell.capture());

    const std::vector<std::string> text = shell.capture_history();
    size_t first = 0;
    while (first < text.size() && text[first] != "1") ++first;
    ASSERT_LT(first + 30 + 1 + 23 + 1, text.size() + 1) << joined(text);
    for (int n = 1; n <= 30; ++n) {
        EXPECT_EQ(text[first + size_t(n) - 1], std::to_string(n)) << joined(text);
    }
    EXPECT_EQ(text[first + 30], std::string(TmuxShell::prompt) + command);
    const size_t closing = first + 31;
    const PaneLooks looks =
        parse_capture(shell.capture_history_with_colours(), int(text.size()), size.columns);
    for (int row = 0; row < 23; ++row) {
        for (int column = 0; column < screen_columns; ++column) {
            ASSERT_TRUE(looks[closing + size_t(row)][size_t(column)] ==
                        look_of_cell(reference().closing, row, column))
                << "closing screen row " << row << " column " << column << ":\n"
                << joined(text);
        }
    }
    std::string bare(TmuxShell::prompt);
    while (bare.back() == ' ') bare.pop_back();
    ASSERT_GT(text.size(), closing + 23);
    EXPECT_EQ(text[closing + 23], bare) << joined(text);
}

// Ctrl-Z typed at the show in an interactive shell gives the shell the
// terminal back, whether bbsad was started directly or from a script (whose
// shell must stop with it); fg brings the show back, Esc ends it with 0, and
// the terminal's modes are as they were.
struct ShellStart {
    const char* name;
    std::string command;
};

void PrintTo(const ShellStart& start, std::ostream* os) {
    *os << start.name;
}

class CtrlZInAShell : public testing::TestWithParam<ShellStart> {};

TEST_P(CtrlZInAShell, StopsTheJobAndFgResumesIt) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    if (::access(bbsad_path.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << bbsad_path;
    const TerminalSize size{25, 80};
    TmuxShell shell(size.columns, size.rows);
    shell.write_file("job.sh", "'" + bbsad_path + "' --no-sound\necho job.sh went on\n");
    ASSERT_TRUE(shell.wait_for_prompt(10)) << joined(shell.capture());
    ASSERT_TRUE(shell.run("stty -a > before", 10)) << joined(shell.capture());
    shell.type(GetParam().command);
    ASSERT_TRUE(eventually([&] { return shows_the_show(shell, size); })) << joined(shell.capture());

    shell.send_keys("C-z");
    ASSERT_TRUE(shell.wait_for_prompt(10)) << "the shell never got the terminal back:\n"
                                           << joined(shell.capture());
    ASSERT_TRUE(shell.run("jobs > jobs", 10)) << joined(shell.capture());
    EXPECT_NE(shell.file("jobs").find("Stopped"), std::string::npos) << shell.file("jobs");
    EXPECT_EQ(joined(shell.capture()).find("went on"), std::string::npos)
        << "the script ran on while the show was stopped";

    shell.type("fg > /dev/null; echo $? > rc");
    ASSERT_TRUE(eventually([&] { return shows_the_show(shell, size); })) << joined(shell.capture());
    shell.send_keys("Escape");
    ASSERT_TRUE(eventually([&] { return !shell.file("rc").empty(); }, 20))
        << joined(shell.capture());
    EXPECT_EQ(shell.file("rc"), "0");
    ASSERT_TRUE(shell.wait_for_prompt(10)) << joined(shell.capture());
    ASSERT_TRUE(shell.run("stty -a > after", 10)) << joined(shell.capture());
    EXPECT_EQ(shell.file("after"), shell.file("before"));
}

INSTANTIATE_TEST_SUITE_P(Starts, CtrlZInAShell,
                         testing::Values(ShellStart{"direct", "'" + bbsad_path + "' --no-sound"},
                                         ShellStart{"script", "bash job.sh"}),
                         [](const testing::TestParamInfo<ShellStart>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace bbsad::e2e
