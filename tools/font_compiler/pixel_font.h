// Reads a pixel font stored as outlines (each dot a square of the em grid, as
// in the Ultimate Oldschool PC Font Pack) back into its bitmap, through
// FreeType: the glyph of a code point rendered at one pixel per dot.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace bbsad::font_tools {

struct FontError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class PixelFont {
public:
    // `rows` is the height of the em in dots; the font's outlines must lie on
    // that grid. Throws FontError for a file that is not such a font.
    PixelFont(std::vector<uint8_t> file, int rows);
    ~PixelFont();
    PixelFont(const PixelFont&) = delete;
    PixelFont& operator=(const PixelFont&) = delete;

    // The glyph of `code_point`, `width` dots wide and `rows` tall, one byte
    // per row, bit 7 the leftmost dot. Throws FontError if the font lacks it,
    // a point of its outline is off the dot grid or curved, or a dot lies
    // outside the cell.
    std::vector<uint8_t> glyph_rows(char32_t code_point, int width) const;

private:
    struct Library;
    std::vector<uint8_t> file_;  // FreeType reads the face from this buffer
    int rows_;
    int ascender_dots_ = 0;
    Library* freetype_ = nullptr;
};

}  // namespace bbsad::font_tools
