// The 4:3 presentation: the sizes at each whole scale, the fit in a window,
// and the columns as the area each pixel covers of the dots below it, checked
// against the same areas measured in floating point.
#include "host/vga/presentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/vga/palette.h"
#include "support/area_mix.h"
#include "support/fitted_sizes.h"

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

TEST(Presentation, TheLargestWholeScaleThatFits) {
    struct Case {
        int area_width;
        int area_height;
        int scale;
    };
    for (const Case c : {Case{1067, 800, 2}, Case{1066, 800, 1},  // one pixel too narrow for 2x
                         Case{1920, 1080, 2}, Case{1600, 1200, 3}, Case{1280, 1024, 2},
                         Case{3840, 2160, 5}, Case{300, 200, 1}}) {
        EXPECT_EQ(largest_scale(c.area_width, c.area_height), c.scale)
            << c.area_width << "x" << c.area_height;
    }
}

TEST(Presentation, TheLargestFourToThreeThatFitsTheSharedTable) {
    const auto sizes = testing_fit::fitted_sizes();
    ASSERT_GE(sizes.size(), 8u) << "tests/support/fitted_sizes.txt is missing or unread";
    for (const auto& c : sizes) {
        EXPECT_EQ(fitted(c.area_width, c.area_height), (Size{c.width, c.height})) << c.line;
    }
}

TEST(Presentation, FittedFitsIsFourToThreeAndNoneLargerWould) {
    int whole = 0;
    for (int area_width = 1; area_width <= 2200; area_width += 7) {
        for (int area_height = 1; area_height <= 1700; area_height += 13) {
            const Size size = fitted(area_width, area_height);
            SCOPED_TRACE(std::to_string(area_width) + "x" + std::to_string(area_height));
            ASSERT_GE(size.width, 1);
            ASSERT_GE(size.height, 1);
            if (area_width >= 2 && area_height >= 2) {
                ASSERT_LE(size.width, area_width);
                ASSERT_LE(size.height, area_height);
                // As wide as 4:3 to the nearest pixel.
                ASSERT_LE(std::abs(3 * size.width - 4 * size.height), 1);
                // One line taller would not fit: the area's height, or 4:3 of
                // one more line, rounded, wider than the area.
                ASSERT_TRUE(size.height == area_height ||
                            (4 * (size.height + 1) + 1) / 3 > area_width);
            }
            // A whole scale's height gives exactly that scale's picture.
            if (size.height % picture_height == 0) {
                ++whole;
                ASSERT_EQ(size, presented_size(size.height / picture_height));
            }
        }
    }
    EXPECT_GT(whole, 0);
}

