// Xlib: the root's children by WM_NAME, and one ClientMessage to each match.
#include "x11_close.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace bbsad {

namespace {

// Calls `act` on each top-level window named `name`; false if there is none.
template <typename Act>
bool for_windows_named(const std::string& display_name, const std::string& name, Act act) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return false;
    const Window root = DefaultRootWindow(display);
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    bool found = false;
    // Only direct children of the root are looked at, so a window that a window manager has
    // reparented into a frame is not found by its own name.
    if (XQueryTree(display, root, &root_return, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            char* window_name = nullptr;
            // A child without a WM_NAME gives 0 here and is skipped, so the comparison below never
            // reads a null pointer.
            if (XFetchName(display, children[i], &window_name) == 0 || window_name == nullptr)
                continue;
            const bool match = name == window_name;
            XFree(window_name);
            if (!match) continue;
            // `act` stands left of `||` so that it still runs for a second match; the other way
            // round, short-circuiting would stop after the first success.
            found = act(display, children[i]) || found;
        }
        if (children != nullptr) XFree(children);
    }
    XFlush(display);
    XCloseDisplay(display);
    return found;
}

}  // namespace

bool ask_window_to_close(const std::string& display_name, const std::string& name) {
    return for_windows_named(display_name, name, [](Display* display, Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        // Format 32 makes Xlib take the data as longs, hence `data.l` and the cast of the atom.
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With no event mask the server delivers to the client that created the window; nonzero
        // means the event was encoded, not that the window closed.
        return XSendEvent(display, window, False, NoEventMask, &event) != 0;
    });
}

bool destroy_window(const std::string& display_name, const std::string& name) {
    return for_windows_named(display_name, name, [](Display* display, Window window) {
        XDestroyWindow(display, window);
        return true;
    });
}

}  // namespace bbsad
