// The picture as a monitor showed it: 720×400 dots on a 4:3 screen, so each
// dot 1.35 times as tall as wide. At a whole scale the height is a whole
// multiple of 400 and the width matches at 4:3; in a window or a page the
// picture is the largest 4:3 that fits, whole or not. Pixels are sampled by
// area: a pixel inside one dot takes its colour, one on the edge between dots
// the mix of them, weighted by how much of each it covers; so edges stay
// sharp, blended over one pixel (as when each dot is first repeated a whole
// number of times and that picture then reduced by area).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vga/rasterizer.h"

namespace bbsad::vga {

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// round(400 × scale × 4/3): 533, 1067, 1600, 2133, ...
constexpr int presented_width(int scale) {
    return (3200 * scale + 3) / 6;
}
constexpr int presented_height(int scale) {
    return picture_height * scale;
}
constexpr Size presented_size(int scale) {
    return {presented_width(scale), presented_height(scale)};
}

// The largest whole scale (at least 1) whose picture fits an area.
int largest_scale(int area_width, int area_height);

// The largest 4:3 picture (at least 1×1) in an area: as tall as the area
// allows, and as wide as 4:3 of that to the nearest pixel. An area that holds
// a whole scale's picture (533×400, 1067×800, ...) exactly gets that picture. The web page fits its
// view by the same arithmetic (src/host/web/page.js, `fitted`).
Size fitted(int area_width, int area_height);

// Where a picture stands centred in an area: black bars around it when the
// area's shape differs (negative offsets when it is smaller).
struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
Placement centred(Size picture, int area_width, int area_height);

// An opaque colour as a 32-bit 0xAARRGGBB value.
constexpr uint32_t argb(uint8_t r, uint8_t g, uint8_t b) {
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

class Scaler {
public:
    // The picture at a whole scale.
    explicit Scaler(int scale) : Scaler(presented_size(scale < 1 ? 1 : scale)) {}
    // The picture at any size (at least 1×1).
    explicit Scaler(Size size);

    int width() const { return int(columns_.size()); }
    int height() const { return int(lines_.size()); }
    Size size() const { return {width(), height()}; }

    // The presented lines [first, end) that show the cell rows in
    // `cell_rows` (bit r for row r); {0, 0} for none.
    struct Lines {
        int first = 0;
        int end = 0;
    };
    Lines lines_of(uint32_t cell_rows) const;

    // Writes the presented lines that show the cell rows in `cell_rows` as
    // 0xAARRGGBB pixels, `pitch` pixels from one line to the next. (A line on
    // the edge between two cell rows is written for either.)
    // (Not const: lines between lines of dots are mixed from sums kept here.)
    void present(const Picture& picture, uint32_t cell_rows, uint32_t* pixels, size_t pitch);
    // Every line.
    void present(const Picture& picture, uint32_t* pixels, size_t pitch) {
        present(picture, all_cell_rows, pixels, pitch);
    }

private:
    // The dots (columns or lines) a pixel covers: `count` of them from
    // `first`, the share of each in shares_[at...], counted in 720ths (of a
    // pixel column) or 400ths (of a pixel line).
    struct Taps {
        uint16_t first = 0;
        uint16_t count = 0;
        uint32_t at = 0;
    };
    static void cover(int dots, int pixels, std::vector<Taps>& taps, std::vector<uint16_t>& shares);

    void present_line(const uint8_t* dots, uint32_t* line) const;
    void sum_line(const uint8_t* dots, uint32_t* sums) const;
    const uint32_t* sums_of(const Picture& picture, int dots);
    void present_blend(const Picture& picture, const Taps& line, uint32_t* out);

    std::vector<Taps> columns_;
    std::vector<Taps> lines_;
    std::vector<uint16_t> shares_;
    std::vector<uint32_t> line_rows_;  // per presented line: the cell rows it shows
    // A ring of lines of dots summed across (red, green, blue per pixel
    // column), the line of dots each slot holds (-1: none), and one more line
    // to add them up in.
    std::vector<uint32_t> sums_;
    std::vector<int> sum_lines_;
};

}  // namespace bbsad::vga