TEST(Presentation, CentredOnBlack) {
    struct Case {
        Size picture;
        int area_width;
        int area_height;
        Placement placement;
    };
    for (const Case c : {
             Case{{1067, 800}, 1067, 800, {0, 0, 1067, 800}},
             Case{{1067, 800}, 1920, 1080, {426, 140, 1067, 800}},  // bars all round
             Case{{1024, 768}, 1366, 768, {171, 0, 1024, 768}},     // bars left and right
             Case{{389, 292}, 390, 844, {0, 276, 389, 292}},        // above and below
             Case{{533, 400}, 300, 200, {-116, -100, 533, 400}},    // larger: centred, cut
         }) {
        const Placement p = centred(c.picture, c.area_width, c.area_height);
        EXPECT_EQ(p.x, c.placement.x) << c.area_width << "x" << c.area_height;
        EXPECT_EQ(p.y, c.placement.y) << c.area_width << "x" << c.area_height;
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
        Scaler scaler(scale);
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
        Scaler scaler(scale);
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
    Scaler scaler(2);
    const size_t pitch = size_t(scaler.width());
    std::vector<uint32_t> pixels(pitch * size_t(scaler.height()), 0x12345678u);
    scaler.present(*picture, 1u << 3 | 1u << 24, pixels.data(), pitch);
    for (int y = 0; y < scaler.height(); ++y) {
        const int row = y / (2 * cell_height);
        const bool written = row == 3 || row == 24;
        EXPECT_EQ(pixels[size_t(y) * pitch + 500] != 0x12345678u, written) << "line " << y;
    }
}

TEST(Presentation, BetweenWholeScalesEachPixelMixesTheDotsItsAreaCovers) {
    const auto picture = stripes();
    std::vector<uint32_t> dots(picture->size());
    for (size_t i = 0; i < dots.size(); ++i) {
        const Rgb colour = vga_palette[(*picture)[i]];
        dots[i] = argb(colour.r, colour.g, colour.b);
    }
    for (const Size size : {Size{1024, 768}, Size{1440, 1080}, Size{1169, 877}, Size{800, 600},
                            Size{390, 292}, Size{300, 225}, Size{7, 5}, Size{1, 1}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        Scaler scaler(size);
        ASSERT_EQ(scaler.size(), size);
        std::vector<uint32_t> pixels(size_t(size.width) * size_t(size.height), 0);
        scaler.present(*picture, pixels.data(), size_t(size.width));
        const std::vector<uint32_t> expected =
            testing_fit::covered_area_mix(dots, size.width, size.height);
        size_t mismatches = 0;
        for (size_t i = 0; i < pixels.size(); ++i) mismatches += pixels[i] != expected[i];
        EXPECT_EQ(mismatches, 0u);
    }
}

// Above 1x, a line that lies inside one line of dots is that line's pixels,
// and only a line with an edge between two inside it is blended.
TEST(Presentation, AboveOnceOnlyALineWithAnEdgeInsideIsBlended) {
    auto picture = std::make_unique<Picture>();
    for (int y = 0; y < picture_height; ++y)
        std::fill_n(&(*picture)[size_t(y) * picture_width], picture_width, uint8_t(y % 2 ? 15 : 0));
    for (const Size size : {Size{1024, 768}, Size{1440, 1080}, Size{1067, 800}}) {
        Scaler scaler(size);
        std::vector<uint32_t> pixels(size_t(size.width) * size_t(size.height));
        scaler.present(*picture, pixels.data(), size_t(size.width));
        for (int y = 0; y < size.height; ++y) {
            // Edges strictly inside the line, in units of 1/height of a dot line.
            const int top = y * picture_height;
            const int bottom = top + picture_height;
            int edges = 0;
            for (int k = top / size.height + 1; k * size.height < bottom; ++k) ++edges;
            const uint32_t pixel = pixels[size_t(y) * size_t(size.width) + 100];
            const bool solid = pixel == argb(0, 0, 0) || pixel == argb(255, 255, 255);
            ASSERT_LE(edges, 1) << size.height << " line " << y;
            EXPECT_TRUE(edges != 0 || solid) << size.height << " line " << y;
            EXPECT_TRUE(solid || edges == 1) << size.height << " line " << y;
        }
    }
}

// Drawn row by row as the rows change, a picture between whole scales ends
// as drawn whole, the lines on the edge of a changed row included; and only
// the lines that show a changed row are written.
TEST(Presentation, ChangedRowsBetweenWholeScalesAddUpToTheWholePicture) {
    const auto before = stripes();
    auto after = std::make_unique<Picture>(*before);
    const uint32_t changed = 1u << 0 | 1u << 3 | 1u << 4 | 1u << 24;
    for (int row = 0; row < screen_rows; ++row) {
        if ((changed & (1u << row)) == 0) continue;
        for (int y = row * cell_height; y < (row + 1) * cell_height; ++y)
            for (int x = 0; x < picture_width; ++x)
                (*after)[size_t(y) * picture_width + size_t(x)] = uint8_t((x / 9 + row) % 16);
    }
    for (const Size size : {Size{1024, 768}, Size{390, 292}, Size{1067, 800}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        Scaler scaler(size);
        const size_t pitch = size_t(size.width) + 3;
        std::vector<uint32_t> drawn(pitch * size_t(size.height), 0x12345678u);
        std::vector<uint32_t> whole = drawn;
        scaler.present(*before, drawn.data(), pitch);
        std::vector<uint32_t> sentinel(pitch * size_t(size.height), 0x12345678u);
        scaler.present(*after, changed, drawn.data(), pitch);
        scaler.present(*after, changed, sentinel.data(), pitch);
        scaler.present(*after, whole.data(), pitch);
        int wrong = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                wrong +=
                    drawn[size_t(y) * pitch + size_t(x)] != whole[size_t(y) * pitch + size_t(x)];
        EXPECT_EQ(wrong, 0);
        // The lines written: exactly those whose dots reach into a changed row.
        for (int y = 0; y < size.height; ++y) {
            const int first_dots = y * picture_height / size.height;
            const int last_dots = ((y + 1) * picture_height + size.height - 1) / size.height - 1;
            bool shows = false;
            for (int row = first_dots / cell_height; row <= last_dots / cell_height; ++row)
                shows = shows || (changed & (1u << row)) != 0;
            EXPECT_EQ(sentinel[size_t(y) * pitch] != 0x12345678u, shows) << "line " << y;
        }
        const Scaler::Lines lines = scaler.lines_of(1u << 3 | 1u << 4);
        EXPECT_EQ(lines.first, 3 * cell_height * size.height / picture_height);
        EXPECT_EQ(lines.end, (5 * cell_height * size.height + picture_height - 1) / picture_height);
        EXPECT_EQ(scaler.lines_of(0).end, 0);
    }
}

}  // namespace
}  // namespace bbsad::vga
