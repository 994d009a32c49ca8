// The window loop, and SDL's event polling and pacing around it.
#include "host/window/window_loop.h"

#include <algorithm>
#include <utility>

#include "host/audio/audio_output.h"
#include "host/front_end.h"
#include "host/live_run.h"
#include "host/posix/signals.h"
#include "host/vga/text_frame.h"
#include "host/window/key_map.h"
#include "host/window/x11_window_watch.h"

namespace bbsad {

WindowLoop::WindowLoop(WindowScreen& screen, WindowHost& host, Machine& machine,
                       std::function<int()> play)
    : screen_(screen), host_(host), machine_(machine) {
    show_ = std::thread([this, play = std::move(play)] {
        int code = 0;
        try {
            code = play();
        } catch (...) {
            show_failure_ = std::current_exception();
            code = 1;
        }
        // The loop sees it at its next check. (No SDL event: one pushed from
        // this thread makes SDL's X11 code wake the window's thread with a
        // message to the window, which may be going already.)
        show_code_.store(code);
    });
}

WindowLoop::~WindowLoop() {
    if (!show_.joinable()) return;
    host_.request_exit(1);
    show_.join();
}

void WindowLoop::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            exit_code_ = 0;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) close();
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                event.window.event == SDL_WINDOWEVENT_EXPOSED)
                screen_.refit();
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (show_over_ && !is_fullscreen_toggle(event.key)) {
                // A key still held from the show (Esc's auto-repeat) is not a new press.
                if (event.type == SDL_KEYDOWN && event.key.repeat == 0)
                    exit_code_ = show_code_.load();
            } else if (deliver_key(event.key, machine_.keyboard) && event.key.repeat == 0) {
                screen_.toggle_fullscreen();
            }
            break;
        default:
            break;
    }
}

void WindowLoop::close() {
    if (!exit_code_) exit_code_ = 0;
}

void WindowLoop::check() {
    if (const int signal = SignalWatch::termination(); signal != 0)
        exit_code_ = exit_code_of_signal(signal);
    if (SignalWatch::take_suspend()) SignalWatch::stop_process();
    if (!show_over_ && show_code_.load() >= 0) {
        show_over_ = true;
        join_show();
    }
}

void WindowLoop::refresh() {
    if (show_over_) {
        // The show has left the display alone: the closing screen, cursor blinking.
        const TextDisplay& display = machine_.display;
        screen_.show(text_frame(display, frame_on_display(display.clock().now_ns()), true));
        return;
    }
    have_frame_ = host_.take_latest(frame_) || have_frame_;
    if (have_frame_)
        screen_.show(
            {frame_.text.data(), {false, frame_.cursor_row, frame_.cursor_column}, frame_.frame});
}

int WindowLoop::finish() {
    const int code = exit_code_.value_or(1);
    if (!show_over_) {
        // Closed mid-show: it ends at its next retrace, within a frame.
        host_.request_exit(code);
        show_over_ = true;
        join_show();
    }
    return code;
}

void WindowLoop::join_show() {
    show_.join();
    if (show_failure_) std::rethrow_exception(std::exchange(show_failure_, nullptr));
}

namespace {

// The refresh period of the window's display, for pacing where there is no vsync.
uint64_t refresh_ms(SDL_Window* window) {
    SDL_DisplayMode mode{};
    const int display = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
        return uint64_t(std::max(1, 1000 / mode.refresh_rate));
    return 16;
}

}  // namespace

int play_show_in_window(VgaWindow& window, Machine& machine, AudioOutput& audio) {
    WindowHost host;
    const X11WindowWatch watch(window.sdl_window());  // a window destroyed from outside is closed
    WindowLoop loop(window, host, machine, [&] { return play_live_show(machine, host, audio); });

    // One tick per refresh of the real display; a late tick is not made up.
    const uint64_t period_ms = refresh_ms(window.sdl_window());
    uint64_t next_tick = SDL_GetTicks64() + period_ms;
    while (!loop.exit_code()) {
        // Events are polled, and between ticks the loop sleeps. (SDL's wait
        // would have an event's arrival wake it with a message sent to the
        // window over a second connection, which can reach the server after
        // the window is gone, and Xlib then ends the process.)
        SDL_Event event;
        bool got = SDL_PollEvent(&event) != 0;
        if (const uint64_t now = SDL_GetTicks64(); !got && now < next_tick) {
            SDL_Delay(Uint32(next_tick - now));
            got = SDL_PollEvent(&event) != 0;
        }
        while (got) {
            loop.handle(event);
            got = SDL_PollEvent(&event) != 0;
        }
        if (X11WindowWatch::window_gone()) loop.close();
        loop.check();
        if (loop.exit_code()) break;
        if (SDL_GetTicks64() < next_tick) continue;  // an event came before the refresh
        next_tick = std::max(next_tick + period_ms, SDL_GetTicks64());
        loop.refresh();
    }
    return loop.finish();
}

}  // namespace bbsad
