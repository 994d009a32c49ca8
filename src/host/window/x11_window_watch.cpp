// The X error handler of the window front end.
#include "host/window/x11_window_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>

namespace bbsad {
namespace {

// Set by the error handler and never cleared, so one refusal counts for the rest of the process.
std::atomic<bool> gone{false};
XErrorHandler previous = nullptr;
Display* connection = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        gone.store(true);
        return 0;
    }
    return previous != nullptr ? previous(display, error) : 0;
}

}  // namespace

X11WindowWatch::X11WindowWatch(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version from the struct and refuses the query if it is not filled in.
    SDL_VERSION(&info.version);
    // Only the first X11 window installs the handler: a second install would save on_x_error as
    // its own `previous`, and any other error would then recurse without end.
    if (connection != nullptr || window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    connection = info.info.x11.display;
    previous = XSetErrorHandler(on_x_error);
}

void X11WindowWatch::settle() {
    // False keeps the queued events for SDL; errors read during the sync go through on_x_error.
    if (connection != nullptr) XSync(connection, False);
}

bool X11WindowWatch::window_gone() {
    return gone.load();
}

}  // namespace bbsad
