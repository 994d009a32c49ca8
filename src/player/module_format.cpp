// Header loading and the pattern address rule. Each header field is read at
// its fixed column; nothing in the header is validated.
#include "player/module_format.h"

#include "player/player_state.h"

namespace bbsad {

uint32_t parse_hex_field(const uint8_t* text, uint8_t count) {
    uint32_t value = 0;
    for (uint8_t i = 0; i < count; ++i) {
        const auto code = static_cast<int8_t>(text[i]);
        const uint8_t digit = code > 0x39 ? uint8_t(code - 0x37) : uint8_t(code - 0x30);
        value = (value << 4) | digit;
    }
    return value;
}

namespace {

// A header field, read inside the image.
uint32_t header_field(const ModuleImage& image, HeaderField field) {
    uint8_t text[8];
    for (uint8_t i = 0; i < field.digits; ++i) {
        text[i] = image_byte(image, uint16_t(field.offset + i));
    }
    return parse_hex_field(text, field.digits);
}

}  // namespace

void load_module_header(const ModuleImage& image) {
    PlayerState& s = player_state;
    s.channels = uint8_t(uint8_t(header_field(image, header_channels_field)) + 1);
    s.last_position = uint8_t(uint8_t(header_field(image, header_last_position_field)) + 1);
    const uint8_t instruments = uint8_t(header_field(image, header_instruments_field));
    s.restart_position = uint8_t(header_field(image, header_restart_position_field));
    s.timer_divisor = uint16_t(header_field(image, header_timer_divisor_field));
    s.pattern_data = {
        image, uint16_t(order_table_offset + order_table_size + instrument_size * instruments)};
    s.order_table = {image, order_table_offset};
    s.position = 0;
    s.fast_io = 0;
}

uint16_t pattern_start(uint8_t number) {
    const PlayerState& s = player_state;
    const uint8_t slot = uint8_t(number * s.channels);
    return uint16_t(s.pattern_data.offset + slot * 256);
}

uint16_t first_row_of_position() {
    const PlayerState& s = player_state;
    return pattern_start(module_byte(s.order_table, uint16_t(s.order_table.offset + s.position)));
}

}  // namespace bbsad
