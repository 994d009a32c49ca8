// One whole screen of the show, drawn by the rasterizer at 30 s (a bubble
// between the two figures), against the picture committed beside this file.
// A change to the font, the ninth column, the colours or the show's drawing
// shows here as the dots that differ.
#include <gtest/gtest.h>

#include <memory>

#include "host/recorders/screenshot.h"
#include "platform/vga/palette.h"
#include "platform/vga/rasterizer.h"
#include "support/png_file.h"

namespace bbsad::vga {
namespace {

TEST(ShowScreen, TheBubbleAtThirtySecondsDotForDot) {
    const auto expected = testing_png::read_png(BBSAD_TEST_DATA "/bubble_at_30s.png");
    ASSERT_EQ(expected.width, picture_width);
    ASSERT_EQ(expected.height, picture_height);

    const ShownFrame shown = screenshot_frame(30.0);
    ASSERT_FALSE(shown.cursor.visible) << "the show ended before 30 s";
    auto picture = std::make_unique<Picture>();
    rasterize(shown.view(), *picture);

    int differing = 0;
    int first_x = -1, first_y = -1;
    for (int y = 0; y < picture_height; ++y) {
        for (int x = 0; x < picture_width; ++x) {
            const Rgb c = vga_palette[(*picture)[size_t(y) * picture_width + size_t(x)]];
            const uint32_t want = expected.pixels[size_t(y) * picture_width + size_t(x)];
            if ((0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b) != want) {
                if (differing++ == 0) first_x = x, first_y = y;
            }
        }
    }
    EXPECT_EQ(differing, 0) << "first at dot " << first_x << ", line " << first_y << " (cell row "
                            << first_y / cell_height << ", column " << first_x / cell_width << ")";
}

}  // namespace
}  // namespace bbsad::vga
