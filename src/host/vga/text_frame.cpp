// The moment rule's copy: text memory and cursor at each retrace begin.
#include "host/vga/text_frame.h"

#include <cstring>

namespace bbsad {

void FrameOnDisplay::on_retrace_begin(const TextDisplay& display) {
    std::memcpy(copy_.text.data(), display.memory(), screen_size);
    copy_.cursor = {false, display.cursor_row(), display.cursor_column()};
    copy_.frame = frame_on_display(display.clock().now_ns());
    copied_ = true;
}

ShownFrame FrameOnDisplay::at(int64_t ns, bool show_over) const {
    const uint64_t frame = frame_on_display(ns);
    ShownFrame shown;
    if (!show_over && copied_ && copy_.frame == frame) {
        shown = copy_;
    } else {
        // After the exit, or at a retrace whose beginning the run stopped at
        // (the show waiting for it has written nothing since): text memory as
        // it stands.
        std::memcpy(shown.text.data(), display_.memory(), screen_size);
        shown.cursor = {show_over, display_.cursor_row(), display_.cursor_column()};
    }
    shown.frame = frame;
    return shown;
}

}  // namespace bbsad
