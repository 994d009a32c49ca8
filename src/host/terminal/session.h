// The terminal session: the one object through which the show changes the
// terminal's state (raw mode, alternate screen, cursor, auto-wrap, keyboard
// protocol, palette), and whose teardown gives every change back, on every
// path out.
// It also does the session's raw I/O: full writes, non-blocking reads, and
// noticing that the terminal has gone away.
#pragma once

#include <termios.h>

#include <csignal>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/posix/raw_mode.h"

namespace bbsad {

class SignalWatch;

struct TerminalSize {
    int rows = 0;
    int columns = 0;
};

// Why the show cannot run on this terminal: one message for the user; the
// program exits with code 2. Nothing on the terminal has changed.
class TerminalUnusable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int min_terminal_rows = 24;
inline constexpr int min_terminal_columns = 80;

class TerminalSession {
public:
    // Checks that `in_fd` and `out_fd` are terminals and the terminal has at
    // least 80 columns and 24 rows, and saves its modes. Throws
    // TerminalUnusable otherwise. Changes nothing yet.
    explicit TerminalSession(int in_fd = 0, int out_fd = 1);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Raw mode, the alternate screen, the cursor hidden and auto-wrap off;
    // then the kitty keyboard protocol's query, with `query_palette` a query
    // of each of the sixteen palette colours (OSC 4), and a primary device attributes request,
    // whose replies arrive as input (no waiting here).
    void enter(bool query_palette = false);

    // Gives the terminal back: the keyboard protocol popped, the alternate
    // screen left, `closing` (if any) written on the normal screen where its
    // cursor stands (below what it showed before), auto-wrap on, the cursor shown, the saved modes
    // back. Keys typed ahead and not yet read stay queued. Idempotent.
    void leave(std::string_view closing = {});

    // Gives the terminal back, stops the process, and on continuing takes
    // the terminal again as enter() left it, without the queries. For a
    // Ctrl-Z typed at the show (`whole_group`) the stop goes to the whole
    // process group, as the terminal driver would have sent it, so that a
    // script that started the show stops with it and the shell gets the
    // terminal back; a SIGTSTP from outside has reached whom it was meant for.
    void suspend(bool whole_group = false);

    // Takes the terminal again after the process was stopped and continued
    // by someone else (the shell may have changed its modes meanwhile).
    void retake();

    // The reply said the terminal speaks the kitty protocol: ask for key
    // events that are unambiguous and report press, repeat and release.
    void enable_key_events();

    // The terminal answered the palette query: load the VGA's sixteen colours
    // into the palette entries that the 16 ANSI colours select (OSC 4), until
    // the terminal is given back, when they are reset to the terminal's own
    // (OSC 104).
    void set_vga_palette();

    bool active() const { return active_; }
    bool key_events_enabled() const { return key_events_; }
    bool vga_palette_set() const { return palette_; }
    // True once a write or read found the terminal hung up or closed.
    bool gone() const { return gone_; }
    // The descriptor the terminal's input comes on.
    int input_fd() const { return in_fd_; }
    const termios& saved_modes() const { return modes_.saved_modes(); }

    TerminalSize size() const;

    // Writes all of `bytes`. False (and gone()) when the terminal is gone.
    bool write(std::string_view bytes);

    // Appends whatever input is waiting, without blocking. False (and
    // gone()) when the terminal has hung up.
    bool read_available(std::string& into);

    // Waits up to `timeout_ms` for input; true when some is waiting.
    bool wait_for_input(int timeout_ms);

    // The messages for an unusable terminal, for main and the tests.
    static TerminalSize check(int in_fd, int out_fd);

private:
    void take_modes();
    void arm_emergency();
    std::string restore_sequence() const;

    int in_fd_;
    int out_fd_;
    RawMode modes_;
    bool active_ = false;
    bool key_events_ = false;
    bool palette_ = false;
    bool gone_ = false;
    std::unique_ptr<SignalWatch> signals_;
};

// The terminal's size as the kernel knows it; {0, 0} where it is unknown.
TerminalSize terminal_size(int fd);

}  // namespace bbsad
