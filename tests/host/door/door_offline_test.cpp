// The door host on the virtual clock: the real show played through the door
// into a caller's terminal (the test terminal speaking code page 437, with
// the control range drawn as CTerm draws it or as controls, as PuTTY and
// xterm.js take it), over a fast link, a slow one and one paced to a baud
// rate, with keys and with a caller who hangs up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "host/door/door_host.h"
#include "host/door/line_pacer.h"
#include "host/offline.h"
#include "support/memory_door_link.h"
#include "support/screen_check.h"
#include "support/terminal_model.h"

namespace bbsad::test {
namespace {

using Screen = std::array<uint8_t, screen_size>;

// The caller's side of an offline door run: before each retrace it sets what
// the link carries in a frame's time, delivers keys or hangs up as told, and
// after the door host's turn plays the new bytes into the caller's terminal.
// Wherever the door has nothing left to send after its turn, the terminal
// must show text memory as it stands.
class Caller final : public OfflineRun::Observer {
public:
    Caller(DoorHost& host, MemoryDoorLink& link) : host_(host), link_(link) {}

    // The caller's terminal: by default one for which the control range is
    // controls (PuTTY, xterm.js), as the door takes a terminal that does not say.
    void use_terminal(ModelCharset charset, CellView cell_view, int rows = 25) {
        terminal = TerminalModel(rows, 80, charset);
        view = cell_view;
    }

    void on_retrace_begin(const TextDisplay& display) override {
        if (bytes_per_frame) link_.budget = *bytes_per_frame;
        if (const auto key = keys_at.find(retrace); key != keys_at.end()) link_.keys += key->second;
        if (hang_up_at && retrace == *hang_up_at) {
            (hang_up_closes_input ? link_.input_closed : link_.output_gone) = true;
        }
        ++retrace;
        host_.on_retrace_begin(display);
        sent_at.emplace_back(display.clock().now_ns(), link_.sent.size());
        play();
        // Caught up after its turn, the door has sent all of this retrace's frame.
        if (host_.caught_up()) {
            ++frames_checked;
            if (mismatch.empty()) {
                auto shown =
                    shows_screen(terminal, display.memory(), host_.presenter().viewport(), 0, view);
                if (!shown)
                    mismatch = "retrace " + std::to_string(retrace) + ": " + shown.message();
            }
        }
    }

    void play() {
        terminal.feed(std::string_view(link_.sent).substr(played_));
        played_ = link_.sent.size();
    }

