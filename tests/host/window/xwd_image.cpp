// The header is 25 big-endian 32-bit fields, then the window's name up to
// header_size, then ncolors 12-byte colour entries, then the rows.
#include "xwd_image.h"

namespace bbsad {
namespace {

enum Field {
    header_size = 0,
    file_version = 1,
    pixmap_format = 2,
    pixmap_width = 4,
    pixmap_height = 5,
    byte_order = 7,
    bits_per_pixel = 11,
    bytes_per_line = 12,
    red_mask = 14,
    green_mask = 15,
    blue_mask = 16,
    ncolors = 19,
    field_count = 25,
};

uint32_t big_endian(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

uint8_t channel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    return uint8_t((pixel & mask) >> shift);
}

}  // namespace

XwdImage parse_xwd(const std::string& bytes) {
    if (bytes.size() < field_count * 4) return {};
    const auto field = [&](Field f) { return big_endian(bytes, size_t(f) * 4); };
    if (field(file_version) != 7 || field(pixmap_format) != 2 || field(bits_per_pixel) != 32)
        return {};
    const size_t width = field(pixmap_width);
    const size_t height = field(pixmap_height);
    const size_t line = field(bytes_per_line);
    const size_t data = size_t(field(header_size)) + size_t(field(ncolors)) * 12;
    if (line < width * 4 || data + line * height > bytes.size()) return {};
    XwdImage image;
    image.width = int(width);
    image.height = int(height);
    image.pixels.resize(width * height);
    const bool msb_first = field(byte_order) == 1;
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            const size_t at = data + y * line + x * 4;
            uint32_t pixel = 0;
            for (int i = 0; i < 4; ++i) {
                const uint32_t byte = uint8_t(bytes[at + size_t(i)]);
                pixel |= msb_first ? byte << (8 * (3 - i)) : byte << (8 * i);
            }
            image.pixels[y * width + x] =
                0xFF000000u | uint32_t(channel(pixel, field(red_mask))) << 16 |
                uint32_t(channel(pixel, field(green_mask))) << 8 | channel(pixel, field(blue_mask));
        }
    }
    return image;
}

}  // namespace bbsad
