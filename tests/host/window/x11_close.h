// What a window manager does when its close button is clicked: sends the
// window the WM_DELETE_WINDOW message of the WM_PROTOCOLS it takes part in.
#pragma once

#include <string>

namespace bbsad {

// Sends it to every top-level window named `name` on `display`; false if
// there is none or the display cannot be opened.
bool ask_window_to_close(const std::string& display, const std::string& name);

// What xdotool windowclose does: destroys every top-level window named
// `name` outright, without asking; false if there is none.
bool destroy_window(const std::string& display, const std::string& name);

}  // namespace bbsad
