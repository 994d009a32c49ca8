// Area sampling, computed exactly in integers: a pixel x of a picture W wide
// covers dots [720x / W, 720(x+1) / W); measured in units of 1/W of a dot,
// that is [720x, 720x + 720) against dot k's [kW, kW + W). Lines likewise,
// in 400ths. A pixel's colour is the mix of the dots under it, rounded once.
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

constexpr uint32_t column_whole = picture_width;
constexpr uint32_t line_whole = picture_height;

}  // namespace

int largest_scale(int area_width, int area_height) {
    int scale = 1;
    while (presented_width(scale + 1) <= area_width && presented_height(scale + 1) <= area_height)
        ++scale;
    return scale;
}

Size fitted(int area_width, int area_height) {
    // The tallest whose width, rounded, fits: round(4h / 3) <= W while 4h <= 3W + 1.
    const int height = std::max(1, std::min(area_height, (3 * area_width + 1) / 4));
    return {std::max(1, std::min(area_width, (4 * height + 1) / 3)), height};
}

Placement centred(Size picture, int area_width, int area_height) {
    return {(area_width - picture.width) / 2, (area_height - picture.height) / 2, picture.width,
            picture.height};
}

void Scaler::cover(int dots, int pixels, std::vector<Taps>& taps, std::vector<uint16_t>& shares) {
    const auto n = uint32_t(dots);
    const auto w = uint32_t(pixels);
    taps.resize(size_t(pixels));
    for (uint32_t x = 0; x < w; ++x) {
        const uint32_t begin = x * n;
        const uint32_t end = begin + n;
        Taps& tap = taps[x];
        tap.first = uint16_t(begin / w);
        tap.at = uint32_t(shares.size());
        for (uint32_t k = tap.first; k * w < end; ++k) {
            shares.push_back(uint16_t(std::min(end, (k + 1) * w) - std::max(begin, k * w)));
            ++tap.count;
        }
    }
}

Scaler::Scaler(Size size) {
    cover(picture_width, std::max(1, size.width), columns_, shares_);
    cover(picture_height, std::max(1, size.height), lines_, shares_);
    line_rows_.reserve(lines_.size());
    uint16_t most = 1;
    for (const Taps& line : lines_) {
        most = std::max(most, line.count);
        const int first_row = line.first / cell_height;
        const int last_row = (line.first + line.count - 1) / cell_height;
        uint32_t rows = 0;
        for (int row = first_row; row <= last_row; ++row) rows |= 1u << row;
        line_rows_.push_back(rows);
    }
    // The sums of as many lines of dots as a line covers, then one line more.
    sum_lines_.assign(most, -1);
    sums_.assign((size_t(most) + 1) * columns_.size() * 3, 0);
}

Scaler::Lines Scaler::lines_of(uint32_t cell_rows) const {
    Lines lines{height(), 0};
    for (int y = 0; y < height(); ++y) {
        if ((line_rows_[size_t(y)] & cell_rows) == 0) continue;
        lines.first = std::min(lines.first, y);
        lines.end = y + 1;
    }
    if (lines.end == 0) lines.first = 0;
    return lines;
}

void Scaler::present_line(const uint8_t* dots, uint32_t* line) const {
    for (size_t x = 0; x < columns_.size(); ++x) {
        const Taps& column = columns_[x];
        const uint8_t* dot = dots + column.first;
        if (column.count == 1) {
            line[x] = palette_argb[dot[0]];
            continue;
        }
        uint32_t r = column_whole / 2;
        uint32_t g = column_whole / 2;
        uint32_t b = column_whole / 2;
        for (uint32_t tap = 0; tap < column.count; ++tap) {
            const Rgb colour = vga_palette[dot[tap]];
            const uint32_t share = shares_[column.at + tap];
            r += colour.r * share;
            g += colour.g * share;
            b += colour.b * share;
        }
        line[x] =
            argb(uint8_t(r / column_whole), uint8_t(g / column_whole), uint8_t(b / column_whole));
    }
}

