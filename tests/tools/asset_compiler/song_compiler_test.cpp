// Tests of the song compiler: how the notation maps onto module bytes, and
// that each kind of fault in a source is refused with its line named.
#include "asset_compiler/song_compiler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace bbsad {
namespace {

using ::testing::HasSubstr;

// Builds a small valid song as a list of text lines, changes a line or two, joins and compiles it,
// then checks either the bytes of the image or the line and wording of the error. The tests work
// from a fresh copy of the same base song, so line numbers and byte offsets worked out from it
// hold until lines are removed. Images are read by fixed offsets: 70 bytes of header, 256 of order
// list and 64 instruments of 64 bytes put the patterns at 4,422, and seven patterns of 1,024 bytes
// end the image at 11,590.
constexpr size_t patterns_offset = 70 + 256 + 64 * 64;

// A smallest valid song: one instrument, seven patterns of empty rows. Line
// numbers: 1 header, 2-5 instrument 01, then each pattern is a "pattern" line
// and 64 rows, and the order line last.
std::vector<std::string> base_song() {
    std::vector<std::string> lines = {
        "header \"QUAVER NC 03 00 06 08 40 00 428F 00002D1F\"",
        "instrument 01 \"tone\"",
        "  modulator flags=01 level=10 attack_decay=F0 sustain_release=77 wave=00",
        "  carrier   flags=02 level=00 attack_decay=F1 sustain_release=78 wave=01",
        "  feedback_connection=0E",
    };
    for (int p = 0; p < 7; ++p) {
        // The single "0" in front gives two digits only while p stays below 10.
        lines.push_back("pattern 0" + std::to_string(p));
        for (int r = 0; r < 64; ++r) {
            // Row numbers are decimal and must have two digits, so row 5 is written "05" and the
            // last row "63".
            std::string row = (r < 10 ? "0" : "") + std::to_string(r);
            lines.push_back(row + "  --- .. ... | --- .. ... | --- .. ... | --- .. ...");
        }
    }
    // Nine positions over seven patterns: 01 and 03 come twice, and each defined pattern is named
    // at least once.
    lines.push_back("order 00 01 02 03 04 05 01 03 06");
    return lines;
}

// Counted from 1, as the compiler reports lines, so the vector index of a line is one less: row 00
// is lines[6].
constexpr size_t first_row_line = 7;  // row 00 of pattern 00

std::string join(const std::vector<std::string>& lines) {
    std::ostringstream out;
    for (const auto& line : lines) out << line << '\n';
    return out.str();
}

// A failed compile is recorded here without ending the test, and an empty vector comes back.
// Callers therefore assert the size before they index into the image.
std::vector<uint8_t> compile_ok(const std::vector<std::string>& lines) {
    auto image = compile_song(join(lines));
    EXPECT_TRUE(image.ok()) << image.error().message;
    return image.ok() ? *image : std::vector<uint8_t>{};
}

TEST(SongCompiler, CellsBecomeNoteInstrumentEffectParameter) {
    struct Case {
        const char* cell;
        std::array<uint8_t, 4> bytes;
    };
    // D-2 is block 2, semitone 2: 1 + 32 + 2 = 35. C#4 gives 1 + 64 + 1 = 66, and C-0 gives 1,
    // which leaves 0 free to mean no note. The three effect digits split into one and two, so 349
    // becomes 03 49. Dots and dashes both stand for an empty field, and lower-case hex is accepted
    // in an effect.
    const Case cases[] = {
        {"D-2 01 B09", {35, 1, 0x0B, 0x09}},  // n = 1 + 16 x block + semitone
        {"C-0 .. ...", {1, 0, 0, 0}},         {"C#4 -- 349", {66, 0, 0x03, 0x49}},
        {"B-7 01 F02", {124, 1, 0x0F, 0x02}}, {"... 01 5ff", {0, 1, 0x05, 0xFF}},
        {"--- .. ---", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto lines = base_song();
        // The case goes into cell 1, not cell 0, so a compiler that ignored the cell's place in
        // the row would fail too.
        lines[first_row_line - 1] =
            std::string("00  --- .. ... | ") + c.cell + " | --- .. ... | --- .. ...";
        auto image = compile_ok(lines);
        ASSERT_EQ(image.size(), 11'590u) << c.cell;
        std::array<uint8_t, 4> got{};
        // Cell 1 of the first row starts 4 bytes into the pattern data, as a cell takes 4 bytes.
        std::copy_n(image.begin() + patterns_offset + 4, 4, got.begin());
        EXPECT_EQ(got, c.bytes) << c.cell;
    }
}

TEST(SongCompiler, LaysOutHeaderOrderInstrumentsAndPatterns) {
    auto lines = base_song();
    lines[first_row_line + 65] = "01  --- .. ... | --- .. ... | --- .. ... | A-4 01 002";
    auto image = compile_ok(lines);
    ASSERT_EQ(image.size(), 11'590u);

    std::string header(image.begin(), image.begin() + 41);
    EXPECT_EQ(header, "QUAVER NC 03 00 06 08 40 00 428F 00002D1F");
    // The 41 characters of header text are padded with spaces to 49, then come the 1Ah byte and 20
    // zeros, which fill the 70 bytes.
    EXPECT_EQ(std::string(image.begin() + 41, image.begin() + 49), "        ");
    EXPECT_EQ(image[49], 0x1A);
    EXPECT_EQ(std::count(image.begin() + 50, image.begin() + 70, 0), 20);

    const std::vector<uint8_t> order = {0, 1, 2, 3, 4, 5, 1, 3, 6};
    EXPECT_TRUE(std::equal(order.begin(), order.end(), image.begin() + 70));
    // The nine order numbers end at byte 79; the rest of the 256-byte list must be zero.
    EXPECT_EQ(std::count(image.begin() + 79, image.begin() + 326, 0), 326 - 79);

    const uint8_t* record = image.data() + 326;
    EXPECT_EQ(std::string(record, record + 4), "tone");
    // The byte after the four letters of the name must be zero.
    EXPECT_EQ(record[4], 0);
    // type, then registers 20h 40h 60h 80h C0h E0h of the modulator, 23h 43h 63h 83h, -, E3h
    const std::vector<uint8_t> registers = {2,    0x01, 0x10, 0xF0, 0x77, 0x0E, 0x00,
                                            0x02, 0x00, 0xF1, 0x78, 0x00, 0x01};
    // The operator fields of the source are regrouped: feedback_connection (0E) lands between the
    // modulator's sustain_release and wave, and the carrier's wave comes last, after an unused
    // zero byte.
    EXPECT_TRUE(std::equal(registers.begin(), registers.end(), record + 20));
    // Instruments 02 to 64 are not in the source, yet their records are still laid out, filled
    // with zeros.
    EXPECT_EQ(std::count(image.begin() + 326 + 64, image.begin() + patterns_offset, 0), 63 * 64);

    // Pattern 01 row 01 cell 3: 1,024 bytes a pattern, 16 a row.
    const uint8_t* cell = image.data() + patterns_offset + 1024 + 16 + 12;
    EXPECT_EQ(std::vector<uint8_t>(cell, cell + 4), (std::vector<uint8_t>{74, 1, 0, 2}));
}

TEST(SongCompiler, RefusesFaultsNamingTheLine) {
    struct Case {
        const char* name;
        size_t line;  // the line replaced (1-based); 0 appends to the end
        const char* text;
        const char* message;  // expected in the error, after "song:N: "
        size_t reported_line;
    };
    const size_t row5 = first_row_line + 5;
    const Case cases[] = {
        {"unknown note", row5, "05  H-4 01 ... | --- .. ... | --- .. ... | --- .. ...",
         "cell 0: unknown note 'H-4'", row5},
        {"octave above 7", row5, "05  C-8 01 ... | --- .. ... | --- .. ... | --- .. ...",
         "unknown note 'C-8'", row5},
        {"bad hex effect", row5, "05  C-4 01 5G0 | --- .. ... | --- .. ... | --- .. ...",
         "bad hex '5G0' for cell 0: the effect", row5},
        {"short effect", row5, "05  --- .. ... | C-4 01 B9 | --- .. ... | --- .. ...",
         "bad hex 'B9' for cell 1: the effect", row5},
        {"instrument not defined", row5, "05  --- .. ... | --- .. ... | C-4 07 ... | --- .. ...",
         "instrument 07 is not defined", row5},
        {"too few cells", row5, "05  --- .. ... | --- .. ... | --- .. ...",
         "row 05 has 3 cells, the header gives 4 channels", row5},
        {"missing field", row5, "05  --- .. | --- .. ... | --- .. ... | --- .. ...",
         "cell 0: expected note, instrument and effect", row5},
        {"row out of order", row5, "06  --- .. ... | --- .. ... | --- .. ... | --- .. ...",
         "row 06 out of order: expected row 5", row5},
        {"row number of three digits", row5,
         "005  --- .. ... | --- .. ... | --- .. ... | --- .. ...",
         "row number '005' must have two digits", row5},
        {"pattern defined twice", first_row_line + 64, "pattern 00",
         "pattern 00 is already defined on line 6", first_row_line + 64},
        {"row missing", first_row_line + 63, "; gone", "pattern 00 has 63 rows, not 64",
         first_row_line - 1},
        {"instrument beyond the count", 2, "instrument 41 \"too far\"",
         "instrument 41 is outside the header's 64 instruments", 2},
        {"instrument missing a field", 3, "  modulator flags=01 level=10 attack_decay=F0 wave=00",
         "modulator is missing sustain_release", 3},
        {"unknown operator field", 4,
         "  carrier flags=02 level=00 attack_decay=F1 sustain_release=78 wave=01 volume=3",
         "unknown operator field 'volume'", 4},
        {"bad register hex", 4,
         "  carrier flags=2 level=00 attack_decay=F1 sustain_release=78 wave=01",
         "bad hex '2' for flags", 4},
        {"header too short", 1, "header \"QUAVER NC 03 00 06 08 40 00 428F\"",
         "the header text must be 41 characters", 1},
        {"timer divisor too fast", 1, "header \"QUAVER NC 03 00 06 08 40 00 01FF 00002D1F\"",
         "header column 28: a timer divisor from 0001 to 01FF", 1},
        {"header lower-case hex", 1, "header \"QUAVER NC 03 00 06 08 40 00 428f 00002D1F\"",
         "header column 28: bad hex '428f'", 1},
        {"second order line", 0, "order 00 07", "a second order line", 0},
        {"unknown directive", 2, "instrumnet 01", "unknown directive 'instrumnet'", 2},
        {"control characters shown as codes", 2, "\x1b[2Jowned\x07 01",
         "unknown directive '\\x1B[2Jowned\\x07'", 2},
        {"a long word cut", 2, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
         "unknown directive 'ABCDEFGHIJKLMNOPQRSTUVWXYZ012345...'", 2},
    };
    for (const Case& c : cases) {
        auto lines = base_song();
        if (c.line == 0) {
            lines.push_back(c.text);
        } else {
            lines[c.line - 1] = c.text;
        }
        // An appended line is the last one, so its number is the line count after the push: 462
        // for the base song's 461 lines.
        size_t reported = c.reported_line == 0 ? lines.size() : c.reported_line;
        auto image = compile_song(join(lines));
        // Stops the test here if the song compiles, since the checks below read the error.
        ASSERT_FALSE(image.ok()) << c.name;
        EXPECT_EQ(image.error().line, reported) << c.name;
        EXPECT_THAT(image.error().message, HasSubstr("song:" + std::to_string(reported) + ": "))
            << c.name;
        EXPECT_THAT(image.error().message, HasSubstr(c.message)) << c.name;
    }
}

TEST(SongCompiler, RefusesSongsThatDoNotFillTheModuleRegion) {
    auto lines = base_song();
    // Pattern numbers run from 00 to 06, so 07 is the first one not defined.
    lines.back() = "order 00 07";
    auto image = compile_song(join(lines));
    ASSERT_FALSE(image.ok());
    EXPECT_THAT(image.error().message, HasSubstr("names pattern 07, which is not defined"));

    lines = base_song();
    // Takes out 65 lines, the "pattern 06" line and its 64 rows, and leaves the order line at the
    // end.
    lines.erase(lines.end() - 66, lines.end() - 1);  // pattern 06
    // The old order line names pattern 06, which would be refused as undefined before the size
    // could be. With it replaced, the image is one pattern short: 11,590 - 1,024 = 10,566 bytes.
    lines.back() = "order 00 01";
    image = compile_song(join(lines));
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error().line, 0u);  // a fault of the song as a whole
    EXPECT_THAT(image.error().message,
                HasSubstr("module image of 10566 bytes; its region holds 11590"));
}

}  // namespace
}  // namespace bbsad
