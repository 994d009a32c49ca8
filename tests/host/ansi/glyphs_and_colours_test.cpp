// The VGA colours in the 256-colour palette, and the colour mode the
// environment asks for.
#include <gtest/gtest.h>

#include <set>

#include "host/ansi/color_mode.h"
#include "host/ansi/vga_palette.h"

namespace bbsad {
namespace {

TEST(VgaColours, EachHasItsOwnNearMatchInTheFixedPalette) {
    std::set<int> used;
    for (uint8_t colour = 0; colour < 16; ++colour) {
        const uint8_t index = xterm256_of_vga(colour);
        // Entries 0 to 15 are commonly changed by terminal themes, while the colour cube and greys
        // from 16 up have standard values.
        EXPECT_GE(index, 16) << int(colour);
        const Rgb want = vga_palette[colour];
        const Rgb got = xterm256_rgb(index);
        // The differences in red, green and blue are added up, so 20 is the limit for all three
        // together.
        EXPECT_LE(std::abs(want.r - got.r) + std::abs(want.g - got.g) + std::abs(want.b - got.b),
                  20)
            << int(colour);
        used.insert(index);
    }
    EXPECT_EQ(used.size(), 16u);
    EXPECT_EQ(xterm256_of_vga(0x00), 16);   // exact: cube black
    EXPECT_EQ(xterm256_of_vga(0x0F), 231);  // exact: cube white
}

TEST(VgaColours, AnsiNumbersRunRedGreenBlue) {
    // The two numberings swap the red and blue bits: VGA has blue in bit 0 and red in bit 2, ANSI
    // the reverse. Thus 6 (red and green) becomes 3, and 0x0B loses its brightness bit and goes
    // from 3 to 6.
    EXPECT_EQ(ansi_of_vga(0x01), 4);  // blue
    EXPECT_EQ(ansi_of_vga(0x04), 1);  // red
    EXPECT_EQ(ansi_of_vga(0x06), 3);  // brown is yellow
    EXPECT_EQ(ansi_of_vga(0x0B), 6);  // light cyan
}

TEST(ColorMode, DetectedFromTheEnvironment) {
    struct Case {
        const char* bbsad_color;
        const char* colorterm;
        const char* term;
        ColorMode want;
    };
    // A null pointer stands for an unset variable. A valid bbsad_color beats the other two, while
    // "bogus" is passed over and the terminal decides. A colorterm other than the two true-colour
    // words, such as "yes", likewise leaves the choice to term.
    const Case cases[] = {
        {nullptr, "truecolor", "xterm-256color", ColorMode::truecolor},
        {nullptr, "24bit", "xterm", ColorMode::truecolor},
        {nullptr, nullptr, "xterm-direct", ColorMode::truecolor},
        {nullptr, nullptr, "xterm-256color", ColorMode::palette256},
        {nullptr, "yes", "screen-256color", ColorMode::palette256},
        {nullptr, nullptr, "linux", ColorMode::ansi16},
        {nullptr, nullptr, "xterm", ColorMode::ansi16},
        {nullptr, nullptr, nullptr, ColorMode::ansi16},
        {"16", "truecolor", "xterm-256color", ColorMode::ansi16},
        {"256", nullptr, "linux", ColorMode::palette256},
        {"truecolor", nullptr, "linux", ColorMode::truecolor},
        {"bogus", nullptr, "xterm-256color", ColorMode::palette256},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detect_color_mode({c.bbsad_color, c.colorterm, c.term}), c.want)
            << (c.bbsad_color ? c.bbsad_color : "-") << ' ' << (c.colorterm ? c.colorterm : "-")
            << ' ' << (c.term ? c.term : "-");
    }
}

}  // namespace
}  // namespace bbsad
