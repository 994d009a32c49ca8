// The checks of a module image from outside: the header fields the player
// reads must be hexadecimal and in the range it supports, and every Pattern
// that a song position can name, and every Instrument its played cells load,
// must lie inside the image. The player itself trusts all of this.
#include <algorithm>

#include "advert.h"
#include "player/module_layout.h"

namespace bbsad::asset_tools {

namespace {

struct Field {
    HeaderField field;
    const char* name;
};
constexpr Field header_fields[] = {
    {header_channels_field, "channel"},
    {header_last_position_field, "last position"},
    {header_instruments_field, "instrument count"},
    {header_restart_position_field, "restart position"},
    {header_timer_divisor_field, "timer divisor"},
};
constexpr size_t max_played_cells = 9;

std::string hex(size_t value, int digits) {
    constexpr char symbols[] = "0123456789ABCDEF";
    std::string text;
    for (int d = digits - 1; d >= 0; --d) text += symbols[(value >> (4 * d)) & 0xF];
    return text;
}

}  // namespace

std::vector<std::string> module_image_faults(std::span<const uint8_t> image) {
    std::vector<std::string> faults;
    if (image.size() < module_header_size + order_table_size) {
        faults.push_back("too short for a header and an order table");
        return faults;
    }
    uint32_t value[std::size(header_fields)] = {};
    for (size_t f = 0; f < std::size(header_fields); ++f) {
        const HeaderField& field = header_fields[f].field;
        for (uint8_t d = 0; d < field.digits; ++d) {
            const uint8_t c = image[field.offset + d];
            const bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
            if (!digit) {
                faults.push_back("header byte " + std::to_string(field.offset + d) + ": the " +
                                 header_fields[f].name + " field holds " + hex(c, 2) +
                                 "h, not an upper-case hex digit");
                return faults;
            }
        }
        for (uint8_t d = 0; d < field.digits; ++d) {
            const uint8_t c = image[field.offset + d];
            value[f] = value[f] << 4 | uint32_t(c <= '9' ? c - '0' : c - 'A' + 10);
        }
    }
    const size_t channels = (value[0] + 1) & 0xFF;
    const size_t instruments = value[2];
    const uint32_t divisor = value[4];
    if (channels == 0) faults.push_back("header: the channel field FF gives no channels");
    if (divisor >= 1 && divisor < 512) {
        faults.push_back("header: timer divisor " + hex(divisor, 4) +
                         " is too fast for the player (0000 or 0200 to FFFF)");
    }
    const size_t pattern_data =
        module_header_size + order_table_size + instrument_size * instruments;
    if (pattern_data > image.size()) {
        faults.push_back("header: " + std::to_string(instruments) + " instruments end at byte " +
                         std::to_string(pattern_data) + ", past the image's " +
                         std::to_string(image.size()));
    }
    if (!faults.empty()) return faults;

    // Jumps can reach any position, so every entry of the order table counts.
    const size_t pattern_bytes = pattern_rows * pattern_cell_size * channels;
    const size_t played = std::min(channels, max_played_cells);
    std::array<bool, 256> checked{};
    for (size_t position = 0; position < order_table_size; ++position) {
        const uint8_t number = image[order_table_offset + position];
        if (checked[number]) continue;
        checked[number] = true;
        const size_t start = pattern_data + ((number * channels) & 0xFF) * 256;
        if (start + pattern_bytes > image.size()) {
            faults.push_back("order position " + std::to_string(position) + " names pattern " +
                             hex(number, 2) + ", which ends at byte " +
                             std::to_string(start + pattern_bytes) + ", past the image's " +
                             std::to_string(image.size()));
            return faults;
        }
        for (size_t row = 0; row < pattern_rows; ++row) {
            for (size_t cell = 0; cell < played; ++cell) {
                const size_t at = start + pattern_cell_size * (row * channels + cell);
                const uint8_t instrument = image[at + cell_instrument_byte];
                if (instrument > instruments) {
                    faults.push_back("pattern " + hex(number, 2) + ", row " + std::to_string(row) +
                                     ", cell " + std::to_string(cell) + ": instrument " +
                                     hex(instrument, 2) + " is past the header's " +
                                     std::to_string(instruments));
                    return faults;
                }
            }
        }
    }
    return faults;
}

}  // namespace bbsad::asset_tools
