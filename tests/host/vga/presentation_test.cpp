// The 4:3 presentation: the sizes at each whole scale, the fit in a window,
// and the columns as the area each pixel covers of the dots below it, checked
// against the same areas measured in floating point.
#include "host/vga/presentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/vga/palette.h"

namespace bbsad::vga {
namespace {

TEST(Presentation, WholeScalesAtFourToThree) {
    struct Case {
        int scale;
        int width;
        int height;
    };
    for (const Case c :
         {Case{1, 533, 400}, Case{2, 1067, 800}, Case{3, 1600, 1200}, Case{4, 2133, 1600}}) {
        EXPECT_EQ(presented_width(c.scale), c.width) << c.scale;
        EXPECT_EQ(presented_height(c.scale), c.height) << c.scale;
        // Each dot 1.35 times as tall as wide, to the nearest pixel of width.
        EXPECT_NEAR(double(c.height) / 400.0 / (double(c.width) / 720.0), 1.35, 0.002);
    }
}

TEST(Presentation, TheLargestScaleThatFitsCentredOnBlack) {
    struct Case {
        int area_width;
        int area_height;
        int scale;
        Placement placement;
    };
    for (const Case c : {
             Case{1067, 800, 2, {0, 0, 1067, 800}},
             Case{1066, 800, 1, {266, 200, 533, 400}},    // one pixel too narrow for 2x
             Case{1920, 1080, 2, {426, 140, 1067, 800}},  // wide: bars left and right
             Case{1600, 1200, 3, {0, 0, 1600, 1200}}, Case{1280, 1024, 2, {106, 112, 1067, 800}},
             Case{3840, 2160, 5, {586, 80, 2667, 2000}},
             Case{300, 200, 1, {-116, -100, 533, 400}},  // smaller than 1x: centred, cut
         }) {
        SCOPED_TRACE(std::to_string(c.area_width) + "x" + std::to_string(c.area_height));
        const int scale = largest_scale(c.area_width, c.area_height);
        EXPECT_EQ(scale, c.scale);
        const Placement p = centred(scale, c.area_width, c.area_height);
        EXPECT_EQ(p.x, c.placement.x);
        EXPECT_EQ(p.y, c.placement.y);
        EXPECT_EQ(p.width, c.placement.width);
        EXPECT_EQ(p.height, c.placement.height);
    }
}

// A picture whose every dot differs from its neighbours: colour (x + 3y) mod 16.
std::unique_ptr<Picture> stripes() {
    auto picture = std::make_unique<Picture>();
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x)
            (*picture)[size_t(y) * picture_width + size_t(x)] = uint8_t((x + 3 * y) % 16);
    return picture;
}

// The colour of pixel column `x` at `width`: the dots under it mixed by the
// length of each that the pixel covers.
uint32_t covered_mix(const uint8_t* dots, int x, int width) {
    const double begin = x * 720.0 / width;
    const double end = (x + 1) * 720.0 / width;
    double r = 0, g = 0, b = 0;
    for (int k = int(std::floor(begin)); k < end && k < picture_width; ++k) {
        const double part = (std::min(end, k + 1.0) - std::max(begin, double(k))) / (end - begin);
        r += part * vga_palette[dots[k]].r;
        g += part * vga_palette[dots[k]].g;
        b += part * vga_palette[dots[k]].b;
    }
    const auto round = [](double v) { return uint8_t(std::floor(v + 0.5 + 1e-9)); };
    return argb(round(r), round(g), round(b));
}

TEST(Presentation, PixelsMixTheDotsTheyCoverAndLinesRepeat) {
    const auto picture = stripes();
    for (int scale : {1, 2, 3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const Scaler scaler(scale);
        const size_t pitch = size_t(scaler.width()) + 7;  // a pitch wider than a line
        std::vector<uint32_t> pixels(pitch * size_t(scaler.height()), 0);
        scaler.present(*picture, pixels.data(), pitch);
        int mismatches = 0;
        for (int y = 0; y < scaler.height(); ++y) {
            const uint8_t* dots = &(*picture)[size_t(y / scale) * picture_width];
            for (int x = 0; x < scaler.width(); ++x)
                if (pixels[size_t(y) * pitch + size_t(x)] != covered_mix(dots, x, scaler.width()))
                    ++mismatches;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(Presentation, AtTwiceAndMoreOnlyAPixelWithAnEdgeInsideIsBlended) {
    auto picture = std::make_unique<Picture>();
    for (int x = 0; x < picture_width; ++x) (*picture)[size_t(x)] = x % 2 ? 15 : 0;
    for (int scale : {2, 3, 5}) {
        const Scaler scaler(scale);
        std::vector<uint32_t> pixels(size_t(scaler.width()) * size_t(scaler.height()));
        scaler.present(*picture, 1u, pixels.data(), size_t(scaler.width()));
        for (int x = 0; x < scaler.width(); ++x) {
            // Dot edges strictly inside the pixel, counted in units of 1/width of a dot.
            const int begin = x * picture_width;
            const int end = begin + picture_width;
            int edges = 0;
            for (int k = begin / scaler.width() + 1; k * scaler.width() < end; ++k) ++edges;
            const uint32_t pixel = pixels[size_t(x)];
            const bool solid = pixel == argb(0, 0, 0) || pixel == argb(255, 255, 255);
            EXPECT_LE(edges, 1) << "scale " << scale << " x " << x;
            // (A pixel that an edge only grazes may still round to a whole colour.)
            EXPECT_TRUE(solid || edges == 1) << "scale " << scale << " x " << x;
            EXPECT_TRUE(edges != 0 || solid) << "scale " << scale << " x " << x;
        }
    }
}

TEST(Presentation, OnlyTheAskedCellRowsAreWritten) {
    const auto picture = stripes();
    const Scaler scaler(2);
    const size_t pitch = size_t(scaler.width());
    std::vector<uint32_t> pixels(pitch * size_t(scaler.height()), 0x12345678u);
    scaler.present(*picture, 1u << 3 | 1u << 24, pixels.data(), pitch);
    for (int y = 0; y < scaler.height(); ++y) {
        const int row = y / (2 * cell_height);
        const bool written = row == 3 || row == 24;
        EXPECT_EQ(pixels[size_t(y) * pitch + 500] != 0x12345678u, written) << "line " << y;
    }
}

}  // namespace
}  // namespace bbsad::vga
