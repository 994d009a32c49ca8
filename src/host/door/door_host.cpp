// The door host's polls. As in the terminal host, everything happens on the
// show's thread where the show looks at the display or the keyboard, so a
// hang-up or a signal unwinds the show from there like DOS exit.
#include "host/door/door_host.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>

#include "host/terminal/signals.h"

namespace bbsad {

DoorHost::DoorHost(DoorLink& link, KeyboardLatch& latch)
    : link_(link), latch_(latch), presenter_(bbs_dialect) {}

void DoorHost::start() {
    pending_ = door_take_modes;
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

// Only Esc and q/Q mean anything: Ctrl-C and Ctrl-Z from a caller stop
// nothing (the door belongs to the board, not to the caller's terminal).
void DoorHost::read_keys(KeyboardLatch& latch) {
    input_.clear();
    if (!link_.receive(input_)) hang_up();
    parser_.feed(input_, latch);
    parser_.take_events();
}

void DoorHost::hang_up() {
    hung_up_ = true;
    throw FrontEndExit{0};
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
    frame_.clear();
    presenter_.present(display.memory(), frame_);
    pending_ += frame_;
    pending_ += "\x1b[" + std::to_string(display.cursor_row() + 1) + ";" +
                std::to_string(display.cursor_column() + 1) + "H";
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
