// Whether asking for fullscreen makes the window fullscreen. On X11 a window
// manager does that (the EWMH _NET_WM_STATE_FULLSCREEN state, which SDL asks
// for); on a display without one, such as a bare Xvfb or an X server started
// for a kiosk, the request goes unanswered: the window keeps its size while
// SDL takes it for the screen's, so the picture would be fitted to a size the
// window does not have. There the window front end covers the screen itself.
#pragma once

#include <SDL.h>

namespace bbsad {

// False only on SDL's x11 video driver with no window manager that does
// fullscreen.
bool display_does_fullscreen(SDL_Window* window);

}  // namespace bbsad
