// The door host's polls. As in the terminal host, everything happens on the
// show's thread where the show looks at the display or the keyboard, so a
// hang-up or a signal unwinds the show from there like DOS exit.
#include "host/door/door_host.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>

#include "host/posix/signals.h"

namespace bbsad {

DoorHost::DoorHost(DoorLink& link, KeyboardLatch& latch, bool telnet)
    : link_(link), latch_(latch), telnet_(telnet), presenter_(bbs_dialect) {
    set_terminal(CallerTerminal{});
}

CallerTerminal DoorHost::ask_terminal(Clock& clock) {
    pending_ = door_questions;
    std::optional<int64_t> deadline;
    while (true) {
        service();
        flush();
        if (!deadline && pending_.empty()) deadline = clock.now_ns() + answer_wait_ns;
        input_.clear();
        if (!link_.receive(input_)) hang_up();
        take_input();
        if (caller_.answers().attributes) break;
        const int64_t now = clock.now_ns();
        if (deadline && now >= *deadline) break;
        if (!deadline) {
            link_.wait_writable(10);
        } else {
            link_.wait_readable(int(std::clamp<int64_t>((*deadline - now + 999'999) / 1'000'000, 1,
                                                        answer_wait_ns / 1'000'000)));
        }
    }
    caller_.stop_listening();
    const TerminalAnswers& answers = caller_.answers();
    CallerTerminal terminal;
    terminal.kind_answered = answers.attributes;
    terminal.cterm = answers.cterm;
    if (answers.rows > 0) {
        terminal.size_answered = true;
        terminal.rows = answers.rows;
        terminal.columns = answers.columns;
    }
    set_terminal(terminal);
    return terminal;
}

// The show at the top left, on 24 rows without the band's top row. A larger
// screen is cleared around it by the first frame's erase (black on every
// terminal that erases in the current colours, as callers' terminals do)
// rather than painted, which would cost a slow caller seconds.
void DoorHost::set_terminal(const CallerTerminal& terminal) {
    terminal_ = terminal;
    presenter_ = Presenter(terminal.cterm ? cterm_dialect : bbs_dialect,
                           viewport_for_terminal(std::min(terminal.rows, screen_rows),
                                                 std::min(terminal.columns, screen_columns)));
}

void DoorHost::say(std::string_view line) {
    pending_ += line;
    drain(finish_wait_ms, /*stop_on_signal=*/true);
}

void DoorHost::start() {
    if (terminal_.cterm) pending_ += cterm_font_437;
    pending_ += door_take_modes;
    presenter_.invalidate();
}

void DoorHost::on_retrace_begin(const TextDisplay& display) {
    service();
    read_keys(latch_);
    flush();
    if (!pending_.empty() || link_.queued() > max_queued) {
        if (std::memcmp(presented_.data(), display.memory(), screen_size) != 0) ++frames_merged_;
        return;
    }
    frame_.clear();
    presenter_.present(display.memory(), frame_);
    std::memcpy(presented_.data(), display.memory(), screen_size);
    if (frame_.empty()) return;
    ++frames_sent_;
    pending_ = frame_;
    flush();
}

void DoorHost::poll(KeyboardLatch& latch) {
    service();
    read_keys(latch);
}

// A hang-up of the terminal the door may run in is the caller's hang-up; a
// request to stop ends the show as in the terminal host.
void DoorHost::service() {
    if (link_.output_closed()) hang_up();
    const int signal_number = SignalWatch::termination();
    if (signal_number == 0) return;
    if (signal_number == SIGHUP) hang_up();
    throw FrontEndExit{exit_code_of_signal(signal_number)};
}

void DoorHost::hang_up() {
    hung_up_ = true;
    throw FrontEndExit{0};
}

// Only Esc and q/Q mean anything, wherever they stand in what came: once the
// caller has sent one, the show sees Esc held. Ctrl-C and Ctrl-Z from a
// caller stop nothing (the door belongs to the board, not to the caller's
// terminal).
void DoorHost::read_keys(KeyboardLatch& latch) {
    input_.clear();
    if (!link_.receive(input_)) hang_up();
    if (input_.empty()) {
        caller_.idle();
    } else {
        take_input();
    }
    if (caller_.quit()) latch.key_event(KeyboardLatch::esc_make);
}

void DoorHost::take_input() {
    if (!telnet_) {
        caller_.feed(input_);
        return;
    }
    data_.clear();
    telnet_filter_.filter(input_, data_);
    caller_.feed(data_);
}

void DoorHost::flush() {
    size_t done = 0;
    while (done < pending_.size()) {
        const long n = link_.send(std::string_view(pending_).substr(done));
        if (n < 0) hang_up();
        if (n == 0) break;
        done += size_t(n);
    }
    bytes_sent_ += done;
    pending_.erase(0, done);
}

void DoorHost::finish(const TextDisplay& display) {
    if (presenter_.viewport().first_row != 0) {
        // Rows 0-22 at the top, the cursor on the last row: nothing scrolls.
        Viewport top = presenter_.viewport();
        top.first_row = 0;
        top.rows = display.cursor_row();
        presenter_.set_viewport(top);
    }
    frame_.clear();
    presenter_.present(display.memory(), frame_);
    pending_ += frame_;
    const Viewport& v = presenter_.viewport();
    const int row = std::clamp(display.cursor_row() - v.first_row + v.origin_row, 0,
                               std::max(v.terminal_rows - 1, 0));
    pending_ +=
        "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(display.cursor_column() + 1) + "H";
    pending_ += door_give_modes;
    drain(finish_wait_ms, /*stop_on_signal=*/true);
}

// The frame under way is finished first: cut off, it could leave the caller's
// terminal inside a control sequence.
void DoorHost::abandon() {
    if (hung_up_) return;
    pending_ += door_give_modes;
    drain(abandon_wait_ms, /*stop_on_signal=*/false);
}

void DoorHost::drain(int timeout_ms, bool stop_on_signal) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    try {
        flush();
        while (!pending_.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || (stop_on_signal && SignalWatch::termination() != 0)) break;
            std::string ignored;
            if (!link_.receive(ignored)) break;  // hung up meanwhile
            if (link_.wait_writable(int(std::min<long>(left.count(), 100)))) flush();
        }
    } catch (const FrontEndExit&) {
        // Gone before the end: nothing more to do.
    }
}

}  // namespace bbsad
