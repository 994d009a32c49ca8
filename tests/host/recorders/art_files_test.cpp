// The art files' encoders on screens made to show their faults: every glyph
// code and every attribute through an ANSI screen and back, the SAUCE record
// of each format, the XBin's palette and font against the window's, and the
// board's name as the credit line gives it.
#include "host/recorders/art_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/advert.h"
#include "art_readers.h"
#include "assets/asset_block.h"
#include "platform/vga/font.h"
#include "platform/vga/palette.h"

namespace bbsad::test {
namespace {

// Cell i holds glyph i % 256 and attribute (i * 7 + i / 256) % 256: all 256
// glyphs and all 256 attributes, in every column, the last ones included.
TextMemory every_glyph_and_attribute() {
    TextMemory m{};
    for (int i = 0; i < 2000; ++i) {
        m[size_t(2 * i)] = uint8_t(i % 256);
        // Seven shares no factor with 256, so each run of 256 Cells takes each attribute once.
        // Adding i / 256 shifts the pairing by one per run: glyph 0 has attribute 0 in Cell 0 and
        // attribute 1 in Cell 256, since 256 * 7 + 1 = 1793 = 7 * 256 + 1.
        m[size_t(2 * i + 1)] = uint8_t((i * 7 + i / 256) % 256);
    }
    return m;
}

std::span<const uint8_t, screen_size> span_of(const TextMemory& m) {
    // The span only points into m, so the caller keeps its TextMemory in a named local while the
    // span is in use. The extent is fixed, so m.size() must equal screen_size.
    return std::span<const uint8_t, screen_size>(m.data(), m.size());
}

// The codes that some viewer or caller's terminal takes as controls.
bool is_control_code(uint8_t code) {
    for (const int c : {0x00, 0x07, 0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x1A, 0x1B, 0x7F}) {
        if (code == c) return true;
    }
    return false;
}

TEST(AnsiScreen, EveryAttributeAndGlyphComesBackAsTheViewerDrawsIt) {
    const TextMemory memory = every_glyph_and_attribute();
    const std::string ans = ans_screen(span_of(memory));
    const AnsiScreen read = read_ansi_screen(ans);
    // This is what catches rows that advance twice: row 13 would then start at screen row 26,
    // which the reader reports as a glyph outside 80x25. The message calls front() only on
    // failure, when there is an error to show.
    EXPECT_TRUE(read.errors.empty()) << read.errors.front();
    EXPECT_EQ(read.rows_used, 25) << "a row that wrapped twice would push the screen down";
    int substituted = 0;
    for (size_t cell = 0; cell < 4000; cell += 2) {
        SCOPED_TRACE("Cell " + std::to_string(cell / 2));
        // The attribute must match even where the glyph was substituted, so this comes before the
        // split on control codes.
        ASSERT_EQ(read.memory[cell + 1], memory[cell + 1]) << "attribute";
        const uint8_t code = memory[cell];
        if (is_control_code(code)) {
            // Drawn by a glyph that is no control.
            EXPECT_FALSE(is_control_code(read.memory[cell])) << int(code);
            ++substituted;
        } else {
            ASSERT_EQ(read.memory[cell], code);
        }
    }
    // Proves the substitution branch ran. The ten control codes all lie below 208, so each occurs
    // eight times in 2000 Cells, 80 Cells in all.
    EXPECT_GT(substituted, 0);
}

// Looks at the raw bytes, because read_ansi_screen accepts a CR or an LF alone and would not
// notice an unpaired one.
TEST(AnsiScreen, RowsEndWithCrLfAndNoByteIsAStrayControl) {
    const TextMemory memory = every_glyph_and_attribute();
    const std::string ans = ans_screen(span_of(memory));
    size_t rows = 0;
    for (size_t i = 0; i < ans.size(); ++i) {
        const uint8_t b = uint8_t(ans[i]);
        // LF, CR and ESC are also in is_control_code, so their own branches must come before the
        // general check.
        if (b == '\n') {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(ans[i - 1], '\r') << "at byte " << i;
            ++rows;
        } else if (b == '\r') {
            ASSERT_LT(i + 1, ans.size());
            EXPECT_EQ(ans[i + 1], '\n') << "at byte " << i;
        } else if (b == 0x1B) {
            // If ESC were the last byte, i + 1 would equal the size, where std::string gives a
            // NUL, and the check fails without reading out of bounds.
            EXPECT_EQ(ans[i + 1], '[') << "at byte " << i;
        } else {
            EXPECT_FALSE(is_control_code(b)) << "byte " << int(b) << " at " << i;
        }
    }
    // One CR LF for each row, the last row included.
    EXPECT_EQ(rows, 25u);
    EXPECT_EQ(ans.substr(ans.size() - 6), "\x1b[0m\r\n") << "the default rendition at the end";
}

TEST(ArtFiles, EachFormatHasItsSauceRecord) {
    const TextMemory memory = every_glyph_and_attribute();
    // The group is left empty on purpose: it must come back as 20 spaces, as a padded field.
    const ArtCredits credits{"Night Owl BBS", "Night Owl BBS", "", "19940312"};
    struct Case {
        ArtFormat format;
        uint8_t data_type, file_type;
        std::array<uint16_t, 4> type_info;
        uint8_t flags;
        const char* font;
    };
    const Case cases[] = {
        {ArtFormat::ans, 1, 1, {80, 25, 0, 0}, 0x05, "IBM VGA"},
        {ArtFormat::bin, 5, 40, {0, 0, 0, 0}, 0x05, "IBM VGA"},  // file type: width / 2
        {ArtFormat::xb, 6, 0, {80, 25, 0, 0}, 0x00, ""},         // the XBin header says the rest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        const std::string file = art_screen_file(c.format, span_of(memory), credits);
        const Sauce s = read_sauce(file);
        ASSERT_TRUE(s.found);
        EXPECT_TRUE(s.eof_before);
        EXPECT_EQ(s.version, "00");
        EXPECT_EQ(s.title, "Night Owl BBS" + std::string(22, ' '));
        EXPECT_EQ(s.author, "Night Owl BBS" + std::string(7, ' '));
        EXPECT_EQ(s.group, std::string(20, ' '));
        EXPECT_EQ(s.date, "19940312");
        // The recorded size counts the art alone. The 129 bytes added below are the EOF byte and
        // the 128-byte record, so the BIN's 4000 bytes make a file of 4129.
        EXPECT_EQ(s.file_size, s.data.size());
        EXPECT_EQ(s.file_size + 129, file.size());
        EXPECT_EQ(s.data_type, c.data_type);
        EXPECT_EQ(s.file_type, c.file_type);
        EXPECT_EQ(s.type_info, c.type_info);
        EXPECT_EQ(s.comments, 0);
        EXPECT_EQ(s.flags, c.flags);
        EXPECT_EQ(s.font, c.font);
    }
    // Strings longer than their fields are cut, never spilled into the next.
    const std::string long_title(50, 'T');
    // The title is 15 characters too long and the author 10. Were either written whole, it would
    // overrun or shift the fields behind it, so the date is checked as well.
    const Sauce cut = read_sauce(art_screen_file(
        ArtFormat::bin, span_of(memory), {long_title, std::string(30, 'A'), "", "20000101"}));
    EXPECT_EQ(cut.title, std::string(35, 'T'));
    EXPECT_EQ(cut.author, std::string(20, 'A'));
    EXPECT_EQ(cut.date, "20000101");
}

TEST(ArtFiles, BinIsTextMemoryAndXbinCarriesTheWindowsFontAndPalette) {
    const TextMemory memory = every_glyph_and_attribute();
    const Sauce bin = read_sauce(art_screen_file(ArtFormat::bin, span_of(memory), {}));
    EXPECT_EQ(bin.data, std::string(memory.begin(), memory.end()));

    const Sauce xb = read_sauce(art_screen_file(ArtFormat::xb, span_of(memory), {}));
    const XBin x = read_xbin(xb.data);
    ASSERT_EQ(x.error, "");
    EXPECT_EQ(x.width, 80);
    EXPECT_EQ(x.height, 25);
    EXPECT_EQ(x.font_height, 16);
    // Compared as a whole and not bit by bit, so a stray compression or 512-glyph flag fails too.
    EXPECT_EQ(x.flags, 0x01 | 0x02 | 0x08) << "palette, font, iCE colours; not compressed";
    EXPECT_EQ(x.cells, std::vector<uint8_t>(memory.begin(), memory.end()));
    EXPECT_EQ(x.font, std::vector<uint8_t>(vga::font.begin(), vga::font.end()));
    // Stops the test here if the palette is short, since the loop below indexes up to byte 47.
    ASSERT_EQ(x.palette.size(), 48u);
    for (size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE("colour " + std::to_string(i));
        // A 6-bit DAC value v shows as the 8-bit v * 255 / 63: AAh, 55h, FFh exactly.
        const Rgb shown{uint8_t(x.palette[3 * i] * 255 / 63),
                        uint8_t(x.palette[3 * i + 1] * 255 / 63),
                        uint8_t(x.palette[3 * i + 2] * 255 / 63)};
        // Multiplying before dividing keeps the integer arithmetic exact for these levels: 42 *
        // 255 / 63 = 170 (AAh), 21 gives 85 (55h) and 63 gives 255.
        EXPECT_EQ(shown, vga_palette[i]);
    }
}

TEST(ArtFiles, AnAnsimationIsTheStreamItself) {
    // Holds a clear-screen sequence, which read_ansi_screen reports as an error, so the test
    // compares bytes and not a screen. It ends in mid-colour with no CR LF, so anything appended
    // or tidied at the end would show.
    const std::string stream = "\x1b[0m\x1b[2JHello\r\n\x1b[1;33mthere";
    const Sauce s = read_sauce(ansimation_file(stream, {"Board", "Board", "", "20010911"}));
    ASSERT_TRUE(s.found);
    EXPECT_TRUE(s.eof_before);
    EXPECT_EQ(s.data, stream);
    EXPECT_EQ(s.file_size, stream.size());
    EXPECT_EQ(s.data_type, 1);
    // The file type is what sets an animation apart from a still ANSI screen, which has 1 here;
    // the data type is the same.
    EXPECT_EQ(s.file_type, 2);
    EXPECT_EQ(s.type_info, (std::array<uint16_t, 4>{80, 25, 0, 0}));
    EXPECT_EQ(s.flags, 0x05);
}

TEST(ArtFiles, FormatsByTheirNames) {
    struct Case {
        const char* name;
        std::optional<ArtFormat> format;
    };
    // Only the ending after the last dot counts, in either case: a dot in a folder's name is
    // passed over, x.ans.txt is refused, and a bare "ans" has no ending at all.
    const Case cases[] = {
        {"advert.ans", ArtFormat::ans},
        {"ADVERT.ANS", ArtFormat::ans},
        {"a/b.c/x.Bin", ArtFormat::bin},
        {"x.xb", ArtFormat::xb},
        {"x.xbin", std::nullopt},
        {"x.png", std::nullopt},
        {"ans", std::nullopt},
        {"x.ans.txt", std::nullopt},
        {"-", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(art_format_of(c.name), c.format) << c.name;
}

TEST(ArtCreditsOfAnAdvert, TheBoardsNameIsTheCreditLineBeforeItsFirstSeparator) {
    struct Case {
        std::string credit;
        const char* name;
    };
    // The space after \xF9 and \xFA also ends the escape: without it the letters a and c that
    // follow would be read as more hex digits. The second case has a hyphen after its FAh, so it
    // shows that the first separator wins, and its leading spaces must go.
    const Case cases[] = {
        {"Byte Meadow BBS \xF9 an advert by the Meadow gang", "Byte Meadow BBS"},
        {"  Night Owl \xFA call 555-0101", "Night Owl"},
        {"The Rusty Modem | est. 1989", "The Rusty Modem"},
        {"Lunar Base - 2 nodes", "Lunar Base"},
        {"Just A Name", "Just A Name"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block(asset_block_size, 0);
        // Fills the whole credit line, padding short text with spaces, so the expected names also
        // show that trailing spaces are trimmed.
        for (size_t i = 0; i < credit_line_size / 2; ++i) {
            block[credit_line_offset + 2 * i] = i < c.credit.size() ? uint8_t(c.credit[i]) : ' ';
            // A non-zero attribute beside each character would turn up in the name if board_name
            // read attribute bytes as text.
            block[credit_line_offset + 2 * i + 1] = 0x2A;
        }
        EXPECT_EQ(board_name(block), c.name) << c.credit;
    }
}

}  // namespace
}  // namespace bbsad::test
