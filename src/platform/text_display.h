// The colour text display: page 0 of text memory, the cursor, and the
// vertical retrace flag, driven by a display clock of 70.086 frames a second.
#pragma once

#include <array>
#include <cstdint>

#include "platform/clock.h"
#include "platform/pc.h"

namespace bbsad {

class TextDisplay;

// The host side of the display: told at every retrace begin and mode set.
class DisplayObserver {
public:
    virtual ~DisplayObserver() = default;
    virtual void on_retrace_begin(const TextDisplay& display) = 0;
    virtual void on_text_mode_set(const TextDisplay& /*display*/) {}
};

class TextDisplay {
public:
    explicit TextDisplay(Clock& clock) : clock_(clock) { set_text_mode(); }

    uint8_t* memory() { return memory_.data(); }
    const uint8_t* memory() const { return memory_.data(); }

    void set_text_mode();
    void set_cursor(uint8_t row, uint8_t column, uint8_t page);
    uint8_t cursor_row() const { return cursor_row_; }
    uint8_t cursor_column() const { return cursor_column_; }

    // The retrace flag. A poll that would give the same answer as the poll
    // before it first waits on the clock for the next edge, so polling loops
    // sleep (live) or jump (virtual) instead of spinning.
    bool retrace_active();

    // Retraces whose beginning has been observed, and those whose end has.
    uint64_t retraces_ended() const { return retraces_ended_; }

    void set_observer(DisplayObserver* observer) { observer_ = observer; }
    Clock& clock() const { return clock_; }

private:
    Clock& clock_;
    DisplayObserver* observer_ = nullptr;
    std::array<uint8_t, screen_size> memory_{};
    uint8_t cursor_row_ = 0;
    uint8_t cursor_column_ = 0;
    int last_poll_ = -1;  // -1: none yet; else the last answer
    uint64_t last_frame_ = UINT64_MAX;
    uint64_t retraces_ended_ = 0;
};

}  // namespace bbsad
