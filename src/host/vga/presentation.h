// The picture as a monitor showed it: 720×400 dots on a 4:3 screen, so each
// dot 1.35 times as tall as wide. The height is a whole multiple of 400 (a
// fractional vertical scale would make horizontal lines uneven) and the width
// matches at 4:3. Columns are sampled by area: a pixel inside one dot takes
// its colour, one on the edge between two dots the mix of both, weighted by
// how much of each it covers; so edges stay sharp, blended over one pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vga/rasterizer.h"

namespace bbsad::vga {

// round(400 × scale × 4/3): 533, 1067, 1600, 2133, ...
constexpr int presented_width(int scale) {
    return (3200 * scale + 3) / 6;
}
constexpr int presented_height(int scale) {
    return picture_height * scale;
}

// The largest whole scale (at least 1) whose picture fits an area.
int largest_scale(int area_width, int area_height);

// Where a picture at `scale` stands centred in an area: black bars around it
// when the area's shape differs (negative offsets when it is smaller).
struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
Placement centred(int scale, int area_width, int area_height);

// An opaque colour as a 32-bit 0xAARRGGBB value.
constexpr uint32_t argb(uint8_t r, uint8_t g, uint8_t b) {
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

class Scaler {
public:
    explicit Scaler(int scale);

    int scale() const { return scale_; }
    int width() const { return presented_width(scale_); }
    int height() const { return presented_height(scale_); }

    // Writes the presented lines of the cell rows in `cell_rows` (bit r for
    // row r) as 0xAARRGGBB pixels, `pitch` pixels from one line to the next.
    void present(const Picture& picture, uint32_t cell_rows, uint32_t* pixels, size_t pitch) const;
    // Every line.
    void present(const Picture& picture, uint32_t* pixels, size_t pitch) const {
        present(picture, all_cell_rows, pixels, pitch);
    }

private:
    // The dots a pixel column covers: `first` and up to two more, with the
    // share of each in 720ths of the pixel.
    struct Column {
        uint16_t first = 0;
        uint16_t share[3] = {0, 0, 0};
    };

    void present_line(const uint8_t* dots, uint32_t* line) const;

    int scale_;
    std::vector<Column> columns_;
};

}  // namespace bbsad::vga
