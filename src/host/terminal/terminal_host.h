// The terminal host: the PC's display and keyboard on the user's
// terminal. At every retrace begin it acts on signals and resizes and sends
// the changed Cells; at every keyboard read it turns the waiting input into
// key events on the latch. Early ends (Ctrl-C, SIGTERM, SIGHUP, the terminal
// gone) throw FrontEndExit with the signal's exit code (SIGINT for Ctrl-C,
// SIGHUP for a terminal gone); the show's own exit ends with finish().
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/ansi/input_parser.h"
#include "host/ansi/presenter.h"
#include "host/front_end.h"
#include "host/posix/input_watch.h"
#include "host/terminal/session.h"
#include "platform/keyboard_latch.h"
#include "platform/text_display.h"

namespace bbsad {

// Where the PC's 80x25 screen goes on a terminal of `size`: centred where
// there is room for all of it, rows 1-24 at the top of a 24-row terminal,
// nothing (the show pauses its drawing) where it does not fit.
std::optional<Viewport> viewport_for(TerminalSize size);

// Shown, centred, while the terminal is too small for the show.
inline constexpr std::string_view too_small_note = "enlarge the terminal to 80x24";

class TerminalHost final : public LiveFrontEnd {
public:
    // `latch` is the one the host feeds between reads as well (at retrace begins).
    // With `watch_input`, from start() on a thread waits on the terminal's
    // input, and a read looks at the terminal only when the thread says
    // something came, so that the show's thread sleeps on its clock alone;
    // without, every read looks.
    TerminalHost(TerminalSession& session, ColorMode mode, KeyboardLatch& latch,
                 bool watch_input = false);
    // Gives the terminal back if finish() did not.
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    // Takes the terminal; the show's first frame follows at the first retrace.
    void start() override;

    void on_retrace_begin(const TextDisplay& display) override;
    void poll(KeyboardLatch& latch) override;

    // After the show's exit: the terminal given back, and the closing screen
    // (PC rows above the cursor's row, 0-22) left at the top of the normal
    // screen with the cursor on the row below it.
    void finish(const TextDisplay& display) override;

    // After an early end: the terminal given back, nothing drawn.
    void abandon() override;

    KeyboardProtocol protocol() const { return parser_.protocol(); }
    bool drawing() const { return viewport_.has_value(); }

private:
    void stop_watching();  // every read looks at the terminal again
    void service();        // signals, resize
    void read_keys(KeyboardLatch& latch);
    void refit();  // size changed, or the terminal was retaken
    void await_replies();
    void write_or_exit(std::string_view bytes);

    TerminalSession& session_;
    KeyboardLatch& latch_;
    Presenter presenter_;
    InputParser parser_;
    std::optional<Viewport> viewport_;
    std::string input_;
    std::string frame_;
    bool keys_fresh_ = false;  // read at this frame's retrace, not polled since
    bool watch_input_;
    std::unique_ptr<InputWatch> watch_;  // from start() to the end, with watch_input_
};

}  // namespace bbsad
