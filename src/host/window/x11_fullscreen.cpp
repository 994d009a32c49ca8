// The window manager's own word: _NET_SUPPORTED on the root window lists the
// states it handles, and _NET_SUPPORTING_WM_CHECK names it while it runs.
#include "host/window/x11_fullscreen.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace bbsad {
namespace {

// The root window's property `name` as a list of `type` values (atoms or
// windows), or empty.
template <typename Use>
void root_property(Display* display, const char* name, Atom type, Use use) {
    const Atom property = XInternAtom(display, name, True);
    if (property == None) return;
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1024, False, type,
                           &actual_type, &format, &count, &left, &data) == Success &&
        actual_type == type && format == 32 && data != nullptr) {
        // Xlib hands 32-bit items over as longs.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) use(items[i]);
    }
    if (data != nullptr) XFree(data);
}

}  // namespace

bool display_does_fullscreen(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return true;
    Display* display = info.info.x11.display;
    bool managed = false;
    root_property(display, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW,
                  [&](unsigned long manager) { managed = managed || manager != None; });
    if (!managed) return false;
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    bool supported = false;
    root_property(display, "_NET_SUPPORTED", XA_ATOM,
                  [&](unsigned long atom) { supported = supported || atom == fullscreen; });
    return supported && fullscreen != None;
}

}  // namespace bbsad
