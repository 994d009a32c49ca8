// Area sampling of the dot columns, computed exactly in integers: a pixel x
// of a picture W wide covers dots [720x / W, 720(x+1) / W); measured in units
// of 1/W of a dot, that is [720x, 720x + 720) against dot k's [kW, kW + W).
#include "host/vga/presentation.h"

#include <algorithm>
#include <cstring>

#include "platform/vga/palette.h"

namespace bbsad::vga {
namespace {

constexpr std::array<uint32_t, 16> palette_argb = [] {
    std::array<uint32_t, 16> table{};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = argb(vga_palette[i].r, vga_palette[i].g, vga_palette[i].b);
    return table;
}();

constexpr uint32_t share_whole = picture_width;

}  // namespace

int largest_scale(int area_width, int area_height) {
    int scale = 1;
    while (presented_width(scale + 1) <= area_width && presented_height(scale + 1) <= area_height)
        ++scale;
    return scale;
}

Placement centred(int scale, int area_width, int area_height) {
    const int width = presented_width(scale);
    const int height = presented_height(scale);
    return {(area_width - width) / 2, (area_height - height) / 2, width, height};
}

Scaler::Scaler(int scale) : scale_(std::max(scale, 1)), columns_(size_t(width())) {
    const auto w = uint32_t(width());
    for (uint32_t x = 0; x < w; ++x) {
        const uint32_t begin = x * share_whole;
        const uint32_t end = begin + share_whole;
        Column& column = columns_[x];
        column.first = uint16_t(begin / w);
        for (uint32_t k = column.first, tap = 0; k * w < end && tap < 3; ++k, ++tap) {
            const uint32_t from = std::max(begin, k * w);
            const uint32_t to = std::min(end, (k + 1) * w);
            column.share[tap] = uint16_t(to - from);
        }
    }
}

void Scaler::present_line(const uint8_t* dots, uint32_t* line) const {
    for (size_t x = 0; x < columns_.size(); ++x) {
        const Column& column = columns_[x];
        const uint8_t* dot = dots + column.first;
        if (column.share[0] == share_whole) {
            line[x] = palette_argb[dot[0]];
            continue;
        }
        uint32_t r = share_whole / 2;
        uint32_t g = share_whole / 2;
        uint32_t b = share_whole / 2;
        for (int tap = 0; tap < 3 && column.share[tap] != 0; ++tap) {
            const Rgb colour = vga_palette[dot[tap]];
            r += colour.r * uint32_t(column.share[tap]);
            g += colour.g * uint32_t(column.share[tap]);
            b += colour.b * uint32_t(column.share[tap]);
        }
        line[x] =
            argb(uint8_t(r / share_whole), uint8_t(g / share_whole), uint8_t(b / share_whole));
    }
}

void Scaler::present(const Picture& picture, uint32_t cell_rows, uint32_t* pixels,
                     size_t pitch) const {
    const size_t line_bytes = size_t(width()) * sizeof(uint32_t);
    for (int row = 0; row < screen_rows; ++row) {
        if ((cell_rows & (1u << row)) == 0) continue;
        for (int y = row * cell_height; y < (row + 1) * cell_height; ++y) {
            uint32_t* first = pixels + size_t(y) * size_t(scale_) * pitch;
            present_line(&picture[size_t(y) * picture_width], first);
            for (int copy = 1; copy < scale_; ++copy)
                std::memcpy(first + size_t(copy) * pitch, first, line_bytes);
        }
    }
}

}  // namespace bbsad::vga
