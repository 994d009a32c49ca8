// The door host: the PC's display and keyboard on a board's caller's
// terminal, over whatever connection the board gives (DoorLink). Before the
// show the caller's terminal is asked its size and kind; the changed Cells
// then go out in code page 437 with ANSI-BBS colours. Nothing ever waits on
// the connection during the show: a frame goes out only once the one before
// it has gone, so on a slow link the frames that could not be sent in time
// are merged into the next diff, and the show keeps its time.
// When the caller hangs up (the input closed or the output gone) the show
// ends at once with exit code 0 (FrontEndExit), and nothing more is sent; a
// request to stop ends it with the signal's code, as in the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/ansi/presenter.h"
#include "host/door/caller_input.h"
#include "host/door/door_link.h"
#include "host/front_end.h"
#include "platform/clock.h"
#include "platform/keyboard_latch.h"
#include "platform/text_display.h"

namespace bbsad {

// Asked before anything else: the cursor saved and sent as far as it goes,
// its position reported (the terminal's size), the cursor back, and the
// device attributes (the terminal's kind, and the last answer to come).
inline constexpr std::string_view door_questions = "\x1b[s\x1b[999;999H\x1b[6n\x1b[u\x1b[c";
// Sent before the first frame: auto-wrap off (writing the last Cell must not
// scroll), iCE colours on, the cursor hidden.
inline constexpr std::string_view door_take_modes = "\x1b[?7l\x1b[?33h\x1b[?25l";
// Sent last: the default rendition, iCE colours off, auto-wrap on, the cursor shown.
inline constexpr std::string_view door_give_modes = "\x1b[0m\x1b[?33l\x1b[?7h\x1b[?25h";
// CTerm's font select: slot 0 (the normal font) shows code page 437.
inline constexpr std::string_view cterm_font_437 = "\x1b[0;0 D";
// All a terminal too small for the show gets.
inline constexpr std::string_view door_too_small =
    "Sorry, this advert needs a terminal of at least 80x24.\r\n";

// What the caller's terminal said of itself (or, where it said nothing,
// what the door takes it for: 80x25, ANSI-BBS).
struct CallerTerminal {
    int rows = 25;
    int columns = 80;
    bool size_answered = false;
    bool kind_answered = false;
    bool cterm = false;  // SyncTERM and its kin: draws the control range, has fonts

    bool fits_the_show() const { return rows >= 24 && columns >= 80; }
};

class DoorHost final : public LiveFrontEnd {
public:
    // At most this much may wait in the system's output queue for a new frame
    // to be sent (so that a slow link does not hold seconds of frames).
    static constexpr size_t max_queued = 2048;
    // How long the end of the show waits for its last bytes to go out.
    static constexpr int finish_wait_ms = 10'000;
    // How long an early end (a signal) waits for the frame under way.
    static constexpr int abandon_wait_ms = 500;
    // How long the door waits for the terminal's answers once its questions
    // have gone out.
    static constexpr int64_t answer_wait_ns = 500'000'000;

    // `telnet`: what the caller sends may hold telnet commands.
    DoorHost(DoorLink& link, KeyboardLatch& latch, bool telnet = false);

    // Asks the caller's terminal its size and kind and waits for the answers,
    // at most answer_wait_ns on `clock` after the questions went out; keys
    // typed meanwhile count. The show is laid out for what it learned. A
    // hang-up or a signal meanwhile throws FrontEndExit.
    CallerTerminal ask_terminal(Clock& clock);
    // Lays the show out for `terminal` without asking (80x25 unless told).
    void set_terminal(const CallerTerminal& terminal);
    // Instead of the show (a terminal too small for it, or none with ANSI):
    // one line to the caller, sent within finish_wait_ms unless the caller
    // hangs up.
    void say(std::string_view line);

    // The caller's terminal taken; the first frame (a full one) follows at
    // the first retrace.
    void start() override;

    void on_retrace_begin(const TextDisplay& display) override;
    void poll(KeyboardLatch& latch) override;

    // After the show's exit: the last frame, the cursor on the row below the
    // closing screen (the display's cursor row), the modes given back; sent
    // within finish_wait_ms unless the caller hangs up. On a 24-row terminal
    // the closing screen is drawn again from its top row.
    void finish(const TextDisplay& display) override;

    // After an early end: for a signal, the frame under way finished and the
    // modes given back, if they go out within abandon_wait_ms; after a
    // hang-up, nothing.
    void abandon() override;
    bool hung_up() const { return hung_up_; }

    uint64_t bytes_sent() const { return bytes_sent_; }
    uint64_t frames_sent() const { return frames_sent_; }
    // Retraces at which a changed screen waited for the frame before it.
    uint64_t frames_merged() const { return frames_merged_; }
    // True when everything presented so far has been handed to the connection.
    bool caught_up() const { return pending_.empty(); }
    const CallerTerminal& terminal() const { return terminal_; }
    const Presenter& presenter() const { return presenter_; }

private:
    void service();
    void read_keys(KeyboardLatch& latch);
    [[noreturn]] void hang_up();
    void take_input();  // what read_keys or ask_terminal received
    void flush();       // sends what the link takes of pending_; a hang-up ends the show
    void drain(int timeout_ms, bool stop_on_signal);  // flushes until sent, gone or late

    DoorLink& link_;
    KeyboardLatch& latch_;
    bool telnet_;
    TelnetFilter telnet_filter_;
    CallerInput caller_;
    CallerTerminal terminal_;
    Presenter presenter_;
    std::string pending_;
    std::string input_;
    std::string data_;
    std::string frame_;
    uint64_t bytes_sent_ = 0;
    uint64_t frames_sent_ = 0;
    uint64_t frames_merged_ = 0;
    bool hung_up_ = false;
    std::array<uint8_t, screen_size> presented_{};
};

}  // namespace bbsad
