// What the VGA shows of a text display at an instant. The moment rule, the
// same for every output (the cast, --screenshot --at, the window, the page):
// the frame on the display at moment T is the latest frame whose retrace
// began at or before T, and it shows text memory as it stood at that
// retrace's beginning. That is the instant every front end takes its copy
// (the show draws after a retrace and waits for the next one, so a copy taken
// then is never half-drawn), and the instant the cast stamps its event. Once
// the show has exited, the display shows text memory as the show left it,
// from the exit on. The frame number sets the blink phases; the cursor is
// hidden while the show runs and shown (blinking) once it has ended, on the
// closing screen at the row the show left it.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"
#include "platform/text_display.h"
#include "platform/timebase.h"
#include "platform/vga/rasterizer.h"

namespace bbsad {

// The frame on the display at `ns` of the display clock: the latest frame
// whose retrace began at or before it.
constexpr uint64_t frame_on_display(int64_t ns) {
    return dots_of_ns(ns) / dots_per_frame;
}

// The first nanosecond of frame `frame`'s retrace (the display clock's wake-up
// for that retrace edge): frame_on_display gives `frame` from here on.
constexpr int64_t retrace_begin_ns(uint64_t frame) {
    return ns_of_dots_ceil(frame * dots_per_frame);
}

inline vga::TextFrame text_frame(const TextDisplay& display, uint64_t frame, bool show_over) {
    return {display.memory(), {show_over, display.cursor_row(), display.cursor_column()}, frame};
}

// A frame as the display showed it, with its own copy of text memory.
struct ShownFrame {
    std::array<uint8_t, screen_size> text{};
    vga::Cursor cursor;
    uint64_t frame = 0;
    vga::TextFrame view() const { return {text.data(), cursor, frame}; }
};

// Watches a display and says, by the moment rule, which frame it shows.
class FrameOnDisplay final : public DisplayObserver {
public:
    explicit FrameOnDisplay(const TextDisplay& display) : display_(display) {}

    void on_retrace_begin(const TextDisplay& display) override;

    // The frame on the display at `ns`, which lies at or after the latest
    // retrace begin observed and at or before the display clock's time, with
    // nothing written since (the show is waiting, or, with `show_over`, has
    // exited at or before `ns`).
    ShownFrame at(int64_t ns, bool show_over) const;

private:
    const TextDisplay& display_;
    ShownFrame copy_;
    bool copied_ = false;
};

}  // namespace bbsad
