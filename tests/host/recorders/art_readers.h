// Readers of the art scene's files for the tests, written from the formats'
// published descriptions: the SAUCE record at a file's end, an XBin's header,
// palette, font and Cells, and an ANSI screen read back into text memory as a
// viewer draws it (writing the last column wraps at once, as ansilove does).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bbsad::test {

using TextMemory = std::array<uint8_t, 4000>;

struct Sauce {
    bool found = false;
    std::string version;
    std::string title, author, group, date;  // with SAUCE's space padding
    uint32_t file_size = 0;
    uint8_t data_type = 0;
    uint8_t file_type = 0;
    std::array<uint16_t, 4> type_info{};
    uint8_t comments = 0;
    uint8_t flags = 0;
    std::string font;         // up to its first NUL
    bool eof_before = false;  // the byte before the record is 1Ah
    std::string data;         // the file before the EOF byte
};

// The record in the last 128 bytes of `file` (found false if there is none).
Sauce read_sauce(std::string_view file);

struct XBin {
    std::string error;  // empty when the file is an XBin this reader takes
    int width = 0;
    int height = 0;
    int font_height = 0;
    uint8_t flags = 0;
    std::vector<uint8_t> palette;  // 48 bytes: 16 colours of 6-bit R, G, B
    std::vector<uint8_t> font;     // 256 glyphs of font_height bytes
    std::vector<uint8_t> cells;    // character, attribute
};
XBin read_xbin(std::string_view data);

struct AnsiScreen {
    TextMemory memory{};              // Cells never drawn: space on light grey (07h)
    int rows_used = 0;                // rows the cursor reached with something drawn
    std::vector<std::string> errors;  // anything this reader does not take
};

// Reads ANSI-BBS as the code page 437 viewers do: glyph bytes draw at the
// cursor, CR and LF move it, CSI s / u save and restore it, SGR 0, 1, 5,
// 30-37 and 40-47 set the pen (blink as iCE colours' bright background).
// A glyph in the last column moves the cursor to the next row at once.
// Every other control byte or sequence is an error.
AnsiScreen read_ansi_screen(std::string_view data);

}  // namespace bbsad::test
