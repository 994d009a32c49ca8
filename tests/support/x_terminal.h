// Real terminal emulators for the tests: an X server of our own (Xvfb on a
// free display), a terminal window on it running a shell script, keys typed
// into it through XTEST (xdotool) and photographs of it (ImageMagick import).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/child_process.h"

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

// A terminal emulator's window on an X display.
class TerminalWindow {
public:
    // Runs `argv`, a terminal whose window has the title `title`; what the
    // terminal itself says goes to the file `log`.
    TerminalWindow(const XDisplay& display, const std::string& title,
                   const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, const std::string& log);
    // True once the window is mapped (up to `seconds`); it then has the focus.
    // A terminal that ends or shows no window is started again, twice at most.
    bool appear(int seconds);
    bool running() { return terminal_.running(); }

    void key(const std::string& name) const;  // pressed and released
    void key_down(const std::string& name) const;
    void key_up(const std::string& name) const;
    Picture photograph() const;

private:
    std::string xdotool(const std::string& arguments) const;

    bool find_window(int seconds);

    std::string display_;
    std::string title_;
    std::vector<std::string> argv_;
    std::vector<std::string> environment_;
    std::string log_;
    std::string window_;
    Child terminal_;
};

}  // namespace bbsad::e2e
