// The nearest equivalents of the sixteen VGA colours in the terminal colour
// sets: the xterm 256-colour palette and the 16 ANSI colours.
#pragma once

#include <cstdint>

#include "platform/vga/palette.h"

namespace bbsad {

// The colour of xterm's 256-colour palette entry `index`: 16-231 the 6x6x6
// cube, 232-255 the grey ramp, 0-15 xterm's default system colours.
Rgb xterm256_rgb(uint8_t index);

// The entry of the cube or grey ramp nearest to VGA colour `colour` (0-15).
// The system colours 0-15 are never chosen: every terminal sets its own.
uint8_t xterm256_of_vga(uint8_t colour);

// The ANSI colour number (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta,
// 6 cyan, 7 white) of VGA colour `colour`, whose bits run blue, green, red.
constexpr uint8_t ansi_of_vga(uint8_t colour) {
    return uint8_t(((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2));
}
constexpr bool vga_is_bright(uint8_t colour) {
    return (colour & 8) != 0;
}

}  // namespace bbsad
