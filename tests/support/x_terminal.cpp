// Child processes by fork and exec; X tools through the shell, each one
// command with DISPLAY set for it.
#include "support/x_terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/tmux_pane.h"

namespace bbsad::e2e {
// Xvfb picks a free display itself and reports it through a pipe, so no number is guessed here and
// the constructor blocks until the server can take clients.
XDisplay::XDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    // The write end goes to Child as well as into the arguments: the server is told the descriptor
    // by number, so that number must be open in its process.
    server_ = Child({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                     "-nolisten", "tcp"},
                    {}, fds[1]);
    ::close(fds[1]);
    // The server writes its display number when it is ready for clients.
    std::string number;
    // A new line ends the number. A server that exits without writing ends the loop too, because
    // the parent has closed its own write end and the read then returns 0.
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    name_ = ":" + number;
}

int Picture::count(uint32_t colour) const {
    int n = 0;
    // The casts keep the low 8 bits of each shift: 0xAA5500 gives r = AA, g = 55, b = 00.
    const auto r = uint8_t(colour >> 16), g = uint8_t(colour >> 8), b = uint8_t(colour);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        n += rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b ? 1 : 0;
    }
    return n;
}

TerminalWindow::TerminalWindow(const XDisplay& display, const std::string& title,
                               const std::vector<std::string>& argv,
                               const std::vector<std::string>& environment, const std::string& log)
    : display_(display.name()), title_(title), argv_(argv), environment_(environment), log_(log) {
    // Added before the first start and kept in the member, so the restarts in appear() run on the
    // same display.
    environment_.push_back("DISPLAY=" + display_);
    terminal_ = Child(argv_, environment_, -1, log_);
}

std::string TerminalWindow::xdotool(const std::string& arguments) const {
    return run_command("DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null").output;
}

// The first attempt waits for the process the constructor started; the two later ones start it
// afresh. Each has the full time, so appear(10) may take about 30 seconds to fail.
bool TerminalWindow::appear(int seconds) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) terminal_ = Child(argv_, environment_, -1, log_);
        if (find_window(seconds)) return true;
    }
    return false;
}

// Polls until the window is visible, and gives up early once the terminal has ended. The anchors
// keep a longer title that merely contains this one from matching.
bool TerminalWindow::find_window(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline && terminal_.running()) {
        std::string found =
            xdotool("search --onlyvisible --name " + shell_quoted("^" + title_ + "$"));
        // xdotool prints one window id a line; the first is taken, and output without a new line
        // means nothing was found yet.
        if (const size_t end = found.find('\n'); end != std::string::npos) {
            window_ = found.substr(0, end);
            // Waits for the focus to arrive, since keys sent through XTEST go to whichever window
            // has it.
            xdotool("windowfocus --sync " + window_);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// Modifiers held by key_down() are lifted for this key, so a chord with them needs key_down() and
// key_up() throughout.
void TerminalWindow::key(const std::string& name) const {
    xdotool("key --clearmodifiers " + shell_quoted(name));
}

void TerminalWindow::key_down(const std::string& name) const {
    xdotool("keydown " + shell_quoted(name));
}

void TerminalWindow::key_up(const std::string& name) const {
    xdotool("keyup " + shell_quoted(name));
}

Picture TerminalWindow::photograph() const {
    Picture picture;
    const std::string geometry = xdotool("getwindowgeometry --shell " + window_);
    // Reads one NAME=value line: for "WIDTH=800" the number starts 5 + 1 characters after the
    // match. A missing field gives 0, which the size check below turns into an empty picture.
    auto field = [&geometry](const std::string& name) {
        const size_t at = geometry.find(name + "=");
        return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + name.size() + 1);
    };
    picture.width = field("WIDTH");
    picture.height = field("HEIGHT");
    const std::string bytes = run_command("DISPLAY=" + display_ + " import -window " + window_ +
                                          " -depth 8 rgb:- 2>/dev/null")
                                  .output;
    // Raw RGB has no header, so its length is the one check on it: 800 x 600 needs 1,440,000
    // bytes. A failed import, or a resize between the two commands, returns an empty picture, in
    // which count() finds 0.
    if (picture.width <= 0 || picture.height <= 0 ||
        bytes.size() != size_t(picture.width) * size_t(picture.height) * 3) {
        return {};
    }
    picture.rgb.assign(bytes.begin(), bytes.end());
    return picture;
}

}  // namespace bbsad::e2e
