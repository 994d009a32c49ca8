// --window: the live show in an SDL window, with the same machine, audio and
// exit codes as in the terminal: the display checked, SDL's video and the
// window opened, then the show in the window (host/window/window_loop.h).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/exit_codes.h"
#include "app/modes.h"
#include "host/audio/audio_output.h"
#include "host/clocks.h"
#include "host/posix/quiet_stderr.h"
#include "host/posix/signals.h"
#include "host/run_stats.h"
#include "host/window/vga_window.h"
#include "host/window/window_loop.h"
#include "platform/machine.h"
#include "show/program_load.h"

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

}  // namespace

int run_window(const Options& options) {
    const std::string display = display_named();
    if (display.empty()) {
        return report(Error{"--window needs a display (DISPLAY or WAYLAND_DISPLAY is not set)",
                            Error::Kind::usage});
    }
    // From here on SIGINT, SIGTERM and SIGHUP end bbsad with their codes,
    // also while SDL and the window start.
    SignalWatch signals;
    SdlVideo video;
    if (!video.ok()) {
        return report(
            Error{"--window cannot open the display " + display + " (" + video.reason() + ")",
                  Error::Kind::usage});
    }
    std::unique_ptr<VgaWindow> window;
    try {
        QuietStderr quiet;
        window = std::make_unique<VgaWindow>();
    } catch (const WindowUnavailable& unavailable) {
        return report(
            Error{std::string("cannot open a window: ") + unavailable.what(), Error::Kind::usage});
    }

    load_program_image();
    LiveClock clock;
    Machine machine(clock);
    InstalledMachine installed(machine);

    std::unique_ptr<AudioOutput> audio = open_live_audio(machine, clock, options.no_sound);

    const int exit_code = play_show_in_window(*window, machine, *audio);
    char window_figures[160];
    std::snprintf(window_figures, sizeof window_figures,
                  "first frame %.1f ms after SDL started, %llu presents (%s)",
                  window->first_present_ms(), static_cast<unsigned long long>(window->presents()),
                  window->renderer_name().c_str());
    print_run_stats(machine.display.retraces_ended(), clock.now_ns(),
                    {audio_stats(*audio), {"window", window_figures, /*own_line=*/true}});
    return exit_code;
}

}  // namespace bbsad
