// The live host on a pseudo-terminal: where the screen goes for each size,
// the keyboard protocol settled by the order of the replies, Esc, Ctrl-C and
// signals ending the show, resizing below the minimum and back, and the
// closing screen left on the normal screen.
#include "host/terminal/terminal_host.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <csignal>
#include <cstring>
#include <optional>

#include "host/clocks.h"
#include "support/pty_fixture.h"

namespace bbsad {
namespace {

using testing_pty::has;
using testing_pty::Pty;
using testing_pty::same_modes;

TEST(ViewportFor, PlacesTheScreen) {
    struct Row {
        TerminalSize size;
        std::optional<Viewport> expected;
    };
    const Row rows[] = {
        {{24, 80}, Viewport{1, 24, 0, 0, 24, 80}},
        {{25, 80}, Viewport{0, 25, 0, 0, 25, 80}},
        {{24, 132}, Viewport{1, 24, 0, 26, 24, 132}},
        {{50, 200}, Viewport{0, 25, 12, 60, 50, 200}},
        {{26, 81}, Viewport{0, 25, 0, 0, 26, 81}},
        {{23, 80}, std::nullopt},
        {{40, 79}, std::nullopt},
        {{0, 0}, std::nullopt},
    };
    for (const Row& r : rows) {
        const std::optional<Viewport> v = viewport_for(r.size);
        ASSERT_EQ(v.has_value(), r.expected.has_value()) << r.size.columns << "x" << r.size.rows;
        if (!v) continue;
        EXPECT_EQ(v->first_row, r.expected->first_row);
        EXPECT_EQ(v->rows, r.expected->rows);
        EXPECT_EQ(v->origin_row, r.expected->origin_row);
        EXPECT_EQ(v->origin_column, r.expected->origin_column);
        EXPECT_EQ(v->terminal_rows, r.size.rows);
        EXPECT_EQ(v->terminal_columns, r.size.columns);
    }
}

struct LiveHostTest : testing::Test {
    Pty pty{25, 80};
    termios before = pty.modes();
    VirtualClock clock;  // jumps to each wait's end
    TextDisplay display{clock};
    KeyboardLatch latch;
    std::optional<TerminalSession> session;
    std::optional<TerminalHost> host;

