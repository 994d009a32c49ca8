// A window destroyed from outside (xdotool windowclose, a window manager's
// kill) makes the X server refuse every later request about it, and Xlib's
// default error handler ends the process on the first refusal ("BadWindow").
// The watch takes those refusals instead: the window is gone, and the window
// front end ends as its close button does. Other errors go on to the handler
// that was there before. Only for SDL's x11 video driver; elsewhere it does
// nothing.
#pragma once

#include <SDL.h>

namespace bbsad {

class X11WindowWatch {
public:
    // Installs the watch for `window`'s display connection.
    explicit X11WindowWatch(SDL_Window* window);
    // The handler stays: a refusal can still come while SDL takes the gone
    // window down and closes its connection.
    ~X11WindowWatch() = default;
    X11WindowWatch(const X11WindowWatch&) = delete;
    X11WindowWatch& operator=(const X11WindowWatch&) = delete;

    // True once the server has said that a window of ours is gone.
    static bool window_gone();
    // Waits for the server's answers to what was sent (the window's own
    // destruction included), so that its refusals reach the watch before
    // SDL closes the connection with Xlib's own handler back.
    static void settle();
};

}  // namespace bbsad
