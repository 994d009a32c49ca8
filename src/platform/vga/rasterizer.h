// The VGA's text mode as dots: 4,000 bytes of text memory become a 720×400
// picture of palette indices, 80×25 cells of 9×16 dots. The ninth column of a
// cell repeats the eighth for C0h-DFh (the line-drawing and block characters)
// and is background for every other code. With blink enabled (as mode 03h
// leaves it) attribute bit 7 blinks the character; the cursor is scan lines
// 13-14 of its cell in the cell's foreground colour, blinking twice as fast.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/pc.h"

namespace bbsad::vga {

inline constexpr int cell_width = 9;
inline constexpr int cell_height = 16;
inline constexpr int picture_width = screen_columns * cell_width;  // 720
inline constexpr int picture_height = screen_rows * cell_height;   // 400
inline constexpr int cursor_first_line = 13;
inline constexpr int cursor_last_line = 14;
// Frames in one period of each blink: the cursor shows for the first half of
// every 16 frames, a blinking character's foreground for the first half of 32.
inline constexpr uint64_t cursor_blink_frames = 16;
inline constexpr uint64_t character_blink_frames = 32;

inline constexpr uint32_t all_cell_rows = (1u << screen_rows) - 1;  // bit r for row r

// One palette index (0-15) per dot, row by row.
using Picture = std::array<uint8_t, std::size_t(picture_width) * picture_height>;

struct Cursor {
    bool visible = false;
    uint8_t row = 0;
    uint8_t column = 0;
};

// What the display shows in one frame: text memory, the cursor, and the
// frame's number since the mode was set (it sets the blink phases).
struct TextFrame {
    const uint8_t* text = nullptr;  // screen_size bytes
    Cursor cursor;
    uint64_t frame = 0;
};

constexpr bool cursor_blink_on(uint64_t frame) {
    return frame % cursor_blink_frames < cursor_blink_frames / 2;
}
constexpr bool character_blink_on(uint64_t frame) {
    return frame % character_blink_frames < character_blink_frames / 2;
}

// Draws whole frames into a picture it owns, redrawing only the cells that
// differ from the frame drawn before. No allocation after construction.
class Rasterizer {
public:
    // Draws `frame` and returns the cell rows that changed, bit r for row r.
    uint32_t draw(const TextFrame& frame);
    // The next draw redraws every cell.
    void invalidate() { valid_ = false; }
    const Picture& picture() const { return picture_; }

private:
    Picture picture_{};
    std::array<uint8_t, screen_size> shown_{};
    Cursor shown_cursor_;
    bool shown_cursor_on_ = false;
    bool shown_blink_on_ = false;
    bool valid_ = false;
};

// The whole picture of one frame, drawn from nothing.
void rasterize(const TextFrame& frame, Picture& picture);

}  // namespace bbsad::vga
