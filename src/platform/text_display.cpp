// Text memory and the retrace clock. Frame k's retrace occupies its first two
// lines, dots [k × 359,200, k × 359,200 + 1,600) of the display clock.
#include "platform/text_display.h"

#include "platform/timebase.h"

namespace bbsad {

void TextDisplay::set_text_mode() {
    for (int i = 0; i < screen_size; i += 2) {
        memory_[i] = 0x20;
        memory_[i + 1] = 0x07;
    }
    cursor_row_ = 0;
    cursor_column_ = 0;
    if (observer_ != nullptr) observer_->on_text_mode_set(*this);
}

void TextDisplay::set_cursor(uint8_t row, uint8_t column, uint8_t /*page*/) {
    cursor_row_ = row;
    cursor_column_ = column;
}

bool TextDisplay::retrace_active() {
    const uint64_t dots = dots_of_ns(clock_.now_ns());
    uint64_t frame = dots / dots_per_frame;
    bool active = dots % dots_per_frame < dots_per_retrace;
    if (last_poll_ == int(active)) {
        // Polled again with no change: sleep (or jump) to the next edge, the
        // end of this retrace or the beginning of the next one. The answer is
        // the state that edge begins, even if a live clock wakes a little late.
        if (active) {
            clock_.wait_until_ns(ns_of_dots_ceil(frame * dots_per_frame + dots_per_retrace));
        } else {
            ++frame;
            clock_.wait_until_ns(ns_of_dots_ceil(frame * dots_per_frame));
        }
        active = !active;
    }
    if (active && (last_poll_ != 1 || frame != last_frame_)) {
        last_frame_ = frame;
        if (observer_ != nullptr) observer_->on_retrace_begin(*this);
    }
    if (!active && last_poll_ == 1) ++retraces_ended_;
    last_poll_ = int(active);
    return active;
}

}  // namespace bbsad
