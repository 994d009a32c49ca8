// Code page 437, the character set of the PC's text mode, as Unicode: the glyph
// each of the 256 codes shows, the way back from a glyph to its code, and
// their UTF-8. Every code is a glyph: 01h-1Fh and 7Fh show their symbols (03h
// is a heart); 00h and 20h are spaces and FFh the no-break space. Every front
// end and the asset compiler index glyphs by these codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bbsad {

// The Unicode code point of the glyph of `code` (00h shows as a space).
char32_t cp437_to_unicode(uint8_t code);

// The code whose glyph is `glyph`, if code page 437 has it (a space is 20h).
std::optional<uint8_t> unicode_to_cp437(char32_t glyph);

// The glyph of `code` encoded as UTF-8 (one to three bytes).
std::string_view cp437_utf8(uint8_t code);

// Any code point as UTF-8.
std::string utf8(char32_t code_point);

// True for the codes that show as an empty cell: only the background colour.
constexpr bool cp437_is_blank(uint8_t code) {
    return code == 0x00 || code == 0x20 || code == 0xFF;
}

}  // namespace bbsad
