// The hand-over between the show's thread and the window's: one frame slot
// under a mutex, held only for a 4,000-byte copy.
#include "host/window/window_host.h"

#include <cstring>

#include "host/vga/text_frame.h"

namespace bbsad {

void WindowHost::publish(const TextDisplay& display) {
    const std::lock_guard lock(mutex_);
    std::memcpy(latest_.text.data(), display.memory(), screen_size);
    latest_.cursor_row = display.cursor_row();
    latest_.cursor_column = display.cursor_column();
    latest_.frame = frame_on_display(display.clock().now_ns());
    ++published_;
}

void WindowHost::check_exit() const {
    const int code = exit_code_.load();
    if (code >= 0) throw FrontEndExit{code};
}

void WindowHost::on_retrace_begin(const TextDisplay& display) {
    check_exit();
    publish(display);
}

void WindowHost::poll(KeyboardLatch& /*latch*/) {
    check_exit();
}

bool WindowHost::take_latest(Frame& out) {
    const std::lock_guard lock(mutex_);
    if (published_ == taken_) return false;
    out = latest_;
    taken_ = published_;
    return true;
}

}  // namespace bbsad
