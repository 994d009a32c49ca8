// What the VGA shows of a text display at an instant: its text memory, the
// frame number that sets the blink phases, and the cursor, which the front
// ends hide while the show runs and show (blinking) once it has ended, on the
// closing screen at the row the show left it.
#pragma once

#include <cstdint>

#include "platform/text_display.h"
#include "platform/timebase.h"
#include "platform/vga/rasterizer.h"

namespace bbsad {

// The display frame under way at `ns` of the display clock.
constexpr uint64_t frame_at_ns(int64_t ns) {
    return dots_of_ns(ns) / dots_per_frame;
}

inline vga::TextFrame text_frame(const TextDisplay& display, uint64_t frame, bool show_over) {
    return {display.memory(), {show_over, display.cursor_row(), display.cursor_column()}, frame};
}

}  // namespace bbsad
