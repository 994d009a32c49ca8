// The art scene's files: a screen of text memory as an ANSI file (code page
// 437 with ANSI-BBS colours), as a BIN (the 4,000 bytes as they stand) or as
// an XBin (with the VGA's palette and font), and any ANSI byte stream as an
// ANSImation; each followed by the EOF byte 1Ah and a SAUCE record that tells
// a viewer what the data is and how to show it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/pc.h"

namespace bbsad {

enum class ArtFormat { ans, bin, xb };

// The format a file name asks for by its extension (.ans, .bin, .xb, in any
// case), or none.
std::optional<ArtFormat> art_format_of(std::string_view path);

// What a SAUCE record says of the work besides its format: title (at most 35
// characters), author and group (at most 20), date as "CCYYMMDD". Longer
// strings are cut; all are code page 437 bytes.
struct ArtCredits {
    std::string title;
    std::string author;
    std::string group;
    std::string date;
};

// SAUCE's data types and the file types this program writes.
inline constexpr uint8_t sauce_data_character = 1;
inline constexpr uint8_t sauce_data_binary_text = 5;
inline constexpr uint8_t sauce_data_xbin = 6;
inline constexpr uint8_t sauce_file_ansi = 1;
inline constexpr uint8_t sauce_file_ansimation = 2;
// Flags: iCE colours (bit 0), letter spacing (bits 1-2: 9 pixels is 2),
// aspect ratio (bits 3-4: 0 legacy).
inline constexpr uint8_t sauce_flags_ice_9px_legacy = 0x01 | (2 << 1);
inline constexpr std::string_view sauce_font_vga = "IBM VGA";
inline constexpr size_t sauce_record_size = 128;
inline constexpr uint8_t sauce_eof = 0x1A;

// The fields of a SAUCE record (version 00, no comment block).
struct SauceRecord {
    ArtCredits credits;
    uint32_t file_size = 0;  // of the data before the EOF byte
    uint8_t data_type = 0;
    uint8_t file_type = 0;
    std::array<uint16_t, 4> type_info{};
    uint8_t flags = 0;
    std::string font;  // TInfoS, at most 22 bytes
};

// The 128 bytes of the record.
std::string sauce_bytes(const SauceRecord& record);

// The byte that draws glyph `code` in an ANSI file: itself, except for the
// codes that a viewer or a caller's terminal takes as controls (NUL, BEL, BS,
// HT, LF, FF, CR, SUB, ESC, DEL), which are drawn by a look-alike glyph.
uint8_t ans_glyph_byte(uint8_t code);

// The screen as ANSI-BBS: the default rendition first, then each of the 25
// rows as 80 Cells, colours as the eight colour numbers with bold for a
// bright foreground and blink for a bright background (iCE colours), each
// row ended by CR LF. The last Cell of a row is drawn between a cursor save
// and restore, so that the CR LF ends the row both where writing the last
// column wraps at once (ansilove, SyncTERM) and where it does not; the last
// row ends with the default rendition.
std::string ans_screen(std::span<const uint8_t, screen_size> memory);

// The screen as an XBin: an 11-byte header (80×25, 16-line font, a palette,
// a font, not compressed, iCE colours), the VGA palette in 6-bit components,
// the VGA font, then the 4,000 bytes of text memory.
std::string xbin_screen(std::span<const uint8_t, screen_size> memory);

// The whole file for a screen: the format's data, EOF, SAUCE (80×25, iCE
// colours, 9-pixel letter spacing, legacy aspect, font "IBM VGA"; for an
// XBin, whose own header carries width, height, iCE colours and the font,
// only the width and height, as SAUCE defines its XBin record).
std::string art_screen_file(ArtFormat format, std::span<const uint8_t, screen_size> memory,
                            const ArtCredits& credits);

// An ANSI byte stream as an ANSImation file: the stream, EOF, SAUCE.
std::string ansimation_file(std::string_view stream, const ArtCredits& credits);

}  // namespace bbsad
