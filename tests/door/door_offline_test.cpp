// The door host on the virtual clock: the real show played through the door
// into a caller's terminal (the test terminal speaking code page 437), over a
// fast link and a slow one, with keys and with a caller who hangs up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <optional>

#include "host/door/door_host.h"
#include "host/offline.h"
#include "presenter/screen_check.h"
#include "presenter/terminal_model.h"
#include "support/memory_door_link.h"

namespace bbsad::test {
namespace {

using Screen = std::array<uint8_t, screen_size>;

// The caller's side of an offline door run: before each retrace it sets what
// the link carries in a frame's time, delivers keys or hangs up as told, and
// after the door host's turn plays the new bytes into the caller's terminal.
// Wherever the door has nothing left to send after its turn, the terminal
// must show text memory as it stands.
class Caller final : public DisplayObserver {
public:
    Caller(DoorHost& host, MemoryDoorLink& link) : host_(host), link_(link) {}

    void on_retrace_begin(const TextDisplay& display) override {
        if (bytes_per_frame) link_.budget = *bytes_per_frame;
        if (const auto key = keys_at.find(retrace); key != keys_at.end()) link_.keys += key->second;
        if (hang_up_at && retrace == *hang_up_at) {
            (hang_up_closes_input ? link_.input_closed : link_.output_gone) = true;
        }
        ++retrace;
        host_.on_retrace_begin(display);
        play();
        // Caught up after its turn, the door has sent all of this retrace's frame.
        if (host_.caught_up()) {
            ++frames_checked;
            if (mismatch.empty()) {
                auto shown =
                    shows_screen(terminal, display.memory(), Viewport{}, 0, CellView::caller);
                if (!shown)
                    mismatch = "retrace " + std::to_string(retrace) + ": " + shown.message();
            }
        }
    }

    void play() {
        terminal.feed(std::string_view(link_.sent).substr(played_));
        played_ = link_.sent.size();
    }

    TerminalModel terminal{25, 80, ModelCharset::cp437};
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
};

// One whole door show offline; `setup` adjusts the caller first.
template <class Setup>
DoorRun run_door(MemoryDoorLink& link, Setup setup) {
    OfflineRun run;
    DoorHost host(link, run.machine().keyboard);
    Caller caller(host, link);
    setup(caller);
    run.machine().display.set_observer(&caller);
    run.machine().keyboard.set_source(&host);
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
    return out;
}

// The closing screen as the caller's terminal must be left: rows 0-22 of the
// final screen, the cursor at the start of row 23 and shown, auto-wrap back on
// and iCE colours off.
void expect_closing(const TerminalModel& terminal, const Screen& screen) {
    for (int row = 0; row < 23; ++row) {
        for (int column = 0; column < 80; ++column) {
            ASSERT_TRUE(shows_cell(terminal, row, column, screen[row * 160 + column * 2],
                                   screen[row * 160 + column * 2 + 1], 0, CellView::caller));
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

TEST(DoorOffline, EveryFrameOfTheShowReachesTheCallersTerminal) {
    MemoryDoorLink link;
    const DoorRun run = run_door(link, [](Caller&) {});
    ASSERT_TRUE(run.result.finished);
    EXPECT_FALSE(run.hung_up);
    EXPECT_EQ(run.merged, 0u);
    EXPECT_EQ(run.checked, run.begun);  // every one
    // The modes are taken before anything is drawn; nothing asks the terminal anything.
    EXPECT_TRUE(link.sent.starts_with(std::string(door_take_modes) + "\x1b[0;40m\x1b[2J"));
    EXPECT_TRUE(link.sent.ends_with(std::string("\x1b[24;1H") + std::string(door_give_modes)));
    for (const char* never : {"\x1b[?1049", "\x1b[?2026", "\x1b[c", "\x1b[?u", "\x1b]"}) {
        EXPECT_EQ(link.sent.find(never), std::string::npos) << never;
    }
    TerminalModel terminal(25, 80, ModelCharset::cp437);
    terminal.feed(link.sent);
    expect_closing(terminal, run.final_screen);
}

// A 28,800 bit/s modem carries about 40 bytes in a frame's time.
TEST(DoorOffline, ASlowLinkGetsMergedFramesAndTheShowKeepsItsTime) {
    MemoryDoorLink fast_link;
    const DoorRun fast = run_door(fast_link, [](Caller&) {});

    MemoryDoorLink slow_link;
    slow_link.refill = 40;
    const DoorRun slow = run_door(slow_link, [](Caller& c) { c.bytes_per_frame = 40; });
    ASSERT_TRUE(slow.result.finished);
    EXPECT_EQ(slow.retraces, fast.retraces);
    EXPECT_EQ(slow.result.virtual_ns, fast.result.virtual_ns);
    EXPECT_GT(slow.merged, 0u);
    EXPECT_GT(slow.checked, 0u);
    EXPECT_LT(slow.bytes, fast.bytes);
    TerminalModel terminal(25, 80, ModelCharset::cp437);
    terminal.feed(slow_link.sent);
    expect_closing(terminal, slow.final_screen);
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
        {"an arrow key", "\x1b[A", false},
        {"another letter", "x", false},
        {"Ctrl-C", "\x03", false},
        {"Ctrl-Z", "\x1a", false},
    };
    constexpr uint64_t key_retrace = 300;  // about 4.3 s into the show
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDoorLink link;
        const DoorRun run =
            run_door(link, [&](Caller& caller) { caller.keys_at[key_retrace] = c.keys; });
        ASSERT_TRUE(run.result.finished);
        if (c.ends) {
            EXPECT_LT(run.retraces, key_retrace + 60);
            TerminalModel terminal(25, 80, ModelCharset::cp437);
            terminal.feed(link.sent);
            expect_closing(terminal, run.final_screen);
        } else {
            EXPECT_GT(run.retraces, 4000u);
        }
    }
}

// Mid-show, in a stretch where a bubble is held and nothing is drawn: the door
// notices the hang-up at the same retrace all the same.
TEST(DoorOffline, ACallerWhoHangsUpEndsTheShowAtOnceWithNothingMoreSent) {
    for (const bool input_closes : {true, false}) {
        SCOPED_TRACE(input_closes ? "input closed" : "output gone");
        constexpr uint64_t hang_up_retrace = 2000;
        MemoryDoorLink link;
        const DoorRun run = run_door(link, [&](Caller& caller) {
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