    TerminalModel terminal{25, 80, ModelCharset::cp437_controls};
    CellView view = CellView::ansi_caller;
    std::vector<std::pair<int64_t, size_t>> sent_at;
    std::optional<size_t> bytes_per_frame;
    std::map<uint64_t, std::string> keys_at;  // keys typed before the given retrace
    std::optional<uint64_t> hang_up_at;
    bool hang_up_closes_input = true;  // else the output goes
    uint64_t retrace = 0;
    uint64_t frames_checked = 0;
    std::string mismatch;  // the first frame the terminal did not show

private:
    DoorHost& host_;
    MemoryDoorLink& link_;
    size_t played_ = 0;
};

struct DoorRun {
    OfflineResult result;
    bool hung_up = false;
    uint64_t retraces = 0;
    uint64_t merged = 0;
    uint64_t begun = 0;    // retraces whose beginning the door saw
    uint64_t checked = 0;  // retraces at which the terminal was held to text memory
    size_t bytes = 0;
    Screen final_screen{};
    TerminalModel terminal{25, 80};  // the caller's, after everything sent
    CellView view = CellView::ansi_caller;
    std::vector<std::pair<int64_t, size_t>> sent_at;  // bytes sent by each retrace's instant
};

// One whole door show offline; `setup(caller, host)` adjusts both first. With
// `baud` the link is paced on the run's virtual clock, as --door-baud paces it.
template <class Setup>
DoorRun run_door(MemoryDoorLink& link, Setup setup, std::optional<int> baud = std::nullopt) {
    OfflineRun run;
    std::optional<PacedDoorLink> paced;
    if (baud) paced.emplace(link, *baud, run.clock());
    DoorHost host(paced ? static_cast<DoorLink&>(*paced) : link, run.machine().keyboard);
    Caller caller(host, link);
    setup(caller, host);
    run.add_observer(&caller);
    run.set_keys(&host);
    host.start();
    DoorRun out;
    out.result = run.run();
    if (out.result.finished) host.finish(run.machine().display);
    out.hung_up = host.hung_up();
    caller.play();
    out.retraces = run.machine().display.retraces_ended();
    out.merged = host.frames_merged();
    out.checked = caller.frames_checked;
    out.begun = caller.retrace;
    out.bytes = link.sent.size();
    EXPECT_EQ(out.bytes, host.bytes_sent());
    std::memcpy(out.final_screen.data(), run.machine().display.memory(), screen_size);
    EXPECT_THAT(caller.terminal.errors(), ::testing::IsEmpty());
    EXPECT_FALSE(caller.terminal.mid_sequence());
    EXPECT_EQ(caller.mismatch, "");
    out.terminal = caller.terminal;
    out.view = caller.view;
    out.sent_at = caller.sent_at;
    return out;
}

void no_setup(Caller&, DoorHost&) {}

// The closing screen as the caller's terminal must be left: rows 0-22 of the
// final screen from the top (on 24 rows too), the cursor at the start of row
// 23 and shown, auto-wrap back on, iCE colours off, nothing scrolled.
void expect_closing(const DoorRun& run) {
    const TerminalModel& terminal = run.terminal;
    const Screen& screen = run.final_screen;
    for (int row = 0; row < 23; ++row) {
        for (int column = 0; column < 80; ++column) {
            ASSERT_TRUE(shows_cell(terminal, row, column, screen[row * 160 + column * 2],
                                   screen[row * 160 + column * 2 + 1], 0, run.view));
        }
    }
    EXPECT_EQ(terminal.cursor_row(), 23);
    EXPECT_EQ(terminal.cursor_column(), 0);
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_TRUE(terminal.auto_wrap());
    EXPECT_FALSE(terminal.ice_colors());
    EXPECT_EQ(terminal.pen().foreground, TerminalModel::default_foreground);
    EXPECT_EQ(terminal.scrolled(), 0);
}

// Where the closing screen holds glyph `code`, or (-1, -1).
std::pair<int, int> find_glyph(const Screen& screen, uint8_t code) {
    for (int row = 0; row < 23; ++row) {
        for (int column = 0; column < 80; ++column) {
            if (screen[row * 160 + column * 2] == code) return {row, column};
        }
    }
    return {-1, -1};
}

// Every frame of the show as the caller's terminal draws it, the heart of the
// closing screen (row 22, column 73, counted from 1) and of the last bubble included: to an
// ANSI terminal (PuTTY, xterm.js: the control range is controls) as a
// printable look-alike in its colours and column, to CTerm as itself.
TEST(DoorOffline, EveryFrameOfTheShowReachesTheCallersTerminal) {
    struct Case {
        const char* name;
        CallerTerminal terminal;
        ModelCharset model;
        CellView view;
        std::string starts;  // what goes out before the first frame
        char32_t heart;      // what the terminal shows for the heart
    };
    CallerTerminal cterm;
    cterm.cterm = true;
    cterm.kind_answered = true;
    const Case cases[] = {
        {"ANSI terminal (PuTTY, xterm.js)", CallerTerminal{}, ModelCharset::cp437_controls,
         CellView::ansi_caller, std::string(door_take_modes), U'*'},
        {"CTerm (SyncTERM)", cterm, ModelCharset::cp437, CellView::cterm_caller,
         std::string(cterm_font_437) + std::string(door_take_modes), U'♥'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDoorLink link;
        const DoorRun run = run_door(link, [&](Caller& caller, DoorHost& host) {
            host.set_terminal(c.terminal);
            caller.use_terminal(c.model, c.view);
        });
        ASSERT_TRUE(run.result.finished);
        EXPECT_FALSE(run.hung_up);
        EXPECT_EQ(run.merged, 0u);
        EXPECT_EQ(run.checked, run.begun);  // every one
        EXPECT_TRUE(link.sent.starts_with(c.starts + "\x1b[0;40m\x1b[2J"));
        EXPECT_TRUE(link.sent.ends_with(std::string("\x1b[24;1H") + std::string(door_give_modes)));
        for (const char* never : {"\x1b[?1049", "\x1b[?2026", "\x1b[c", "\x1b[?u", "\x1b]"}) {
            EXPECT_EQ(link.sent.find(never), std::string::npos) << never;
        }
        expect_closing(run);
        const auto [row, column] = find_glyph(run.final_screen, 0x03);
        ASSERT_EQ(row, 21);
        ASSERT_EQ(column, 72);
        const ModelCell& heart = run.terminal.at(row, column);
        EXPECT_EQ(heart.glyph, c.heart);
        EXPECT_EQ(heart.foreground, vga_palette[0x0A]);  // light green on green
        EXPECT_EQ(heart.background, vga_palette[0x02]);
    }
}

// The control range never reaches a terminal that has not said it draws it:
// no byte below 20h but the sequences' ESC, CR, LF and BS, and no 7Fh.
TEST(DoorOffline, NoControlRangeByteReachesAnAnsiTerminal) {
    MemoryDoorLink link;
    const DoorRun run = run_door(link, no_setup);
    ASSERT_TRUE(run.result.finished);
    for (const char c : link.sent) {
        const auto b = uint8_t(c);
        if (b < 0x20 || b == 0x7F) {
            ASSERT_TRUE(b == 0x1B || b == '\r' || b == '\n' || b == '\b') << int(b);
        }
    }
}

// A 28,800 bit/s modem carries about 40 bytes in a frame's time.
TEST(DoorOffline, ASlowLinkGetsMergedFramesAndTheShowKeepsItsTime) {
    MemoryDoorLink fast_link;
    const DoorRun fast = run_door(fast_link, no_setup);

    MemoryDoorLink slow_link;
    slow_link.refill = 40;
    const DoorRun slow = run_door(slow_link, [](Caller& c, DoorHost&) { c.bytes_per_frame = 40; });
    ASSERT_TRUE(slow.result.finished);
    EXPECT_EQ(slow.retraces, fast.retraces);
    EXPECT_EQ(slow.result.virtual_ns, fast.result.virtual_ns);
    EXPECT_GT(slow.merged, 0u);
    EXPECT_GT(slow.checked, 0u);
    EXPECT_LT(slow.bytes, fast.bytes);
    expect_closing(slow);
}

// --door-baud on the virtual clock: the byte stream is the same on every run
// for a baud rate, never ahead of the line (ten bits a byte, plus the line's
// small buffer), slower rates send less, and the show keeps its time.
TEST(DoorOffline, ABaudRatePacesTheDoorToTheLineAndTheStreamIsTheSameEachRun) {
    MemoryDoorLink unlimited_link;
    const DoorRun unlimited = run_door(unlimited_link, no_setup);
    size_t faster_bytes = unlimited.bytes;
    for (const int baud : {33'600, 14'400, 2'400}) {
        SCOPED_TRACE(baud);
        MemoryDoorLink link;
        const DoorRun paced = run_door(link, no_setup, baud);
        ASSERT_TRUE(paced.result.finished);
        EXPECT_EQ(paced.result.virtual_ns, unlimited.result.virtual_ns);
        EXPECT_EQ(paced.retraces, unlimited.retraces);
        EXPECT_GT(paced.merged, 0u);
        EXPECT_LT(paced.bytes, faster_bytes);
        faster_bytes = paced.bytes;
        expect_closing(paced);
        // Never ahead of the line: by instant t at most t x baud / 10 bytes,
        // and what the line's buffer takes ahead.
        const double buffer_bytes =
            std::max(1.0, double(LinePacer::buffer_ns) * baud / 10 / 1e9) + 1;
        ASSERT_EQ(paced.sent_at.size(), paced.begun);
        for (const auto& [ns, sent] : paced.sent_at) {
            ASSERT_LE(double(sent), double(ns) * baud / 10 / 1e9 + buffer_bytes) << "at " << ns;
        }
        // And the same bytes again.
        MemoryDoorLink again;
        run_door(again, no_setup, baud);
        EXPECT_TRUE(again.sent == link.sent);
    }
}

TEST(DoorOffline, EscAndQEndTheShowAndOtherKeysDoNot) {
    struct Case {
        const char* name;
        std::string keys;
        bool ends;
    };
    const Case cases[] = {
        {"q", "q", true},
        {"Q", "Q", true},
        {"a lone Esc", "\x1b", true},
        // A caller in line mode (telnet, nc) sends the line in one read.
        {"q and CR LF", "q\r\n", true},
        {"q and LF", "q\n", true},
        {"Q and CR", "Q\r", true},
        {"Esc and LF", "\x1b\n", true},
        {"Esc and CR LF", "\x1b\r\n", true},
        {"q after other keys", "xyzq\r\n", true},
        {"Esc Esc", "\x1b\x1b", true},
        {"an arrow key", "\x1b[A", false},
        {"an arrow key in a line", "\x1b[A\r\n", false},
        {"an application-mode arrow", "\x1bOA", false},
        {"another letter", "x", false},
        {"another letter in a line", "x\r\n", false},
        {"Ctrl-C", "\x03", false},
        {"Ctrl-Z", "\x1a", false},
    };
    constexpr uint64_t key_retrace = 300;  // about 4.3 s into the show
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDoorLink link;
        const DoorRun run = run_door(
            link, [&](Caller& caller, DoorHost&) { caller.keys_at[key_retrace] = c.keys; });
        ASSERT_TRUE(run.result.finished);
        if (c.ends) {
            EXPECT_LT(run.retraces, key_retrace + 60);
            expect_closing(run);
        } else {
            EXPECT_GT(run.retraces, 4000u);
        }
    }
}

// A 24-row terminal (SyncTERM with its status line, most telnet clients)
// gets the show without the band's top row and never a line that scrolls;
// the closing screen is drawn from its top at the end.
TEST(DoorOffline, A24RowTerminalGetsThe24RowLayout) {
    CallerTerminal rows24;
    rows24.rows = 24;
    rows24.size_answered = true;
    MemoryDoorLink link;
    const DoorRun run = run_door(link, [&](Caller& caller, DoorHost& host) {
        host.set_terminal(rows24);
        caller.use_terminal(ModelCharset::cp437_controls, CellView::ansi_caller, 24);
    });
    ASSERT_TRUE(run.result.finished);
    EXPECT_EQ(run.checked, run.begun);
    EXPECT_EQ(link.sent.find("\x1b[25"), std::string::npos);  // no row 25 anywhere
    expect_closing(run);
}

// Mid-show, in a stretch where a bubble is held and nothing is drawn: the door
// notices the hang-up at the same retrace all the same.
TEST(DoorOffline, ACallerWhoHangsUpEndsTheShowAtOnceWithNothingMoreSent) {
    for (const bool input_closes : {true, false}) {
        SCOPED_TRACE(input_closes ? "input closed" : "output gone");
        constexpr uint64_t hang_up_retrace = 2000;
        MemoryDoorLink link;
        const DoorRun run = run_door(link, [&](Caller& caller, DoorHost&) {
            caller.hang_up_at = hang_up_retrace;
            caller.hang_up_closes_input = input_closes;
        });
        EXPECT_TRUE(run.hung_up);
        EXPECT_FALSE(run.result.finished);
        EXPECT_EQ(run.retraces, hang_up_retrace);
        EXPECT_EQ(link.sent.find(door_give_modes), std::string::npos);
    }
}

}  // namespace
}  // namespace bbsad::test
