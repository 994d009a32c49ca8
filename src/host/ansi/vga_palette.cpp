// The xterm palette by its formula and the nearest-colour choice for each of the
// sixteen VGA colours, made once at compile time.
#include "host/ansi/vga_palette.h"

namespace bbsad {
namespace {

constexpr std::array<uint8_t, 6> cube_levels = {0, 95, 135, 175, 215, 255};

constexpr std::array<Rgb, 16> xterm_system = {{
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

constexpr Rgb xterm_rgb(int index) {
    if (index < 16) return xterm_system[index];
    if (index < 232) {
        const int i = index - 16;
        return {cube_levels[i / 36], cube_levels[(i / 6) % 6], cube_levels[i % 6]};
    }
    const auto grey = uint8_t(8 + 10 * (index - 232));
    return {grey, grey, grey};
}

constexpr int distance(Rgb a, Rgb b) {
    const int dr = a.r - b.r;
    const int dg = a.g - b.g;
    const int db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// The first entry at the smallest distance wins, so ties go to the cube.
constexpr std::array<uint8_t, 16> nearest_table = [] {
    std::array<uint8_t, 16> table{};
    for (int colour = 0; colour < 16; ++colour) {
        int best = 16;
        for (int index = 17; index < 256; ++index) {
            if (distance(xterm_rgb(index), vga_palette[colour]) <
                distance(xterm_rgb(best), vga_palette[colour])) {
                best = index;
            }
        }
        table[colour] = uint8_t(best);
    }
    return table;
}();

}  // namespace

Rgb xterm256_rgb(uint8_t index) {
    return xterm_rgb(index);
}

uint8_t xterm256_of_vga(uint8_t colour) {
    return nearest_table[colour & 0x0F];
}

}  // namespace bbsad
