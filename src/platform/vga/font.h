// The VGA's 8x16 text font in code page 437 order: 16 bytes a glyph, one a
// row from the top, bit 7 the leftmost dot. It is read at build time from
// Px_IBM_VGA8.ttf of Debian's fonts-pc (VileR, CC BY-SA 4.0).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bbsad::vga {

inline constexpr int glyph_rows = 16;
inline constexpr int font_bytes = 256 * glyph_rows;

extern const std::array<uint8_t, font_bytes> font;

// Row `row` (0-15) of the glyph of `code`.
inline uint8_t glyph_row(uint8_t code, int row) {
    return font[std::size_t(code) * glyph_rows + std::size_t(row)];
}

}  // namespace bbsad::vga
