// The closing screen fitted to the terminal's own sixteen colours: nearest
// to the VGA's, two colours kept two, text kept legible.
#include "host/terminal/palette_fit.h"

#include <gtest/gtest.h>

#include <array>

#include "host/ansi/vga_palette.h"

namespace bbsad {
namespace {

// xterm's own palette (its X resources' defaults), entry by entry.
constexpr TerminalColours xterm_colours = {{
    {0x00, 0x00, 0x00},
    {0xCD, 0x00, 0x00},
    {0x00, 0xCD, 0x00},
    {0xCD, 0xCD, 0x00},
    {0x00, 0x00, 0xEE},
    {0xCD, 0x00, 0xCD},
    {0x00, 0xCD, 0xCD},
    {0xE5, 0xE5, 0xE5},
    {0x7F, 0x7F, 0x7F},
    {0xFF, 0x00, 0x00},
    {0x00, 0xFF, 0x00},
    {0xFF, 0xFF, 0x00},
    {0x5C, 0x5C, 0xFF},
    {0xFF, 0x00, 0xFF},
    {0x00, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF},
}};

// The terminal's palette entry that the 16-colour presenter sends for VGA colour c.
int entry_of(uint8_t colour) {
    return ansi_of_vga(colour) + (vga_is_bright(colour) ? 8 : 0);
}

// The colours an attribute shows on a terminal of these colours.
Rgb foreground_on(const TerminalColours& colours, uint8_t attribute) {
    return colours[size_t(entry_of(attribute & 0x0F))];
}
Rgb background_on(const TerminalColours& colours, uint8_t attribute) {
    return colours[size_t(entry_of((attribute >> 4) & 0x07))];
}

TerminalColours vga_colours() {
    TerminalColours colours{};
    for (uint8_t c = 0; c < 16; ++c) colours[size_t(entry_of(c))] = vga_palette[c];
    return colours;
}

// On the VGA's own colours nothing changes, for text or picture.
TEST(PaletteFit, TheVgasOwnColoursLeaveEveryAttributeAsItIs) {
    const TerminalColours colours = vga_colours();
    for (int attribute = 0; attribute < 256; ++attribute) {
        for (const bool text : {false, true}) {
            EXPECT_EQ(fitted_attribute(uint8_t(attribute), text, colours), attribute)
                << std::hex << attribute << (text ? " text" : " picture");
        }
    }
}

// The closing screen's attributes on xterm's palette. Row 21's light green on
// green text was #00FF00 on #00CD00 (a contrast of 1.6); it keeps at least 2.
TEST(PaletteFit, TextOnXtermsPaletteStaysLegible) {
    struct Case {
        const char* name;
        uint8_t attribute;
    };
    for (const Case c : {Case{"light green on green", 0x2A}, Case{"light cyan on cyan", 0x3B},
                         Case{"white on black", 0x0F}, Case{"green on black", 0x02},
                         Case{"cyan on black", 0x03}, Case{"light green on black", 0x0A}}) {
        SCOPED_TRACE(c.name);
        const uint8_t fitted = fitted_attribute(c.attribute, true, xterm_colours);
        const double vga =
            contrast_ratio(vga_palette[c.attribute & 0x0F], vga_palette[(c.attribute >> 4) & 0x07]);
        EXPECT_GE(contrast_ratio(foreground_on(xterm_colours, fitted),
                                 background_on(xterm_colours, fitted)),
                  std::min(vga, least_text_contrast) - 1e-9);
        // The background that gives the row its colour stays what it was.
        EXPECT_EQ(fitted & 0x70, c.attribute & 0x70);
    }
    // Where nothing needed to move, nothing moved.
    EXPECT_EQ(fitted_attribute(0x0F, true, xterm_colours), 0x0F);
    EXPECT_EQ(fitted_attribute(0x02, true, xterm_colours), 0x02);
    // Without the rule, light green on green is the nearest pair, unreadable.
    EXPECT_NE(fitted_attribute(0x2A, true, xterm_colours), 0x2A);
    EXPECT_LT(contrast_ratio(xterm_colours[10], xterm_colours[2]), least_text_contrast);
}

// A picture (half blocks) keeps its colours nearest, and two colours apart
// even where the terminal's palette has one colour for both; a Cell of one
// colour (green on green) stays one; blink stays.
TEST(PaletteFit, PicturesKeepTheirColoursApart) {
    EXPECT_EQ(fitted_attribute(0x2A, false, xterm_colours), 0x2A) << "the logo's shading stays";
    EXPECT_EQ(fitted_attribute(0x22, true, xterm_colours), 0x22);
    TerminalColours one_green = xterm_colours;
    one_green[10] = one_green[2];  // light green shows as green
    const uint8_t fitted = fitted_attribute(0x2A, false, one_green);
    EXPECT_NE(foreground_on(one_green, fitted), background_on(one_green, fitted));
    EXPECT_EQ(fitted_attribute(0xAA, false, xterm_colours) & 0x80, 0x80);
}

// The screen: every Cell by its kind, text and picture of one attribute apart.
TEST(PaletteFit, TheScreenIsFittedCellByCell) {
    std::array<uint8_t, 4000> screen{};
    for (size_t i = 0; i < screen.size(); i += 2) {
        screen[i] = 0xDC;  // lower half block: a picture
        screen[i + 1] = 0x2A;
    }
    screen[0] = 'N';  // text
    fit_screen(screen.data(), xterm_colours);
    EXPECT_EQ(screen[1], fitted_attribute(0x2A, true, xterm_colours));
    EXPECT_EQ(screen[3], 0x2A);
    EXPECT_EQ(screen[3999], 0x2A);
}

}  // namespace
}  // namespace bbsad
