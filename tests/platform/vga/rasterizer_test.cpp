// The rasterizer, cell by cell: the dots of a letter, of the line-drawing and
// block characters whose ninth column repeats the eighth (C0h-DFh) and of
// characters outside that range, in their colours; blink and the cursor; and
// that drawing only the changed cells gives the same picture as drawing all.
#include "platform/vga/rasterizer.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace bbsad::vga {
namespace {

using Text = std::array<uint8_t, screen_size>;

Text blank_text() {
    Text text{};
    for (int i = 0; i < screen_size; i += 2) {
        text[size_t(i)] = 0x20;
        text[size_t(i) + 1] = 0x07;
    }
    return text;
}

void put(Text& text, int row, int column, uint8_t code, uint8_t attribute) {
    const size_t at = size_t(row) * screen_columns * 2 + size_t(column) * 2;
    text[at] = code;
    text[at + 1] = attribute;
}

// The 16 lines of a cell as text: '#' a dot in `foreground`, '.' one in
// `background`, anything else marks a dot of another colour.
std::vector<std::string> cell_dots(const Picture& picture, int row, int column, uint8_t foreground,
                                   uint8_t background) {
    std::vector<std::string> lines;
    for (int y = 0; y < cell_height; ++y) {
        std::string line;
        for (int x = 0; x < cell_width; ++x) {
            const uint8_t dot = picture[size_t(row * cell_height + y) * picture_width +
                                        size_t(column * cell_width + x)];
            line += dot == foreground ? '#' : dot == background ? '.' : '?';
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> repeat(const std::vector<std::string>& pattern, int times) {
    std::vector<std::string> lines;
    for (int i = 0; i < times; ++i) lines.insert(lines.end(), pattern.begin(), pattern.end());
    return lines;
}

std::vector<std::string> lines(int count, const std::string& line) {
    return std::vector<std::string>(size_t(count), line);
}

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct CellCase {
    const char* name;
    uint8_t code;
    uint8_t attribute;
    std::vector<std::string> dots;
};

const std::vector<CellCase>& cell_cases() {
    static const std::vector<CellCase> cases = {
        {"letter A, yellow on blue", 0x41, 0x1E,
         join(lines(2, "........."),
              {"...#.....", "..###....", ".##.##...", "##...##..", "##...##..", "#######..",
               "##...##..", "##...##..", "##...##..", "##...##..", ".........", ".........",
               ".........", "........."})},
        {"horizontal line C4h, its ninth column repeated", 0xC4, 0x07,
         join(join(lines(7, "........."), {"#########"}), lines(8, "........."))},
        {"corner DAh repeats, corner BFh (outside C0h-DFh) does not", 0xDA, 0x4F,
         join(join(lines(7, "........."), {"...######"}), lines(8, "...##...."))},
        {"corner BFh", 0xBF, 0x4F,
         join(join(lines(7, "........."), {"#####...."}), lines(8, "...##...."))},
        {"full block DBh", 0xDB, 0x02, lines(16, "#########")},
        // The VGA's half blocks split the cell at line 7, not at its middle.
        {"lower half DCh", 0xDC, 0x5A, join(lines(7, "........."), lines(9, "#########"))},
        {"left half DDh", 0xDD, 0x3C, lines(16, "####.....")},
        {"right half DEh", 0xDE, 0x61, lines(16, "....#####")},
        {"upper half DFh", 0xDF, 0x0E, join(lines(7, "#########"), lines(9, "........."))},
        {"light shade B0h: ninth column background", 0xB0, 0x08,
         repeat({"...#...#.", ".#...#..."}, 8)},
        {"medium shade B1h", 0xB1, 0x70, repeat({".#.#.#.#.", "#.#.#.#.."}, 8)},
        {"dark shade B2h", 0xB2, 0x17, repeat({"##.###.#.", ".###.###."}, 8)},
        {"space in a background colour", 0x20, 0x60, lines(16, ".........")},
    };
    return cases;
}

TEST(Rasterizer, CellsAreTheirGlyphsInTheirColours) {
    Text text = blank_text();
    const auto& cases = cell_cases();
    for (size_t i = 0; i < cases.size(); ++i)
        put(text, int(i) / 40 * 7 + 3, int(i) % 40 * 2 + 1, cases[i].code, cases[i].attribute);
    auto picture = std::make_unique<Picture>();
    rasterize({text.data(), {}, 0}, *picture);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const uint8_t attribute = cases[i].attribute;
        EXPECT_EQ(cell_dots(*picture, int(i) / 40 * 7 + 3, int(i) % 40 * 2 + 1, attribute & 0x0F,
                            (attribute >> 4) & 0x07),
                  cases[i].dots);
    }
    // Cells left blank by mode 03h are the background colour 0.
    EXPECT_EQ(cell_dots(*picture, 0, 0, 7, 0), lines(16, "........."));
}

TEST(Rasterizer, BlinkAndCursorFollowTheFrameCount) {
    Text text = blank_text();
    put(text, 5, 10, 0xDB, 0x9E);  // blinking yellow full block on blue
    put(text, 23, 0, 0x20, 0x07);  // where the cursor stands
    const Cursor cursor{true, 23, 0};
    const auto cursor_lines =
        join(lines(13, "........."), join(lines(2, "#########"), lines(1, ".........")));
    struct Moment {
        uint64_t frame;
        bool character_on;
        bool cursor_on;
    };
    for (const Moment& moment :
         {Moment{0, true, true}, Moment{7, true, true}, Moment{8, true, false},
          Moment{15, true, false}, Moment{16, false, true}, Moment{31, false, false},
          Moment{32, true, true}}) {
        SCOPED_TRACE("frame " + std::to_string(moment.frame));
        auto picture = std::make_unique<Picture>();
        rasterize({text.data(), cursor, moment.frame}, *picture);
        EXPECT_EQ(cell_dots(*picture, 5, 10, 0x0E, 0x01),
                  lines(16, moment.character_on ? "#########" : "........."));
        EXPECT_EQ(cell_dots(*picture, 23, 0, 0x07, 0x00),
                  moment.cursor_on ? cursor_lines : lines(16, "........."));
    }
    // A hidden cursor, or one off the screen, is never drawn.
    for (const Cursor hidden : {Cursor{false, 23, 0}, Cursor{true, 25, 0}}) {
        auto picture = std::make_unique<Picture>();
        rasterize({text.data(), hidden, 0}, *picture);
        EXPECT_EQ(cell_dots(*picture, 23, 0, 0x07, 0x00), lines(16, "........."));
    }
}

TEST(Rasterizer, RedrawingChangedCellsMatchesAWholeDrawing) {
    auto incremental = std::make_unique<Rasterizer>();
    auto whole = std::make_unique<Picture>();
    Text text = blank_text();
    put(text, 0, 0, 0x41, 0x9F);
    Cursor cursor{true, 2, 3};

    struct Step {
        const char* name;
        uint64_t frame;
        int row = -1;  // a cell to change, if any
        int column = 0;
        uint8_t code = 0;
        uint8_t attribute = 0;
        Cursor cursor{true, 2, 3};
        uint32_t changed_rows;
    };
    const std::vector<Step> steps = {
        {"first frame: everything", 0, -1, 0, 0, 0, {true, 2, 3}, all_cell_rows},
        {"nothing changed", 1, -1, 0, 0, 0, {true, 2, 3}, 0},
        {"one cell", 2, 24, 79, 0xDB, 0x0C, {true, 2, 3}, 1u << 24},
        {"cursor blinks off", 8, -1, 0, 0, 0, {true, 2, 3}, 1u << 2},
        {"characters blink off", 16, -1, 0, 0, 0, {true, 2, 3}, 1u << 0 | 1u << 2},
        {"cursor moves", 17, -1, 0, 0, 0, {true, 23, 0}, 1u << 2 | 1u << 23},
        {"cursor hidden", 18, -1, 0, 0, 0, {false, 23, 0}, 1u << 23},
        {"same code, new colour", 19, 10, 40, 0x20, 0x10, {false, 23, 0}, 1u << 10},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.row >= 0) put(text, step.row, step.column, step.code, step.attribute);
        cursor = step.cursor;
        const TextFrame frame{text.data(), cursor, step.frame};
        EXPECT_EQ(incremental->draw(frame), step.changed_rows);
        rasterize(frame, *whole);
        EXPECT_TRUE(incremental->picture() == *whole);
    }
}

}  // namespace
}  // namespace bbsad::vga
