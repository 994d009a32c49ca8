// The layout of a module image, byte for byte: the 70-byte text header and
// its fields, the order table, the 64-byte instrument records with the byte
// of each register value, and the patterns of 64 rows of 4-byte cells. The
// song compiler writes images by it and the player reads them by it.
#pragma once

#include <array>
#include <cstdint>

namespace bbsad {

// Sections, each directly after the one before.
inline constexpr uint16_t module_header_size = 70;
inline constexpr uint16_t order_table_offset = module_header_size;
inline constexpr uint16_t order_table_size = 256;
inline constexpr uint16_t instrument_size = 64;
inline constexpr uint8_t pattern_rows = 64;
inline constexpr uint16_t pattern_cell_size = 4;

// The header: 41 characters of text in fixed columns, then 8 blanks, the DOS
// end-of-file byte 1Ah and zero bytes.
inline constexpr uint16_t header_text_size = 41;
inline constexpr uint16_t header_padding_size = 8;
inline constexpr uint8_t header_end_of_file = 0x1A;

// A hexadecimal field of the header text: its offset and its digit count.
struct HeaderField {
    uint16_t offset;
    uint8_t digits;
};

// The fields the player reads.
inline constexpr HeaderField header_channels_field = {10, 2};       // channels minus 1
inline constexpr HeaderField header_last_position_field = {19, 2};  // last position minus 1
inline constexpr HeaderField header_instruments_field = {22, 2};    // number of instruments
inline constexpr HeaderField header_restart_position_field = {25, 2};
inline constexpr HeaderField header_timer_divisor_field = {28, 4};

// Every hexadecimal field of the header text, read or not, and the blank
// columns between the fields.
inline constexpr std::array<HeaderField, 8> header_hex_fields = {{
    header_channels_field,
    {13, 2},
    {16, 2},
    header_last_position_field,
    header_instruments_field,
    header_restart_position_field,
    header_timer_divisor_field,
    {33, 8},
}};
inline constexpr std::array<uint16_t, 9> header_blank_columns = {6, 9, 12, 15, 18, 21, 24, 27, 32};

// Instrument record: the name, the type, then register values of the chip
// channel that plays it, for its modulator operator (op) and its carrier
// (op + 3).
inline constexpr uint16_t instrument_name_size = 20;
inline constexpr uint16_t instrument_type_byte = 20;
inline constexpr uint8_t loaded_instrument_type = 2;  // any other type is never loaded

struct OperatorBytes {
    uint8_t modulator;
    uint8_t carrier;
};
// 20h: tremolo, vibrato, sustain, key scale rate, frequency multiple.
inline constexpr OperatorBytes instrument_characteristic_bytes = {21, 27};
// 40h: key scale level, output level.
inline constexpr OperatorBytes instrument_level_bytes = {22, 28};
// 60h: attack rate, decay rate.
inline constexpr OperatorBytes instrument_attack_decay_bytes = {23, 29};
// 80h: sustain level, release rate.
inline constexpr OperatorBytes instrument_sustain_release_bytes = {24, 30};
// E0h: waveform.
inline constexpr OperatorBytes instrument_waveform_bytes = {26, 32};
// C0h + channel: feedback, connection.
inline constexpr uint8_t instrument_feedback_connection_byte = 25;

// Pattern cell bytes.
inline constexpr uint8_t cell_note_byte = 0;
inline constexpr uint8_t cell_instrument_byte = 1;
inline constexpr uint8_t cell_effect_byte = 2;
inline constexpr uint8_t cell_parameter_byte = 3;

}  // namespace bbsad
