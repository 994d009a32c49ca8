// Fitting attributes to a terminal's own sixteen colours: a search over the
// 16 x 8 pairs of entries for the one nearest to the VGA's pair.
#include "host/terminal/palette_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cp437/cp437.h"
#include "host/ansi/vga_palette.h"
#include "platform/pc.h"

namespace bbsad {
namespace {

// sRGB channel to linear light.
double linear(uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(Rgb c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double distance(Rgb a, Rgb b) {
    const double dr = double(a.r) - b.r, dg = double(a.g) - b.g, db = double(a.b) - b.b;
    return std::sqrt(dr * dr + dg * dg + db * db);
}

// The VGA colour that the 16-colour presenter sends as terminal entry `entry`.
uint8_t vga_of_entry(int entry) {
    for (uint8_t colour = 0; colour < 16; ++colour) {
        if (ansi_of_vga(colour) + (vga_is_bright(colour) ? 8 : 0) == entry) return colour;
    }
    return 0;
}

// Blocks and blanks are pictures of their colours; anything else is read.
bool is_picture(uint8_t character) {
    return cp437_is_blank(character) || (character >= 0xDB && character <= 0xDF) ||
           (character >= 0xB0 && character <= 0xB2);
}

}  // namespace

double contrast_ratio(Rgb a, Rgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

uint8_t fitted_attribute(uint8_t attribute, bool text, const TerminalColours& colours) {
    const uint8_t fg = attribute & 0x0F;
    const uint8_t bg = (attribute >> 4) & 0x07;
    const Rgb want_fg = vga_palette[fg];
    const Rgb want_bg = vga_palette[bg];
    const double least = std::min(least_text_contrast, contrast_ratio(want_fg, want_bg));
    double best = std::numeric_limits<double>::infinity();
    int best_fg = ansi_of_vga(fg) + (vga_is_bright(fg) ? 8 : 0);
    int best_bg = ansi_of_vga(bg);
    for (int tb = 0; tb < 8; ++tb) {
        for (int tf = 0; tf < 16; ++tf) {
            const Rgb f = colours[size_t(tf)], b = colours[size_t(tb)];
            if (fg != bg && want_fg != want_bg && f == b) continue;
            if (text && fg != bg && contrast_ratio(f, b) < least - 1e-9) continue;
            const double cost = distance(want_fg, f) + distance(want_bg, b);
            if (cost < best) {
                best = cost;
                best_fg = tf;
                best_bg = tb;
            }
        }
    }
    return uint8_t((attribute & 0x80) | vga_of_entry(best_bg) << 4 | vga_of_entry(best_fg));
}

void fit_screen(uint8_t* screen, const TerminalColours& colours) {
    // Each attribute is fitted once for pictures and once for text.
    std::array<int, 512> fitted;
    fitted.fill(-1);
    for (size_t i = 0; i < screen_size; i += 2) {
        const bool text = !is_picture(screen[i]);
        int& slot = fitted[size_t(screen[i + 1]) * 2 + (text ? 1 : 0)];
        if (slot < 0) slot = fitted_attribute(screen[i + 1], text, colours);
        screen[i + 1] = uint8_t(slot);
    }
}

}  // namespace bbsad