    void SetUp() override {
        session.emplace(pty.slave(), pty.slave());
        host.emplace(*session, ColorMode::truecolor, latch);
        host->start();
        pty.output();
    }
    void TearDown() override {
        host.reset();
        session.reset();
        if (!hung_up) {
            EXPECT_TRUE(same_modes(pty.modes(), before));
        }
    }
    bool hung_up = false;
    // One keyboard read by the show; the code it gives.
    int read_key() { return host->poll(latch), latch.read(); }
};

TEST_F(LiveHostTest, KittyReplyFirstEnablesKeyEvents) {
    pty.type("\x1b[?1u\x1b[?62;22c");
    host->poll(latch);
    EXPECT_EQ(host->protocol(), KeyboardProtocol::kitty);
    EXPECT_EQ(pty.output(), "\x1b[>3u");
    pty.type("\x1b[27u");
    host->poll(latch);
    EXPECT_EQ(latch.read(), KeyboardLatch::esc_make);
    pty.type("\x1b[27;1:3u");
    host->poll(latch);
    EXPECT_EQ(latch.read(), KeyboardLatch::esc_break);
    host->abandon();
    EXPECT_TRUE(has(pty.output(), "\x1b[<u"));
}

TEST_F(LiveHostTest, DeviceAttributesAloneKeepLegacyEsc) {
    pty.type("\x1b[?62;22c");
    host->poll(latch);
    EXPECT_EQ(host->protocol(), KeyboardProtocol::legacy);
    EXPECT_EQ(pty.unexpected_output(), "") << "no key events asked for";
    pty.type("\x1b");
    host->poll(latch);
    EXPECT_NE(latch.read(), KeyboardLatch::esc_make) << "not yet: a sequence may follow";
    host->poll(latch);
    EXPECT_EQ(latch.read(), KeyboardLatch::esc_make);
    pty.type("\x1b[A");
    host->poll(latch);
    EXPECT_EQ(latch.read(), 0x48);
}

// Only the 16-colour mode draws with the terminal's palette, so only there
// is the palette asked about and, when the answer comes in time, loaded.
TEST_F(LiveHostTest, PaletteIsLoadedIn16ColourModeWhenAnswered) {
    struct Case {
        ColorMode mode;
        bool answered;
        bool loaded;
    };
    for (const Case c :
         {Case{ColorMode::ansi16, true, true}, Case{ColorMode::ansi16, false, false},
          Case{ColorMode::palette256, true, false}, Case{ColorMode::truecolor, true, false}}) {
        SCOPED_TRACE(int(c.mode) * 2 + int(c.answered));
        host.reset();
        session.reset();
        pty.output();
        session.emplace(pty.slave(), pty.slave());
        host.emplace(*session, c.mode, latch);
        host->start();
        const std::string queries = pty.output();
        EXPECT_EQ(has(queries, "\x1b]4;6;?"), c.mode == ColorMode::ansi16) << queries;
        pty.type(c.answered ? "\x1b]4;6;rgb:0000/cdcd/cdcd\x1b\\\x1b[?62;22c" : "\x1b[?62;22c");
        host->poll(latch);
        EXPECT_EQ(session->vga_palette_set(), c.loaded);
        EXPECT_EQ(has(pty.output(), ";3;rgb:aa/55/00"), c.loaded);
        host->abandon();
        EXPECT_EQ(has(pty.output(), "\x1b]104;"), c.loaded);
    }
}

// With the VGA palette loaded, the closing screen is drawn for the palette
// it is left on: the terminal's own, as it answered for all sixteen colours.
// Light green on green text (xterm: #00FF00 on #00CD00) is drawn in another
// foreground; the same on a terminal that answered only one colour is not.
TEST_F(LiveHostTest, TheClosingScreenIsDrawnForTheTerminalsOwnColours) {
    const char* xterm[16] = {
        "0000/0000/0000", "cdcd/0000/0000", "0000/cdcd/0000", "cdcd/cdcd/0000",
        "0000/0000/eeee", "cdcd/0000/cdcd", "0000/cdcd/cdcd", "e5e5/e5e5/e5e5",
        "7f7f/7f7f/7f7f", "ffff/0000/0000", "0000/ffff/0000", "ffff/ffff/0000",
        "5c5c/5c5c/ffff", "ffff/0000/ffff", "0000/ffff/ffff", "ffff/ffff/ffff"};
    for (const bool all_answered : {true, false}) {
        SCOPED_TRACE(all_answered ? "all sixteen answered" : "one answered");
        host.reset();
        session.reset();
        pty.output();
        session.emplace(pty.slave(), pty.slave());
        host.emplace(*session, ColorMode::ansi16, latch);
        host->start();
        pty.output();
        std::string replies;
        for (int entry = 0; entry < 16; ++entry) {
            if (!all_answered && entry != 6) continue;
            replies += "\x1b]4;" + std::to_string(entry) + ";rgb:" + xterm[entry] + "\x1b\\";
        }
        pty.type(replies + "\x1b[?62;22c");
        host->poll(latch);
        ASSERT_TRUE(session->vga_palette_set());
        pty.output();
        std::memset(display.memory(), 0, screen_size);
        for (int column = 0; column < 80; ++column) {
            display.memory()[column * 2] = 'N';
            display.memory()[column * 2 + 1] = 0x2A;  // light green on green
        }
        display.set_cursor(1, 0, 0);
        host->finish(display);
        const std::string closing = pty.output();
        // SGR 92 (light green) on 42 (green): what the VGA colours would send.
        EXPECT_EQ(has(closing, "92;42m") || has(closing, "42;92m"), !all_answered) << closing;
        EXPECT_TRUE(has(closing, "NNNN")) << closing;
    }
}

TEST_F(LiveHostTest, LateRepliesDoNotReachTheShell) {
    pty.type("\x1b[?62;22c");  // the answer arrives after the show's last read
    host->finish(display);
    EXPECT_FALSE(session->active());
    int left = -1;
    ASSERT_EQ(::ioctl(pty.slave(), FIONREAD, &left), 0);
    EXPECT_EQ(left, 0) << "the reply was left for the shell";
}

TEST_F(LiveHostTest, CtrlCEndsTheShowAsSigint) {
    pty.type("\x03");
    try {
        host->poll(latch);
        ADD_FAILURE() << "Ctrl-C did not end the show";
    } catch (const FrontEndExit& e) {
        EXPECT_EQ(e.code, exit_code_of_signal(SIGINT));
    }
}

TEST_F(LiveHostTest, TerminationSignalsEndTheShow) {
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
        host.reset();
        session.reset();
        session.emplace(pty.slave(), pty.slave());
        host.emplace(*session, ColorMode::truecolor, latch);
        host->start();
        std::raise(signal_number);
        try {
            host->on_retrace_begin(display);
            ADD_FAILURE() << "signal " << signal_number << " did not end the show";
        } catch (const FrontEndExit& e) {
            EXPECT_EQ(e.code, exit_code_of_signal(signal_number));
        }
    }
}

TEST_F(LiveHostTest, HangUpEndsTheShowQuietly) {
    pty.hang_up();
    hung_up = true;
    try {
        host->on_retrace_begin(display);
        ADD_FAILURE() << "a hang-up did not end the show";
    } catch (const FrontEndExit& e) {
        EXPECT_EQ(e.code, exit_code_of_signal(SIGHUP));
    }
    EXPECT_TRUE(session->gone());
}

// The text of PC row `row` as the screen holds it.
std::string row_text(const TextDisplay& display, int row) {
    std::string text;
    for (int column = 0; column < screen_columns; ++column) {
        text += char(display.memory()[row * screen_columns * 2 + column * 2]);
    }
    return text;
}

TEST_F(LiveHostTest, TooSmallPausesDrawingUntilItFitsAgain) {
    // Letters on every Cell, no two neighbours alike.
    for (int i = 0; i < screen_size / 2; ++i) display.memory()[2 * i] = uint8_t('a' + i % 26);
    host->on_retrace_begin(display);
    EXPECT_NE(pty.output(), "") << "the first frame";
    pty.resize(20, 60);
    std::raise(SIGWINCH);
    host->on_retrace_begin(display);
    EXPECT_FALSE(host->drawing());
    EXPECT_TRUE(has(pty.output(), too_small_note));
    display.memory()[0] = 'X';
    host->on_retrace_begin(display);
    EXPECT_EQ(pty.unexpected_output(), "") << "nothing drawn while too small";
    pty.resize(25, 80);
    std::raise(SIGWINCH);
    host->on_retrace_begin(display);
    EXPECT_TRUE(host->drawing());
    const std::string redrawn = pty.output();
    for (int row = 0; row < screen_rows; ++row) {
        EXPECT_TRUE(has(redrawn, row_text(display, row))) << "row " << row << " redrawn";
    }
}

TEST_F(LiveHostTest, FinishLeavesTheClosingScreenOnTheNormalScreen) {
    for (int i = 0; i < 5; ++i) display.memory()[2 * i] = uint8_t("CLOSE"[i]);
    display.set_cursor(23, 0, 0);
    host->on_retrace_begin(display);
    pty.output();
    host->finish(display);
    const std::string out = pty.output();
    const size_t normal = out.find("\x1b[?1049l");
    ASSERT_NE(normal, std::string::npos);
    EXPECT_NE(out.find("CLOSE", normal), std::string::npos)
        << "drawn after leaving the show's screen";
    EXPECT_TRUE(has(out, "\x1b[?25h"));
    EXPECT_FALSE(session->active());
}

}  // namespace
}  // namespace bbsad