// One line of dots mixed across as present_line does, the sums kept whole:
// red, green and blue of each pixel column in 720ths of the pixel.
void Scaler::sum_line(const uint8_t* dots, uint32_t* sums) const {
    for (size_t x = 0; x < columns_.size(); ++x, sums += 3) {
        const Taps& column = columns_[x];
        const uint8_t* dot = dots + column.first;
        uint32_t r = 0;
        uint32_t g = 0;
        uint32_t b = 0;
        for (uint32_t tap = 0; tap < column.count; ++tap) {
            const Rgb colour = vga_palette[dot[tap]];
            const uint32_t share = shares_[column.at + tap];
            r += colour.r * share;
            g += colour.g * share;
            b += colour.b * share;
        }
        sums[0] = r;
        sums[1] = g;
        sums[2] = b;
    }
}

const uint32_t* Scaler::sums_of(const Picture& picture, int dots) {
    const size_t slot = size_t(dots) % sum_lines_.size();
    uint32_t* sums = &sums_[slot * columns_.size() * 3];
    if (sum_lines_[slot] != dots) {
        sum_line(&picture[size_t(dots) * picture_width], sums);
        sum_lines_[slot] = dots;
    }
    return sums;
}

// A line over more than one line of dots: each pixel the mix of the dots in
// its rectangle, weighted by area (in 720ths × 400ths of the pixel), from
// the sums across of each line of dots it covers.
void Scaler::present_blend(const Picture& picture, const Taps& line, uint32_t* out) {
    constexpr uint32_t whole = column_whole * line_whole;
    const size_t width = columns_.size();
    if (line.count == 2) {
        const uint32_t* upper = sums_of(picture, line.first);
        const uint32_t* lower = sums_of(picture, line.first + 1);
        const uint32_t up = shares_[line.at];
        const uint32_t down = shares_[line.at + 1];
        for (size_t x = 0; x < width; ++x, upper += 3, lower += 3)
            out[x] = argb(uint8_t((up * upper[0] + down * lower[0] + whole / 2) / whole),
                          uint8_t((up * upper[1] + down * lower[1] + whole / 2) / whole),
                          uint8_t((up * upper[2] + down * lower[2] + whole / 2) / whole));
        return;
    }
    // Below 1x: more lines of dots to a line. Their sums are added up in the
    // scratch line after the ring's.
    uint32_t* total = &sums_[sum_lines_.size() * width * 3];
    std::fill_n(total, width * 3, whole / 2);
    for (uint32_t down = 0; down < line.count; ++down) {
        const uint32_t* sums = sums_of(picture, line.first + int(down));
        const uint32_t height = shares_[line.at + down];
        for (size_t i = 0; i < width * 3; ++i) total[i] += height * sums[i];
    }
    for (size_t x = 0; x < width; ++x)
        out[x] = argb(uint8_t(total[3 * x] / whole), uint8_t(total[3 * x + 1] / whole),
                      uint8_t(total[3 * x + 2] / whole));
}

void Scaler::present(const Picture& picture, uint32_t cell_rows, uint32_t* pixels, size_t pitch) {
    std::fill(sum_lines_.begin(), sum_lines_.end(), -1);  // the picture may be new
    const size_t line_bytes = columns_.size() * sizeof(uint32_t);
    const uint32_t* previous = nullptr;  // the last line written from one line of dots
    int previous_dots = -1;
    for (size_t y = 0; y < lines_.size(); ++y) {
        if ((line_rows_[y] & cell_rows) == 0) continue;
        const Taps& line = lines_[y];
        uint32_t* out = pixels + y * pitch;
        if (line.count > 1) {
            present_blend(picture, line, out);
        } else if (previous != nullptr && previous_dots == line.first) {
            std::memcpy(out, previous, line_bytes);  // the same dots as the line above
        } else {
            present_line(&picture[size_t(line.first) * picture_width], out);
            previous = out;
            previous_dots = line.first;
        }
    }
}

}  // namespace bbsad::vga
