// The picture of 720×400 dots shown at any size, measured the slow way: each
// pixel the mix of the dots under its rectangle, weighted in floating point
// by the area of each that it covers, then rounded. What the tests hold the
// presentation and the window to.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bbsad::testing_fit {

// `dots`: 720×400 colours as 0xAARRGGBB, row by row. Returns `width`×`height`
// opaque colours, row by row.
inline std::vector<uint32_t> covered_area_mix(const std::vector<uint32_t>& dots, int width,
                                              int height) {
    constexpr int dots_across = 720;
    constexpr int dots_down = 400;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    const auto round = [](double v) { return uint32_t(std::floor(v + 0.5 + 1e-9)); };
    for (int y = 0; y < height; ++y) {
        const double top = y * double(dots_down) / height;
        const double bottom = (y + 1) * double(dots_down) / height;
        for (int x = 0; x < width; ++x) {
            const double left = x * double(dots_across) / width;
            const double right = (x + 1) * double(dots_across) / width;
            const double area = (right - left) * (bottom - top);
            double r = 0, g = 0, b = 0;
            for (int line = int(std::floor(top)); line < bottom && line < dots_down; ++line) {
                const double tall = std::min(bottom, line + 1.0) - std::max(top, double(line));
                for (int dot = int(std::floor(left)); dot < right && dot < dots_across; ++dot) {
                    const double part =
                        tall * (std::min(right, dot + 1.0) - std::max(left, double(dot))) / area;
                    const uint32_t colour = dots[size_t(line) * dots_across + size_t(dot)];
                    r += part * double((colour >> 16) & 0xFF);
                    g += part * double((colour >> 8) & 0xFF);
                    b += part * double(colour & 0xFF);
                }
            }
            pixels[size_t(y) * size_t(width) + size_t(x)] =
                0xFF000000u | round(r) << 16 | round(g) << 8 | round(b);
        }
    }
    return pixels;
}

}  // namespace bbsad::testing_fit
