// Cell by cell: the glyph row from the font, widened to nine dots, each dot
// the foreground or background index, with the cursor lines on top.
#include "platform/vga/rasterizer.h"

#include "platform/vga/font.h"
#include "platform/vga/palette.h"

namespace bbsad::vga {
namespace {

constexpr bool repeats_eighth_column(uint8_t code) {
    return code >= 0xC0 && code <= 0xDF;
}

void draw_cell(Picture& picture, int row, int column, uint8_t code, uint8_t attribute,
               bool blink_on, bool cursor_on) {
    const uint8_t background = attribute_background(attribute);
    const uint8_t foreground =
        (attribute_blink(attribute) && !blink_on) ? background : attribute_foreground(attribute);
    uint8_t* dots =
        &picture[size_t(row) * cell_height * picture_width + size_t(column) * cell_width];
    for (int line = 0; line < cell_height; ++line, dots += picture_width) {
        if (cursor_on && line >= cursor_first_line && line <= cursor_last_line) {
            // The cursor takes the character's own foreground, blinking or not.
            for (int x = 0; x < cell_width; ++x) dots[x] = attribute_foreground(attribute);
            continue;
        }
        const uint8_t bits = glyph_row(code, line);
        for (int x = 0; x < 8; ++x) dots[x] = (bits & (0x80 >> x)) ? foreground : background;
        dots[8] = (repeats_eighth_column(code) && (bits & 0x01)) ? foreground : background;
    }
}

bool cursor_shown(const TextFrame& frame) {
    return frame.cursor.visible && cursor_blink_on(frame.frame) && frame.cursor.row < screen_rows &&
           frame.cursor.column < screen_columns;
}

}  // namespace

uint32_t Rasterizer::draw(const TextFrame& frame) {
    const bool blink_on = character_blink_on(frame.frame);
    const bool cursor_on = cursor_shown(frame);
    const bool blink_changed = blink_on != shown_blink_on_;
    const bool cursor_changed = cursor_on != shown_cursor_on_ ||
                                frame.cursor.row != shown_cursor_.row ||
                                frame.cursor.column != shown_cursor_.column;
    uint32_t changed_rows = 0;
    for (int row = 0; row < screen_rows; ++row) {
        for (int column = 0; column < screen_columns; ++column) {
            const size_t at = size_t(row) * screen_columns * 2 + size_t(column) * 2;
            const uint8_t code = frame.text[at];
            const uint8_t attribute = frame.text[at + 1];
            const bool here = cursor_on && row == frame.cursor.row && column == frame.cursor.column;
            const bool was_here =
                shown_cursor_on_ && row == shown_cursor_.row && column == shown_cursor_.column;
            const bool stale = !valid_ || code != shown_[at] || attribute != shown_[at + 1] ||
                               (blink_changed && attribute_blink(attribute)) ||
                               (cursor_changed && (here || was_here));
            if (!stale) continue;
            draw_cell(picture_, row, column, code, attribute, blink_on, here);
            shown_[at] = code;
            shown_[at + 1] = attribute;
            changed_rows |= 1u << row;
        }
    }
    shown_cursor_ = frame.cursor;
    shown_cursor_on_ = cursor_on;
    shown_blink_on_ = blink_on;
    valid_ = true;
    return changed_rows;
}

void rasterize(const TextFrame& frame, Picture& picture) {
    const bool blink_on = character_blink_on(frame.frame);
    const bool cursor_on = cursor_shown(frame);
    for (int row = 0; row < screen_rows; ++row) {
        for (int column = 0; column < screen_columns; ++column) {
            const size_t at = size_t(row) * screen_columns * 2 + size_t(column) * 2;
            draw_cell(picture, row, column, frame.text[at], frame.text[at + 1], blink_on,
                      cursor_on && row == frame.cursor.row && column == frame.cursor.column);
        }
    }
}

}  // namespace bbsad::vga
