// The module format as the player reads it (the layout is in module_layout.h):
// the image is read in place through one bounds-checked accessor; bytes past
// its end read as 0.
#pragma once

#include <cstdint>

#include "player/module_layout.h"

namespace bbsad {

// A module image in memory: its first byte and its length.
struct ModuleImage {
    const uint8_t* data = nullptr;
    uint16_t size = 0;
};

// A reference into the module image: the image itself and a 16-bit offset
// from its start, as a segment and offset would be.
struct ModuleRef {
    ModuleImage image;
    uint16_t offset = 0;
};

// The byte at offset of the image, or 0 where that lies past its end.
inline uint8_t image_byte(const ModuleImage& image, uint16_t offset) {
    return offset < image.size ? image.data[offset] : uint8_t{0};
}

// The byte at a 16-bit offset from the start of the image that ref lies in.
inline uint8_t module_byte(const ModuleRef& ref, uint16_t offset) {
    return image_byte(ref.image, offset);
}

// Reads count (1 to 8) characters of hexadecimal digits, most significant first.
// Characters are not checked: a lower-case letter ORs in its whole code minus 37h.
uint32_t parse_hex_field(const uint8_t* text, uint8_t count);

// Fills the host's fields of player_state from the header of image.
void load_module_header(const ModuleImage& image);

// Offset of the first row of pattern number, from the image start: the pattern
// data's offset + ((number × channels) mod 256) × 256, in 16 bits.
uint16_t pattern_start(uint8_t number);

// Offset of the first row of the pattern that the order table names at `position`.
uint16_t first_row_of_position();

}  // namespace bbsad
