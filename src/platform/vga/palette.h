// The sixteen colours of the VGA text mode, as mode 03h loads them into the
// colour registers, and the fields of a Cell's attribute byte: foreground
// (bits 0-3), background (bits 4-6) and blink (bit 7).
#pragma once

#include <array>
#include <cstdint>

namespace bbsad {

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr std::array<Rgb, 16> vga_palette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

constexpr uint8_t attribute_foreground(uint8_t attribute) {
    return attribute & 0x0F;
}
constexpr uint8_t attribute_background(uint8_t attribute) {
    return (attribute >> 4) & 0x07;
}
constexpr bool attribute_blink(uint8_t attribute) {
    return (attribute & 0x80) != 0;
}

}  // namespace bbsad
