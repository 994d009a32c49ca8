// The live host's polls. Everything happens on the show's thread, at the
// places where the show looks at the display or the keyboard, so that a
// signal or a key that ends the show unwinds it from there like DOS exit;
// only the wait for the terminal's input has a thread of its own, which
// raises a flag and reads nothing.
#include "host/terminal/terminal_host.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <utility>

#include "host/posix/signals.h"
#include "host/terminal/palette_fit.h"

namespace bbsad {
namespace {

// How long the end of the show waits for the terminal's replies to the
// protocol queries (if they are not all in), so that they do not land on the
// shell's command line.
constexpr int reply_wait_ms = 100;

}  // namespace

std::optional<Viewport> viewport_for(TerminalSize size) {
    if (size.rows < min_terminal_rows || size.columns < min_terminal_columns) return {};
    return viewport_for_terminal(size.rows, size.columns);
}

TerminalHost::TerminalHost(TerminalSession& session, ColorMode mode, KeyboardLatch& latch,
                           bool watch_input)
    : session_(session),
      latch_(latch),
      presenter_(mode, viewport_for(session.size()).value_or(Viewport{})),
      watch_input_(watch_input) {}

TerminalHost::~TerminalHost() {
    abandon();
}

void TerminalHost::start() {
    // Only the 16-colour mode uses the palette: the others name their colours.
    session_.enter(/*query_palette=*/presenter_.mode() == ColorMode::ansi16);
    refit();
    if (watch_input_) watch_ = InputWatch::start(session_.input_fd());
}

void TerminalHost::on_retrace_begin(const TextDisplay& display) {
    service();
    read_keys(latch_);
    keys_fresh_ = true;
    if (!viewport_) return;
    frame_.clear();
    presenter_.present(display.memory(), frame_);
    if (!frame_.empty()) write_or_exit(frame_);
}

// The show reads the keyboard once a frame, just after the retrace began, when the keys
// were read already: that first read is left out (one look at the terminal a frame).
void TerminalHost::poll(KeyboardLatch& latch) {
    if (std::exchange(keys_fresh_, false) && &latch == &latch_) return;
    service();
    read_keys(latch);
}

void TerminalHost::service() {
    if (!session_.active()) return;
    if (const int signal_number = SignalWatch::termination(); signal_number != 0) {
        throw FrontEndExit{exit_code_of_signal(signal_number)};
    }
    if (SignalWatch::take_suspend()) {
        session_.suspend();
        refit();
    } else if (SignalWatch::take_continue()) {
        session_.retake();  // stopped and continued from outside
        refit();
    }
    if (SignalWatch::take_resize()) refit();
}

void TerminalHost::read_keys(KeyboardLatch& latch) {
    if (!session_.active()) return;
    input_.clear();
    // Watched, the terminal is read only when something came; when nothing
    // did, the parser is told so as if a look had found nothing (a lone ESC
    // becomes Esc by that).
    const bool look = !watch_ || watch_->waiting();
    if (look && !session_.read_available(input_)) throw FrontEndExit{exit_code_of_signal(SIGHUP)};
    if (look && watch_) watch_->read();
    parser_.feed(input_, latch);
    const InputEvents events = parser_.take_events();
    if (events.kitty_detected) session_.enable_key_events();
    if (events.interrupt) throw FrontEndExit{exit_code_of_signal(SIGINT)};
    if (events.palette_detected && presenter_.mode() == ColorMode::ansi16) {
        session_.set_vga_palette();
    }
    if (events.suspend) {
        session_.suspend(/*whole_group=*/true);
        refit();
    }
}

void TerminalHost::refit() {
    viewport_ = viewport_for(session_.size());
    if (viewport_) {
        presenter_.set_viewport(*viewport_);
        presenter_.invalidate();
        return;
    }
    // Too small: a blank terminal and the note, until it fits again.
    const TerminalSize size = session_.size();
    std::string note(too_small_note.substr(0, size_t(std::max(size.columns, 0))));
    const int row = std::max(size.rows / 2, 0) + 1;
    const int column = std::max((size.columns - int(note.size())) / 2, 0) + 1;
    write_or_exit("\x1b[0m\x1b[2J\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H" +
                  note);
}

void TerminalHost::write_or_exit(std::string_view bytes) {
    if (!session_.write(bytes)) throw FrontEndExit{exit_code_of_signal(SIGHUP)};
}

void TerminalHost::await_replies() {
    if (!session_.active() || session_.gone()) return;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(reply_wait_ms);
    KeyboardLatch scratch;
    while (!parser_.replies_complete()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !session_.wait_for_input(int(left.count()))) break;
        input_.clear();
        if (!session_.read_available(input_)) break;
        parser_.feed(input_, scratch);
    }
    parser_.take_events();
}

void TerminalHost::stop_watching() {
    watch_.reset();
}

void TerminalHost::finish(const TextDisplay& display) {
    stop_watching();
    await_replies();
    const int rows = std::min<int>(display.cursor_row(), screen_rows);
    std::string closing;
    std::array<uint8_t, screen_size> screen;
    std::copy_n(display.memory(), screen_size, screen.begin());
    // The terminal's own palette comes back on leaving, and the closing
    // screen stays: draw it in the terminal's colours, legibly.
    if (const auto colours = parser_.terminal_colours();
        colours && session_.vga_palette_set() && presenter_.mode() == ColorMode::ansi16) {
        fit_screen(screen.data(), *colours);
    }
    presenter_.draw_final(screen.data(), rows, session_.size().columns, closing);
    session_.leave(closing);
}

void TerminalHost::abandon() {
    stop_watching();
    await_replies();
    session_.leave();
}

}  // namespace bbsad
