// The window's loop driven event by event, with the real show on the virtual
// clock on the show's thread and a stand-in for the window: what it draws
// during the show and after it (the closing screen's cursor), where keys go,
// and how the window's end and the show's end give the exit code.
#include "host/window/window_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/audio/audio_output.h"
#include "host/clocks.h"
#include "host/live_run.h"
#include "host/posix/signals.h"
#include "host/vga/text_frame.h"
#include "platform/machine.h"
#include "show/program_load.h"

namespace bbsad {
namespace {

// What the loop asked the window to do.
class ScreenLog final : public WindowScreen {
public:
    struct Shown {
        std::vector<uint8_t> text;
        vga::Cursor cursor;
        uint64_t frame;
    };
    void show(const vga::TextFrame& frame) override {
        shown.push_back({std::vector<uint8_t>(frame.text, frame.text + screen_size), frame.cursor,
                         frame.frame});
    }
    void refit() override { ++refits; }
    void toggle_fullscreen() override { ++toggles; }

    std::vector<Shown> shown;
    int refits = 0;
    int toggles = 0;
};

class Silent final : public AudioOutput {
public:
    void start() override {}
    void stop() override {}
};

SDL_Event key(SDL_Scancode code, bool pressed, bool repeat = false) {
    SDL_Event event{};
    event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = code;
    return event;
}

SDL_Event window_event(SDL_WindowEventID id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = uint8_t(id);
    return event;
}

// The whole show on the virtual clock, played through the live runner on
// the loop's show thread; it starts once `go` is set (at once by default).
class WindowLoopTest : public testing::Test {
protected:
    WindowLoopTest() { load_program_image(); }

    void start(bool wait_for_go = false) {
        std::shared_future<void> go = go_.get_future().share();
        if (!wait_for_go) go_.set_value();
        loop_.emplace(screen, host, machine, [this, go] {
            go.wait();
            return play_live_show(machine, host, audio);
        });
    }
    void go() { go_.set_value(); }
    WindowLoop& loop() { return *loop_; }

    // Checks until the loop has seen the show's end.
    void await_show_over() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!loop().show_over() && std::chrono::steady_clock::now() < deadline) {
            loop().check();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(loop().show_over()) << "the show did not end";
    }

    VirtualClock clock;
    Machine machine{clock};
    InstalledMachine installed{machine};
    Silent audio;
    WindowHost host;
    ScreenLog screen;

private:
    std::promise<void> go_;
    std::optional<WindowLoop> loop_;
};

TEST_F(WindowLoopTest, TheClosingScreenShowsItsCursorAndAKeyPressClosesWithTheShowsCode) {
    start();
    await_show_over();
    ASSERT_FALSE(loop().exit_code()) << "the window closed with the show";

    loop().refresh();
    ASSERT_FALSE(screen.shown.empty());
    const ScreenLog::Shown& closing = screen.shown.back();
    EXPECT_TRUE(closing.cursor.visible) << "the closing screen's cursor is hidden";
    EXPECT_EQ(closing.cursor.row, machine.display.cursor_row());
    EXPECT_EQ(closing.cursor.column, machine.display.cursor_column());
    EXPECT_GT(closing.cursor.row, 0) << "the show left its cursor below the closing screen";
    EXPECT_EQ(std::memcmp(closing.text.data(), machine.display.memory(), screen_size), 0);
    EXPECT_EQ(closing.frame, frame_on_display(clock.now_ns()));

    // Esc's auto-repeat from the show, a release, and the fullscreen switch
    // are not the key that closes the window.
    for (const SDL_Event& event : {key(SDL_SCANCODE_ESCAPE, true, /*repeat=*/true),
                                   key(SDL_SCANCODE_ESCAPE, false), key(SDL_SCANCODE_F11, true)}) {
        loop().handle(event);
        loop().check();
        EXPECT_FALSE(loop().exit_code()) << "event " << event.type;
    }
    EXPECT_EQ(screen.toggles, 1);
    loop().handle(key(SDL_SCANCODE_A, true));
    ASSERT_TRUE(loop().exit_code());
    EXPECT_EQ(*loop().exit_code(), 0);  // the show's own exit code at its end
    EXPECT_EQ(loop().finish(), 0);
}

TEST_F(WindowLoopTest, DuringTheShowKeysGoToTheKeyboardAndFramesHaveNoCursor) {
    start(/*wait_for_go=*/true);
    // A frame as the show's thread leaves it at a retrace.
    machine.display.set_cursor(7, 9, 0);
    host.on_retrace_begin(machine.display);
    loop().refresh();
    ASSERT_EQ(screen.shown.size(), 1u);
    EXPECT_FALSE(screen.shown[0].cursor.visible);
    loop().refresh();  // no newer frame: the same one again
    ASSERT_EQ(screen.shown.size(), 2u);
    EXPECT_EQ(screen.shown[1].frame, screen.shown[0].frame);

    const struct {
        SDL_Event event;
        uint8_t latch;
        int toggles;
    } steps[] = {
        {key(SDL_SCANCODE_ESCAPE, true), 0x01, 0},
        {key(SDL_SCANCODE_ESCAPE, false), 0x81, 0},
        {key(SDL_SCANCODE_F11, true), 0x81, 1},  // the window's, not the show's
        {key(SDL_SCANCODE_SPACE, true), 0x39, 1},
    };
    for (const auto& step : steps) {
        loop().handle(step.event);
        loop().check();
        EXPECT_EQ(machine.keyboard.read(), step.latch);
        EXPECT_EQ(screen.toggles, step.toggles);
        EXPECT_FALSE(loop().exit_code());
    }
    loop().handle(window_event(SDL_WINDOWEVENT_EXPOSED));
    EXPECT_EQ(screen.refits, 1);

    // Closed mid-show: the show ends at its next retrace with code 0.
    loop().handle(window_event(SDL_WINDOWEVENT_CLOSE));
    ASSERT_TRUE(loop().exit_code());
    go();
    EXPECT_EQ(loop().finish(), 0);
    EXPECT_LT(machine.display.retraces_ended(), 2u) << "the show played on after the close";
}

TEST_F(WindowLoopTest, ATerminationSignalClosesWithItsCode) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        ASSERT_EXIT(
            {
                SignalWatch signals;
                start();
                std::raise(signal_number);
                loop().check();
                std::exit(loop().exit_code().value_or(-1));
            },
            testing::ExitedWithCode(exit_code_of_signal(signal_number)), "");
    }
}

TEST(WindowLoop, WhatTheShowsThreadThrowsReachesTheLoop) {
    ScreenLog screen;
    WindowHost host;
    VirtualClock clock;
    Machine machine(clock);
    WindowLoop loop(screen, host, machine, []() -> int { throw std::runtime_error("no block"); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool thrown = false;
    while (!thrown && std::chrono::steady_clock::now() < deadline) {
        try {
            loop.check();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "no block");
            thrown = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(thrown);
}

}  // namespace
}  // namespace bbsad
