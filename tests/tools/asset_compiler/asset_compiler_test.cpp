// The asset compiler: half-block packing, text decoding, and the rejection of
// bad sources with a message that names the file and line of the fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "advert.h"
#include "cell_art.h"
#include "screen_assets.h"
#include "support/read_file.h"
#include "support/scratch_dir.h"

namespace bbsad::asset_tools {
namespace {

// A Cell is a character and an attribute, with the foreground in the low hex digit and the
// background in the high one. Top 5 over bottom 2 becomes DF, the upper half block, in 25:
// foreground 5 above, background 2 below. Top 1 over bottom 15 needs DC, the lower half block, in
// 1F, so that the bright 15 is the foreground.
TEST(PackPixels, ChoosesTheHalfBlockAndKeepsBrightColoursInTheForeground) {
    const PackRules figure{};
    struct Case {
        int top, bottom;
        Cell expected;
    };
    for (const Case& c :
         {Case{2, 2, {0xDB, 0x02}}, Case{15, 15, {0xDB, 0x0F}}, Case{5, 2, {0xDF, 0x25}},
          Case{2, 0, {0xDC, 0x20}}, Case{1, 15, {0xDC, 0x1F}}, Case{9, 6, {0xDF, 0x69}}}) {
        const auto cell = pack_pixels(c.top, c.bottom, figure);
        ASSERT_TRUE(cell) << c.top << '/' << c.bottom;
        EXPECT_EQ(*cell, c.expected) << c.top << '/' << c.bottom;
    }
    // Colours from 8 up need the fourth bit, which in the background half of an attribute is the
    // blink bit; one of 15 and 9 would have to go there.
    EXPECT_FALSE(pack_pixels(15, 9, figure)) << "two bright colours cannot share a Cell";
    // A rule set that accepts a single attribute. Colours 2 and 0 cannot form 0B whichever half
    // block is used, while 0 over 11 gives exactly that: foreground B on background 0.
    const PackRules only_0b{0, {0x20, 0x02}, [](uint8_t a) { return a == 0x0B; }};
    EXPECT_FALSE(pack_pixels(2, 0, only_0b));
    EXPECT_EQ(*pack_pixels(0, 11, only_0b), (Cell{0xDC, 0x0B}));
}

TEST(DecodeText, GlyphsEscapesAndMarkup) {
    const SourceFile file("t.txt", "x\n");
    const SourceLine& line = file.lines()[0];
    const auto cells = decode_text(file, line, U"A\\x03\u2588{2A}b\\\\\\{", true, 0x0F);
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_EQ(cells[0], (Cell{'A', 0x0F}));
    EXPECT_EQ(cells[1], (Cell{0x03, 0x0F}));
    // U+2588 is stored as its code page 437 byte, DB.
    EXPECT_EQ(cells[2], (Cell{0xDB, 0x0F}));
    EXPECT_EQ(cells[3], (Cell{'b', 0x2A}));
    EXPECT_EQ(cells[4], (Cell{'\\', 0x2A}));
    EXPECT_EQ(cells[5], (Cell{'{', 0x2A}));
    // With markup off, an opening brace is an ordinary character, so it neither needs a backslash
    // nor starts an attribute.
    ASSERT_EQ(decode_text(file, line, U"{", false, 0x0F).size(), 1u);
}

// Each case breaks one line of one real source and expects the build to fail
// at that line.
struct BadEdit {
    const char* name;
    const char* file;
    const char* find;     // the text to replace, first occurrence
    const char* replace;  // with this
    const char* message;  // a part of the expected message
};

// A fresh copy of the real sources in `dir`.
std::filesystem::path copy_sources(const std::filesystem::path& dir) {
    const std::filesystem::path sources = std::filesystem::path(BBSAD_SOURCE_DIR) / "src/assets";
    // Whatever an earlier edit left behind goes first, so `dir` must be a directory of the test's
    // own: everything in it is deleted.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const auto& entry : std::filesystem::directory_iterator(sources)) {
        if (entry.path().extension() == ".txt") {
            std::filesystem::copy_file(entry.path(), dir / entry.path().filename());
        }
    }
    return dir;
}

// Applies the edit; the "FILE:LINE:" at which the last line of `find` stood.
std::string apply(const std::filesystem::path& dir, const BadEdit& c) {
    std::string text = read_file(dir / c.file);
    const size_t at = text.find(c.find);
    // Nothing is written in this case, and since faults begin with a file's path, the returned
    // text matches none: an edit that no longer fits the sources fails its test instead of passing
    // unnoticed.
    if (at == std::string::npos) return "(not found)";
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n')) +
                     static_cast<int>(std::count(c.find, c.find + std::strlen(c.find), '\n'));
    text.replace(at, std::strlen(c.find), c.replace);
    // Binary mode keeps bytes such as FF and the new lines exactly as the edit made them.
    std::ofstream(dir / c.file, std::ios::binary | std::ios::trunc) << text;
    return (dir / c.file).string() + ":" + std::to_string(line) + ":";
}

TEST(AssetCompiler, RejectsBadEditsNamingFileAndLine) {
    // Rows of 60 pixels, as 4 + 52 + 4 and 8 + 6 + 46. The altered copies keep that width, so the
    // fault reported is the misplaced pixel and not the row's length: a gap at column 20, and two
    // pixels at columns 56 and 57.
    const std::string row4 = std::string(4, '.') + std::string(52, 'o') + std::string(4, '.');
    const std::string row4_gap = std::string(row4).replace(20, 1, ".");
    const std::string row14 = std::string(8, '.') + std::string(6, 'o') + std::string(46, '.');
    const std::string row14_tail = std::string(row14).replace(56, 2, "oo");
    // Each edit has to break one rule only, as one fault is expected. The pixel put under the
    // bubble, for example, stands after 10 + 2 + 6 others, in column 18, and the row stays 21
    // wide. The cases hold bare pointers into the row strings above, which must therefore outlive
    // them.
    const BadEdit cases[] = {
        {"page line too long", "pages.txt", "page 1\n|", "page 1\n|0123456789012345678901234",
         "at most 24"},
        {"page out of order", "pages.txt", "page 2", "page 3", "expected \"page 2\""},
        {"bad escape", "pages.txt", "page 1\n|", "page 1\n|\\q", "backslash"},
        {"tab", "pages.txt", "page 1\n|", "page 1\n|\t", "tab character"},
        {"not UTF-8", "pages.txt", "page 1\n|", "page 1\n|\xFF", "not valid UTF-8"},
        {"glyph outside code page 437", "pages.txt", "page 1\n|", "page 1\n|\u20AC",
         "not a code page 437 glyph"},
        {"unknown pixel", "figure.txt", "frame A\n.", "frame A\nz", "not in the legend"},
        {"figure in column 0", "figure.txt", "frame B\n.", "frame B\nk", "columns 3-19"},
        {"figure under the bubble", "figure.txt", "frame A\n..........mm.........",
         "frame A\n..........mm......m..", "column 18 must be background"},
        {"short pixel row", "figure.txt", "frame C\n.", "frame C\n", "pixels, not 21"},
        {"legend colour", "figure.txt", "legend k 0", "legend k G", "one hex digit"},
        {"bubble colour", "bubble_a.txt", "window\n.", "window\nk", "not in the legend"},
        {"balloon at full height", "bubble_a.txt", "window\n.", "window\no", "half height"},
        {"text area not grey", "bubble_a.txt", row4.c_str(), row4_gap.c_str(),
         "the text area must be light grey"},
        {"tail out of place", "bubble_a.txt", row14.c_str(), row14_tail.c_str(),
         "the tail must stay in columns 3-6"},
        {"credit too long", "credit.txt", "\n|",
         "\n|012345678901234567890123456789012345678901234567890123456789012345678901234567",
         "at most 76"},
        {"closing attribute", "closing.txt", "row 10 |", "row 10 |{07}x", "attribute not among"},
        {"closing row out of order", "closing.txt", "row 11 |", "row 12 |", "expected \"row 11"},
        {"closing logo colours", "closing.txt", "logo\nC", "logo\nG",
         "logo column 0: these two colours make no Cell"},
        {"song tempo too fast", "song.txt", "428F 00002D1F\"", "01FF 00002D1F\"",
         "timer divisor from 0001 to 01FF"},
        {"song register value", "song.txt", "modulator flags=21 level=1A",
         "modulator flags=21 level=1G", "bad hex '1G' for level"},
        {"song order", "song.txt", "order 00 01 02 03 04 05 01 03 06",
         "order 00 01 02 03 04 05 01 03 09", "names pattern 09, which is not defined"},
    };
    const ScratchDir scratch("sources");
    const std::filesystem::path dir = copy_sources(scratch.path());
    for (const BadEdit& c : cases) {
        // Restores the sources, so that faults of one case do not carry over into the next.
        copy_sources(dir);
        const std::string where = apply(dir, c);
        const AdvertBuild build = compile_advert(dir);
        // An assertion that stops the test, because faults[0] is read below.
        ASSERT_EQ(build.faults.size(), 1u) << c.name;
        EXPECT_TRUE(build.block.empty()) << c.name;
        // Searching backwards from position 0 can only match at the start, so this asks whether
        // the fault begins with the file and line.
        EXPECT_EQ(build.faults[0].rfind(where, 0), 0u) << c.name << ": " << build.faults[0];
        EXPECT_NE(build.faults[0].find(c.message), std::string::npos)
            << c.name << ": " << build.faults[0];
    }
}

// Neither source can be compiled, one being a directory and the other 1,048,576 bytes longer than
// before. Both faults carry the path without a line, since no line is at fault.
TEST(AssetCompiler, AFolderOrAHugeFileInPlaceOfASourceIsRefusedByName) {
    const ScratchDir scratch("sources");
    const std::filesystem::path dir = copy_sources(scratch.path());
    std::filesystem::remove(dir / "song.txt");
    std::filesystem::create_directory(dir / "song.txt");
    std::ofstream(dir / "pages.txt", std::ios::app) << std::string(size_t(1) << 20, '#');
    const AdvertBuild build = compile_advert(dir);
    ASSERT_EQ(build.faults.size(), 2u);
    EXPECT_EQ(build.faults[0], (dir / "song.txt").string() + ": is a folder, not a file");
    EXPECT_EQ(build.faults[1].rfind((dir / "pages.txt").string() + ": larger than 1 MiB", 0), 0u)
        << build.faults[1];
}

TEST(AssetCompiler, ReportsAFaultOfEveryBrokenFileAtOnce) {
    const ScratchDir scratch("sources");
    const std::filesystem::path dir = copy_sources(scratch.path());
    // The leading new line ties the match to the start of a line, and apply() counts it, so the
    // place is still the line of "page 4". Name and message are unused here and stay empty.
    const std::string pages = apply(dir, {"", "pages.txt", "\npage 4", "\npage 5", ""});
    const std::string song = apply(dir, {"", "song.txt", "\npattern 00", "\npattern 0", ""});
    std::filesystem::remove(dir / "credit.txt");
    const AdvertBuild build = compile_advert(dir);
    ASSERT_EQ(build.faults.size(), 3u);
    // In the order the regions are compiled: song, figure, credit, closing, pages, bubbles.
    EXPECT_EQ(build.faults[0].rfind(song, 0), 0u) << build.faults[0];
    EXPECT_EQ(build.faults[1], (dir / "credit.txt").string() + ": cannot be read");
    EXPECT_EQ(build.faults[2].rfind(pages, 0), 0u) << build.faults[2];
    try {
        // The throwing entry point must report the same faults, one a line with no new line at the
        // end. Returning normally is a failure.
        build_asset_block(dir);
        ADD_FAILURE() << "accepted";
    } catch (const AssetError& e) {
        EXPECT_EQ(std::string(e.what()),
                  build.faults[0] + "\n" + build.faults[1] + "\n" + build.faults[2]);
    }
}

TEST(AssetCompiler, ReportsEveryFaultyLineOfThePagesAndTheClosingText) {
    const ScratchDir scratch("sources");
    const std::filesystem::path dir = copy_sources(scratch.path());
    // 25 characters, one over the limit, whatever remains of the line after them. The string is
    // named because the edit keeps only a pointer to it.
    const std::string too_long = "page 2\n|" + std::string(25, 'x');
    const std::string page_2 =
        apply(dir, {"", "pages.txt", "page 2\n|    A meadow? In a", too_long.c_str(), ""});
    // These edits neither add nor remove lines, so places worked out earlier stay right after
    // later edits to the same file.
    const std::string page_9 = apply(dir, {"", "pages.txt", "page 9\n|", "page 9\n|\\q", ""});
    const std::string row_12 = apply(dir, {"", "closing.txt", "row 12 |", "row 12 |{07}x", ""});
    const std::string row_13 = apply(dir, {"", "closing.txt", "row 13 |", "row 13 |\\q", ""});
    const AdvertBuild build = compile_advert(dir);
    // Two faults from each file show that compiling goes on past a bad line. The closing text
    // comes first although the pages were edited first.
    ASSERT_EQ(build.faults.size(), 4u);
    EXPECT_EQ(build.faults[0].rfind(row_12 + " attribute not among", 0), 0u) << build.faults[0];
    EXPECT_EQ(build.faults[1].rfind(row_13 + " a backslash", 0), 0u) << build.faults[1];
    EXPECT_EQ(build.faults[2].rfind(page_2 + " a page line holds at most 24", 0), 0u)
        << build.faults[2];
    EXPECT_EQ(build.faults[3].rfind(page_9 + " a backslash", 0), 0u) << build.faults[3];
}

// build_asset_block() throws on a fault, so a broken source fails here with its messages before
// the size is compared.
TEST(AssetCompiler, BuildsTheBlockFromTheRealSources) {
    const auto block = build_asset_block(std::filesystem::path(BBSAD_SOURCE_DIR) / "src/assets");
    EXPECT_EQ(block.size(), 21'088u);
}

}  // namespace
}  // namespace bbsad::asset_tools
