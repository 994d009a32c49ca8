// Terminal modes and screens for the show, and their restoration. The escape
// sequences are xterm's (alternate screen 1049, cursor 25, auto-wrap 7,
// synchronized output 2026, palette colours OSC 4 and their reset OSC 104)
// and the kitty keyboard protocol's (CSI ? u query, CSI > flags u push,
// CSI < u pop); terminals ignore those they do not know.
#include "host/terminal/session.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "host/ansi/vga_palette.h"
#include "host/posix/io.h"
#include "host/posix/signals.h"

namespace bbsad {
namespace {

constexpr std::string_view show_screen =
    "\x1b[?1049h"  // alternate screen, the normal one saved with its cursor
    "\x1b[?25l"    // cursor hidden
    "\x1b[?7l";    // auto-wrap off: the bottom-right cell never scrolls
constexpr std::string_view keyboard_query = "\x1b[?u";  // kitty protocol: only if spoken
// The sixteen colours of the palette that SGR 30-37 and 90-97 select, one
// query each (an answer tells that the palette can be set, and the closing
// screen is fitted to the colours it is left on); colour 6 (cyan) first.
constexpr std::string_view palette_query =
    "\x1b]4;6;?\x1b\\\x1b]4;0;?\x1b\\\x1b]4;1;?\x1b\\\x1b]4;2;?\x1b\\\x1b]4;3;?\x1b\\"
    "\x1b]4;4;?\x1b\\\x1b]4;5;?\x1b\\\x1b]4;7;?\x1b\\\x1b]4;8;?\x1b\\\x1b]4;9;?\x1b\\"
    "\x1b]4;10;?\x1b\\\x1b]4;11;?\x1b\\\x1b]4;12;?\x1b\\\x1b]4;13;?\x1b\\\x1b]4;14;?\x1b\\"
    "\x1b]4;15;?\x1b\\";
constexpr std::string_view attributes_query = "\x1b[c";  // primary device attributes: all answer
// Disambiguate escape codes (1) and report event types (2).
constexpr std::string_view push_key_events = "\x1b[>3u";
constexpr std::string_view set_key_events = "\x1b[=3;1u";
constexpr std::string_view pop_key_events = "\x1b[<u";
constexpr std::string_view normal_screen =
    "\x1b[?2026l"  // a frame cut short is shown, not held
    "\x1b[0m"
    "\x1b[?1049l";
constexpr std::string_view normal_modes = "\x1b[?7h\x1b[?25h";
// The sixteen palette entries that SGR 30-37 and 90-97 select, reset.
constexpr std::string_view reset_palette = "\x1b]104;0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15\x1b\\";

// OSC 4 with the VGA colour of each of those entries: entry n (+8 for the
// bright half) is ANSI colour n, whose bits run red, green, blue.
std::string vga_palette_sequence() {
    std::string out = "\x1b]4";
    char entry_text[32];
    for (uint8_t colour = 0; colour < 16; ++colour) {
        const Rgb rgb = vga_palette[colour];
        const int entry = ansi_of_vga(colour) + (vga_is_bright(colour) ? 8 : 0);
        std::snprintf(entry_text, sizeof entry_text, ";%d;rgb:%02x/%02x/%02x", entry, rgb.r, rgb.g,
                      rgb.b);
        out += entry_text;
    }
    out += "\x1b\\";
    return out;
}

}  // namespace

TerminalSize terminal_size(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return {};
    return {ws.ws_row, ws.ws_col};
}

TerminalSize TerminalSession::check(int in_fd, int out_fd) {
    if (::isatty(out_fd) == 0) {
        throw TerminalUnusable(
            "standard output is not a terminal; to record the show: --record FILE.cast");
    }
    if (::isatty(in_fd) == 0) {
        throw TerminalUnusable("standard input is not a terminal, where the show reads its keys");
    }
    TerminalSize size = terminal_size(out_fd);
    if (size.rows == 0 || size.columns == 0) size = terminal_size(in_fd);
    if (size.rows == 0 || size.columns == 0) {
        throw TerminalUnusable(
            "the terminal does not report its size; the show needs at least 80x24");
    }
    if (size.rows < min_terminal_rows || size.columns < min_terminal_columns) {
        throw TerminalUnusable("the terminal is " + std::to_string(size.columns) + "x" +
                               std::to_string(size.rows) +
                               "; the show needs at least 80x24 (columns x rows)");
    }
    return size;
}

TerminalSession::TerminalSession(int in_fd, int out_fd)
    : in_fd_(in_fd), out_fd_(out_fd), modes_(in_fd) {
    check(in_fd, out_fd);
    if (!modes_.saved()) throw TerminalUnusable("the terminal's modes cannot be read");
}

TerminalSession::~TerminalSession() {
    leave();
}

void TerminalSession::enter(bool query_palette) {
    if (active_) return;
    signals_ = std::make_unique<SignalWatch>();
    take_modes();
    std::string queries(keyboard_query);
    if (query_palette) queries += palette_query;
    queries += attributes_query;
    write(queries);
}

void TerminalSession::take_modes() {
    modes_.enter();
    active_ = true;
    arm_emergency();
    std::string out(show_screen);
    if (key_events_) out += push_key_events;
    if (palette_) out += vga_palette_sequence();
    write(out);
}

std::string TerminalSession::restore_sequence() const {
    std::string out;
    if (key_events_) out += pop_key_events;  // on the alternate screen's own stack
    out += normal_screen;
    out += normal_modes;
    if (palette_) out += reset_palette;
    return out;
}

void TerminalSession::arm_emergency() {
    SignalWatch::arm_emergency_restore(out_fd_, in_fd_, modes_.saved_modes(), restore_sequence());
}

void TerminalSession::enable_key_events() {
    if (!active_ || key_events_) return;
    key_events_ = true;
    arm_emergency();
    write(push_key_events);
}

void TerminalSession::set_vga_palette() {
    if (!active_ || palette_) return;
    palette_ = true;
    arm_emergency();
    write(vga_palette_sequence());
}

void TerminalSession::leave(std::string_view closing) {
    if (!active_) return;
    std::string out;
    if (key_events_) out += pop_key_events;
    out += normal_screen;
    // The closing screen goes below what the normal screen shows, as a
    // program's output does: what was there scrolls up into the scrollback.
    out += closing;
    out += normal_modes;
    if (palette_) out += reset_palette;
    write(out);
    modes_.restore();
    active_ = false;
    SignalWatch::disarm_emergency_restore();
    signals_.reset();
}

void TerminalSession::suspend(bool whole_group) {
    if (!active_) return;
    write(restore_sequence());
    modes_.restore();
    SignalWatch::disarm_emergency_restore();
    SignalWatch::stop_process(whole_group);
    take_modes();
}

void TerminalSession::retake() {
    if (!active_) return;
    // Still pushed on the terminal's stack: set the flags rather than push again.
    const bool events = key_events_;
    key_events_ = false;
    take_modes();
    key_events_ = events;
    arm_emergency();
    if (events) write(set_key_events);
}

TerminalSize TerminalSession::size() const {
    TerminalSize size = terminal_size(out_fd_);
    if (size.rows == 0 || size.columns == 0) size = terminal_size(in_fd_);
    return size;
}

bool TerminalSession::write(std::string_view bytes) {
    while (!bytes.empty() && !gone_) {
        const long n = write_without_waiting(out_fd_, bytes);
        if (n < 0) {
            gone_ = true;  // hung up, closed, or failing: nothing more can be shown
            break;
        }
        bytes.remove_prefix(size_t(n));
        if (bytes.empty()) break;
        // Someone made the terminal non-blocking: wait until it drains.
        pollfd out{out_fd_, POLLOUT, 0};
        ::poll(&out, 1, 100);
        if ((out.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) gone_ = true;
    }
    return !gone_;
}

bool TerminalSession::read_available(std::string& into) {
    if (gone_) return false;
    if (!read_waiting(in_fd_, into, InputKind::raw_terminal)) gone_ = true;
    return !gone_;
}

bool TerminalSession::wait_for_input(int timeout_ms) {
    if (gone_) return false;
    pollfd in{in_fd_, POLLIN, 0};
    const int n = ::poll(&in, 1, timeout_ms);
    return n > 0 && (in.revents & POLLIN) != 0;
}

}  // namespace bbsad
