// Real terminal emulators for the tests: an X server of our own (Xvfb on a
// free display), a terminal window on it running a shell script, keys typed
// into it through XTEST (xdotool) and photographs of it (ImageMagick import).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "child_process.h"

namespace bbsad::e2e {

// Xvfb on the first free display.
class XDisplay {
public:
    XDisplay();  // throws std::runtime_error when the server does not start
    const std::string& name() const { return name_; }  // ":N"

private:
    Child server_;
    std::string name_;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // row-major, 3 bytes a pixel
    // How many pixels are exactly this colour (0xRRGGBB).
    int count(uint32_t colour) const;
};

// A terminal window on `display` whose title is `title`, running `argv`.
class TerminalWindow {
public:
    TerminalWindow(const XDisplay& display, const std::string& title,
                   const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment = {});
    // True once the window is mapped (up to `seconds`); it then has the focus.
    bool appear(int seconds);
    bool running() { return terminal_.running(); }

    void key(const std::string& name) const;  // pressed and released
    void key_down(const std::string& name) const;
    void key_up(const std::string& name) const;
    Picture photograph() const;

private:
    std::string xdotool(const std::string& arguments) const;

    std::string display_;
    std::string title_;
    std::string window_;
    Child terminal_;
};

}  // namespace bbsad::e2e
