// Reads a pixel font stored as TrueType outlines (each dot a square of the
// em grid, as in the Ultimate Oldschool PC Font Pack) back into its bitmap:
// the glyph of a code point as rows of dots, sampled at the dot centres.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace bbsad::font_tools {

struct FontError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TrueTypeBitmapFont {
public:
    // `rows` is the height of the em in dots; the font's outlines must lie on
    // that grid. Throws FontError for a file that is not such a font.
    TrueTypeBitmapFont(std::vector<uint8_t> file, int rows);

    // The glyph of `code_point`, `width` dots wide and `rows` tall, one byte
    // per row, bit 7 the leftmost dot. Throws FontError if the font lacks it
    // or a dot of its outline lies outside the cell.
    std::vector<uint8_t> glyph_rows(char32_t code_point, int width) const;

private:
    struct Point {
        int32_t x;
        int32_t y;
    };
    using Contour = std::vector<Point>;

    uint16_t u16(size_t offset) const;
    int16_t s16(size_t offset) const;
    uint32_t u32(size_t offset) const;
    size_t table(const char* tag) const;
    uint16_t glyph_index(char32_t code_point) const;
    std::vector<Contour> outline(uint16_t glyph) const;

    std::vector<uint8_t> file_;
    int rows_;
    int units_per_dot_ = 0;
    int ascender_ = 0;
    bool long_offsets_ = false;
    size_t cmap_subtable_ = 0;
    size_t loca_ = 0;
    size_t glyf_ = 0;
    uint16_t glyph_count_ = 0;
};

}  // namespace bbsad::font_tools
