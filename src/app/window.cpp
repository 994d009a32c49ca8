// --window: the live show in an SDL window, with the same machine, audio and
// exit codes as in the terminal. The show runs on its own thread; this one
// owns the window: it feeds SDL's key presses and releases into the keyboard
// latch and presents the latest finished frame at each refresh of the real
// display. After the show's end the closing screen stays, its cursor
// blinking, until a key or the close button.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "app/modes.h"
#include "host/audio/audio_output.h"
#include "host/clocks.h"
#include "host/program_load.h"
#include "host/quiet_stderr.h"
#include "host/terminal/signals.h"
#include "host/vga/text_frame.h"
#include "host/window/key_map.h"
#include "host/window/vga_window.h"
#include "host/window/window_host.h"
#include "platform/machine.h"
#include "show/show.h"

namespace bbsad {

namespace {

// SDL's video on a real display, and nothing of SDL's own signal handling:
// SIGINT, SIGTERM and SIGHUP end the show with the terminal's exit codes.
class SdlVideo {
public:
    SdlVideo() {
        QuietStderr quiet;
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // A window on the user's display, or none: never SDL's fallbacks to
        // the console's framebuffer or to drivers that show nothing.
        if (std::getenv("SDL_VIDEODRIVER") == nullptr)
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
        ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!ok_) reason_ = SDL_GetError();
    }
    // The last of SDL to go (the sound device closes first): SDL_Quit also
    // ends what video started below it, such as its D-Bus connection.
    ~SdlVideo() { SDL_Quit(); }
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
    bool ok() const { return ok_; }
    const std::string& reason() const { return reason_; }

private:
    bool ok_ = false;
    std::string reason_;
};

// The display the environment names (X11's first), or empty.
std::string display_named() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* name = std::getenv(variable);
        if (name != nullptr && *name != '\0') return name;
    }
    return {};
}

// The refresh period of the window's display, for pacing where there is no vsync.
uint64_t refresh_ms(SDL_Window* window) {
    SDL_DisplayMode mode{};
    const int display = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
        return uint64_t(std::max(1, 1000 / mode.refresh_rate));
    return 16;
}

}  // namespace

int run_window(const Options& options) {
    const std::string display = display_named();
    if (display.empty()) {
        std::fprintf(stderr,
                     "bbsad: --window needs a display (DISPLAY or WAYLAND_DISPLAY is not set)\n");
        return 2;
    }
    // From here on SIGINT, SIGTERM and SIGHUP end bbsad with their codes,
    // also while SDL and the window start.
    SignalWatch signals;
    SdlVideo video;
    if (!video.ok()) {
        std::fprintf(stderr, "bbsad: --window cannot open the display %s (%s)\n", display.c_str(),
                     video.reason().c_str());
        return 2;
    }
    std::unique_ptr<VgaWindow> window;
    try {
        QuietStderr quiet;
        window = std::make_unique<VgaWindow>();
    } catch (const WindowUnavailable& unavailable) {
        std::fprintf(stderr, "bbsad: cannot open a window: %s\n", unavailable.what());
        return 2;
    }

    load_program_image();
    LiveClock clock;
    Machine machine(clock);
    InstalledMachine installed(machine);

    std::unique_ptr<AudioOutput> audio = open_live_audio(machine, clock, options.no_sound);

    WindowHost host;
    machine.display.set_observer(&host);
    machine.keyboard.set_source(&host);

    // The show's thread: its exit code, or -1 while it runs.
    std::atomic<int> show_code{-1};
    std::exception_ptr show_failure;
    audio->start();
    std::thread show([&] {
        int code = 0;
        try {
            show_main();
        } catch (const ExitToSystem& exit) {
            code = exit.code;
        } catch (const WindowExit& exit) {
            code = exit.code;
        } catch (...) {
            show_failure = std::current_exception();
            code = 1;
        }
        // The window's loop sees it at its next refresh tick. (No SDL event:
        // one pushed from this thread makes SDL's X11 code wake the window's
        // thread with a message to the window, which may be going already.)
        show_code.store(code);
    });
    // Whatever way this function is left, the show's thread has ended first.
    struct JoinShow {
        std::thread& thread;
        WindowHost& host;
        ~JoinShow() {
            if (!thread.joinable()) return;
            host.request_exit(1);
            thread.join();
        }
    } join_show{show, host};

    // One tick per refresh of the real display; a late tick is not made up.
    const uint64_t period_ms = refresh_ms(window->sdl_window());
    uint64_t next_tick = SDL_GetTicks64() + period_ms;
    WindowHost::Frame frame;
    bool have_frame = false;
    bool show_over = false;
    int exit_code = -1;  // set when the window is to close
    while (exit_code < 0) {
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
            switch (event.type) {
                case SDL_QUIT:
                    exit_code = 0;
                    break;
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_CLOSE) exit_code = 0;
                    if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                        event.window.event == SDL_WINDOWEVENT_EXPOSED)
                        window->refit();
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    if (show_over && !is_fullscreen_toggle(event.key)) {
                        // A key still held from the show (Esc's auto-repeat) is not a new press.
                        if (event.type == SDL_KEYDOWN && event.key.repeat == 0)
                            exit_code = show_code.load();
                    } else if (deliver_key(event.key, machine.keyboard) && event.key.repeat == 0) {
                        window->toggle_fullscreen();
                    }
                    break;
                default:
                    break;
            }
            got = SDL_PollEvent(&event) != 0;
        }
        if (const int signal = SignalWatch::termination(); signal != 0) exit_code = 128 + signal;
        if (SignalWatch::take_suspend()) SignalWatch::stop_process();

        if (!show_over && show_code.load() >= 0) {
            show_over = true;
            show.join();
            if (show_failure) std::rethrow_exception(show_failure);
            audio->stop();
        }
        if (exit_code >= 0) break;
        if (SDL_GetTicks64() < next_tick) continue;  // an event came before the refresh
        next_tick = std::max(next_tick + period_ms, SDL_GetTicks64());
        if (show_over) {
            // The show has left the display alone: the closing screen, cursor blinking.
            window->show(text_frame(machine.display, frame_at_ns(clock.now_ns()), true));
        } else {
            have_frame = host.take_latest(frame) || have_frame;
            if (have_frame)
                window->show({frame.text.data(),
                              {false, frame.cursor_row, frame.cursor_column},
                              frame.frame});
        }
    }
    if (!show_over) {
        // Closed mid-show: it ends at its next retrace, within a frame.
        host.request_exit(exit_code);
        show.join();
        audio->stop();
        if (show_failure) std::rethrow_exception(show_failure);
    }
    machine.display.set_observer(nullptr);
    machine.keyboard.set_source(nullptr);
    print_live_stats(machine, clock, *audio);
    if (std::getenv("BBSAD_AUDIO_STATS") != nullptr) {
        std::fprintf(
            stderr, "bbsad: window: first frame %.1f ms after SDL started, %llu presents (%s)\n",
            window->first_present_ms(), static_cast<unsigned long long>(window->presents()),
            window->renderer_name().c_str());
    }
    return exit_code;
}

}  // namespace bbsad
