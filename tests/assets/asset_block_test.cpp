// The built asset block: its layout (checked as this file compiles), and every
// screen asset keeps the properties the walk, the bubbles and the two screens rely on.
#include "assets/asset_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bbsad {
namespace {

const uint8_t* block() {
    return built_asset_block();
}

constexpr uint8_t green = 2;
constexpr uint8_t grey = 7;

// The colours a Cell shows in its four quarters: top-left, top-right,
// bottom-left, bottom-right.
std::array<int, 4> quarters(uint8_t character, uint8_t attribute) {
    const int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
    switch (character) {
        case 0xDB:
            return {fg, fg, fg, fg};
        case 0xDC:
            return {bg, bg, fg, fg};
        case 0xDF:
            return {fg, fg, bg, bg};
        case 0xDD:
            return {fg, bg, fg, bg};
        case 0xDE:
            return {bg, fg, bg, fg};
        default:
            return {bg, bg, bg, bg};
    }
}

bool plain(uint8_t character, uint8_t attribute, int colour) {
    const auto q = quarters(character, attribute);
    return std::all_of(q.begin(), q.end(), [&](int c) { return c == colour; });
}

// The block's layout, checked as this file compiles: the regions tile the
// block, and the last byte each drawing routine reads (at the addresses the
// show's code reads them) lies inside its region.
struct Region {
    const char* name;
    uint16_t offset;
    uint16_t size;
};
constexpr std::array<Region, 13> regions = {{
    {"module image", module_image_offset, module_image_size},
    {"module trailer", module_trailer_offset, module_trailer_size},
    {"figure sheet", figure_sheet_offset, figure_sheet_size},
    {"spare", spare_after_sheet_offset, 5},
    {"credit line", credit_line_offset, credit_line_size},
    {"spare", spare_after_credit_offset, 1},
    {"closing screen", closing_screen_offset, closing_screen_size},
    {"spare", spare_after_closing_offset, 88},
    {"text pages", text_pages_offset, text_page_size* text_page_count},
    {"bubble image A", bubble_image_a_offset, bubble_image_a_size},
    {"spare", spare_between_bubbles_offset, 1},
    {"bubble image B", bubble_image_b_offset, bubble_image_b_size},
    {"page counter", page_counter_offset, 2},
}};
constexpr bool regions_tile_the_block() {
    uint32_t next = 0;
    for (const Region& r : regions) {
        if (r.offset != next) return false;
        next = r.offset + r.size;
    }
    return next == asset_block_size;
}
static_assert(regions_tile_the_block());

constexpr int frame_c_last = frame_c + 10 * sheet_row_bytes + 2 * frame_columns - 1;
static_assert(frame_c_last == 0x3429 && frame_c_last < figure_sheet_offset + figure_sheet_size);
constexpr int page_16_last = text_pages_offset + 17 * text_page_size - 1;
static_assert(page_16_last == 0x485D && page_16_last < bubble_image_a_offset);
constexpr int window_tail = 7 * image_row_bytes + bubble_window_skip + bubble_window_bytes - 1;
static_assert(bubble_image_a_offset + window_tail == 0x4D5B &&
              bubble_image_a_offset + window_tail < bubble_image_a_offset + bubble_image_a_size);
static_assert(bubble_image_b_offset + window_tail == 0x525C &&
              bubble_image_b_offset + window_tail < bubble_image_b_offset + bubble_image_b_size);
static_assert(bubble_image_b_offset + bubble_window_skip == 0x4DC1);  // odd, yet a character byte

TEST(AssetBlock, BinaryFileMatchesTheEmbeddedBlock) {
    std::ifstream in(std::string(BBSAD_BUILD_DIR) + "/assets/asset_block.bin", std::ios::binary);
    ASSERT_TRUE(in) << "build/assets/asset_block.bin is missing";
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(file.size(), asset_block_size);
    EXPECT_EQ(std::memcmp(file.data(), block(), asset_block_size), 0);
}

TEST(AssetBlock, LoadRestoresTheBuiltContents) {
    load_asset_block();
    EXPECT_EQ(std::memcmp(asset_block, block(), asset_block_size), 0);
    asset_block[page_counter_offset] = 72;
    asset_block[figure_sheet_offset] = 0;
    load_asset_block();
    EXPECT_EQ(asset_block[page_counter_offset], 0);
    EXPECT_EQ(std::memcmp(asset_block, block(), asset_block_size), 0);
}

TEST(AssetBlock, ModuleHeaderTextAndPageCounter) {
    const std::string text = "QUAVER NC 03 00 06 08 40 00 428F 00002D1F        \x1A";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block()), text.size()), text);
    for (size_t i = text.size(); i < text.size() + 20; ++i) EXPECT_EQ(block()[i], 0) << i;
    EXPECT_EQ(block()[page_counter_offset], 0);
    EXPECT_EQ(block()[page_counter_offset + 1], 0);
}

// ---- figure sheet ----

struct Frame {
    char name;
    uint16_t offset;
    int first_column, last_column;  // where the figure may be drawn
};
constexpr std::array<Frame, 3> frames = {
    {{'A', frame_a, 1, 18}, {'B', frame_b, 3, 19}, {'C', frame_c, 2, 19}}};

uint8_t frame_char(const Frame& f, int row, int column) {
    return block()[f.offset + row * sheet_row_bytes + 2 * column];
}
uint8_t frame_attr(const Frame& f, int row, int column) {
    return block()[f.offset + row * sheet_row_bytes + 2 * column + 1];
}
bool background(const Frame& f, int row, int column) {
    const uint8_t c = frame_char(f, row, column), a = frame_attr(f, row, column);
    return (c == 0xDB && a == 0x02) || (c == 0x20 && a == 0x22);
}

TEST(FigureSheet, FramesUseOnlySymmetricCharacters) {
    EXPECT_EQ(frame_a - figure_sheet_offset, 0);
    EXPECT_EQ(frame_b - figure_sheet_offset, 48);
    EXPECT_EQ(frame_c - figure_sheet_offset, 96);
    for (const Frame& f : frames) {
        for (int r = 0; r < frame_rows; ++r) {
            for (int c = 0; c < frame_columns; ++c) {
                const uint8_t ch = frame_char(f, r, c);
                EXPECT_TRUE(ch == 0x20 || ch == 0xDB || ch == 0xDC || ch == 0xDF)
                    << "frame " << f.name << " row " << r << " column " << c;
            }
        }
    }
}

TEST(FigureSheet, ColumnZeroIsTheBackgroundCellAndTheFigureStaysInItsColumns) {
    for (const Frame& f : frames) {
        for (int r = 0; r < frame_rows; ++r) {
            EXPECT_EQ(frame_char(f, r, 0), 0xDB) << f.name << r;
            EXPECT_EQ(frame_attr(f, r, 0), 0x02) << f.name << r;
            for (int c = 0; c < frame_columns; ++c) {
                if (c < f.first_column || c > f.last_column) {
                    EXPECT_TRUE(background(f, r, c))
                        << "frame " << f.name << " row " << r << " column " << c;
                }
            }
        }
        // The figure reaches both ends of its columns somewhere.
        int first = frame_columns, last = -1;
        for (int r = 0; r < frame_rows; ++r) {
            for (int c = 0; c < frame_columns; ++c) {
                if (!background(f, r, c)) {
                    first = std::min(first, c);
                    last = std::max(last, c);
                }
            }
        }
        EXPECT_GE(first, f.first_column) << f.name;
        EXPECT_LE(last, f.last_column) << f.name;
        EXPECT_LT(first, last) << "frame " << f.name << " is empty";
    }
}

TEST(FigureSheet, FrameAKeepsClearOfTheLeftBubble) {
    const Frame& a = frames[0];
    for (int r = 0; r < frame_rows; ++r) {
        EXPECT_TRUE(background(a, r, 19)) << r;
        EXPECT_TRUE(background(a, r, 20)) << r;
        EXPECT_TRUE(r > 2 || background(a, r, 18)) << r;
    }
}

// Quarter-Cell pixels of a frame (22 rows x 42 columns), drawn as it stands or
// with the Cells of every row in reverse order.
std::vector<std::vector<int>> frame_pixels(const Frame& f, bool reversed) {
    std::vector<std::vector<int>> px(2 * frame_rows, std::vector<int>(2 * frame_columns));
    for (int r = 0; r < frame_rows; ++r) {
        for (int c = 0; c < frame_columns; ++c) {
            const int s = reversed ? frame_columns - 1 - c : c;
            const auto q = quarters(frame_char(f, r, s), frame_attr(f, r, s));
            px[2 * r][2 * c] = q[0];
            px[2 * r][2 * c + 1] = q[1];
            px[2 * r + 1][2 * c] = q[2];
            px[2 * r + 1][2 * c + 1] = q[3];
        }
    }
    return px;
}

TEST(FigureSheet, ReversedRowsAreTheExactMirrorImage) {
    for (const Frame& f : frames) {
        auto flipped = frame_pixels(f, false);
        for (auto& row : flipped) std::reverse(row.begin(), row.end());
        EXPECT_EQ(frame_pixels(f, true), flipped) << "frame " << f.name;
    }
}

// ---- bubble windows ----

struct Window {
    char name;
    uint16_t image;
    int tail_first, tail_last;    // window row 7 shows balloon only here
    int clear_first, clear_last;  // rows 5-7 over the figure's block
};
constexpr std::array<Window, 2> windows = {
    {{'A', bubble_image_a_offset, 3, 6, 0, 2}, {'B', bubble_image_b_offset, 24, 27, 28, 29}}};

uint8_t window_char(const Window& w, int row, int column) {
    return block()[w.image + bubble_window_skip + image_row_bytes * row + 2 * column];
}
uint8_t window_attr(const Window& w, int row, int column) {
    return block()[w.image + bubble_window_skip + image_row_bytes * row + 2 * column + 1];
}

TEST(BubbleWindows, UseOnlyTheirCharactersAndAttributes) {
    const std::array<uint8_t, 6> characters = {0x20, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF};
    const std::array<uint8_t, 6> attributes = {0x02, 0x22, 0x27, 0x72, 0x77, 0x78};
    for (const Window& w : windows) {
        for (int r = 0; r < bubble_window_rows; ++r) {
            for (int c = 0; c < 30; ++c) {
                const uint8_t ch = window_char(w, r, c), at = window_attr(w, r, c);
                EXPECT_NE(std::find(characters.begin(), characters.end(), ch), characters.end())
                    << w.name << " row " << r << " column " << c;
                EXPECT_NE(std::find(attributes.begin(), attributes.end(), at), attributes.end())
                    << w.name << " row " << r << " column " << c;
                const bool text = r >= 2 && r <= 4 && c >= 4 && c <= 27;
                if (text) {
                    EXPECT_EQ(ch, 0x20) << w.name << r << ',' << c;
                    EXPECT_EQ(at, 0x78) << w.name << r << ',' << c;
                }
            }
        }
    }
}

TEST(BubbleWindows, BalloonShapeTailAndClearCells) {
    for (const Window& w : windows) {
        bool tail_drawn = false;
        for (int c = 0; c < 30; ++c) {
            const auto top = quarters(window_char(w, 0, c), window_attr(w, 0, c));
            EXPECT_EQ(top[0], green) << w.name << " row 0 column " << c;
            EXPECT_EQ(top[1], green) << w.name << " row 0 column " << c;
            const bool in_tail = c >= w.tail_first && c <= w.tail_last;
            const bool green7 = plain(window_char(w, 7, c), window_attr(w, 7, c), green);
            EXPECT_TRUE(in_tail || green7) << w.name << " row 7 column " << c;
            if (in_tail && !green7) tail_drawn = true;
            if (c >= w.clear_first && c <= w.clear_last) {
                for (int r = 5; r <= 7; ++r) {
                    EXPECT_TRUE(plain(window_char(w, r, c), window_attr(w, r, c), green))
                        << w.name << " row " << r << " column " << c;
                }
            }
        }
        EXPECT_TRUE(tail_drawn) << "bubble " << w.name << " has no tail";
        // Rows 1-5 are balloon at the middle column, row 6 its lower edge.
        for (int r = 1; r <= 5; ++r) {
            EXPECT_TRUE(plain(window_char(w, r, 15), window_attr(w, r, 15), grey))
                << w.name << " row " << r;
        }
        const auto bottom = quarters(window_char(w, 6, 15), window_attr(w, 6, 15));
        EXPECT_EQ(bottom[0], grey) << w.name;
        EXPECT_EQ(bottom[2], green) << w.name;
    }
}

// ---- credit line, closing screen, no blink ----

TEST(CreditLine, StartsWithTwoGreenCellsThenLightGreenText) {
    const uint8_t* credit = block() + credit_line_offset;
    EXPECT_EQ(credit[0], 0x20);
    EXPECT_EQ(credit[1], 0x22);
    EXPECT_EQ(credit[2], 0x20);
    EXPECT_EQ(credit[3], 0x2A);
    int letters = 0;
    for (int i = 2; i < 78; ++i) {
        EXPECT_EQ(credit[2 * i + 1], 0x2A) << "cell " << i;
        if (credit[2 * i] != 0x20) ++letters;
    }
    EXPECT_GT(letters, 0);
}

TEST(ClosingScreen, BlankRowsAndItsAttributes) {
    const uint8_t* screen = block() + closing_screen_offset;
    const std::array<uint8_t, 8> attributes = {0x02, 0x03, 0x0A, 0x0B, 0x0F, 0x22, 0x2A, 0x3B};
    for (int cell = 0; cell < closing_screen_size / 2; ++cell) {
        const int row = cell / 80;
        const uint8_t ch = screen[2 * cell], at = screen[2 * cell + 1];
        EXPECT_NE(std::find(attributes.begin(), attributes.end(), at), attributes.end())
            << "row " << row << " column " << cell % 80;
        if (row == 0 || row == 9 || row == 20) {
            EXPECT_EQ(ch, 0x20) << "row " << row << " column " << cell % 80;
            EXPECT_EQ(at & 0x70, 0) << "row " << row << " column " << cell % 80;
        }
    }
    // Every text row and the logo rows hold something.
    for (int row : {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22}) {
        bool drawn = false;
        for (int c = 0; c < (row == 22 ? 78 : 80); ++c) {
            if (screen[row * 160 + 2 * c] != 0x20 || (screen[row * 160 + 2 * c + 1] & 0x70)) {
                drawn = true;
            }
        }
        EXPECT_TRUE(drawn) << "row " << row << " is empty";
    }
}

TEST(ScreenAssets, NoAttributeHasTheBlinkBit) {
    struct Span {
        const char* name;
        uint16_t offset;
        uint16_t size;
    };
    // Bubble B's last Cell has no attribute byte.
    for (const Span& s : {Span{"figure sheet", figure_sheet_offset, figure_sheet_size},
                          Span{"credit line", credit_line_offset, credit_line_size},
                          Span{"closing screen", closing_screen_offset, closing_screen_size},
                          Span{"bubble image A", bubble_image_a_offset, bubble_image_a_size},
                          Span{"bubble image B", bubble_image_b_offset, bubble_image_b_size}}) {
        for (int i = 1; i < s.size; i += 2) {
            EXPECT_EQ(block()[s.offset + i] & 0x80, 0) << s.name << " byte " << i;
        }
    }
}

// ---- text pages ----

TEST(TextPages, PageZeroIsBlankAndPagesArePaddedGlyphs) {
    const uint8_t* pages = block() + text_pages_offset;
    for (int i = 0; i < text_page_size; ++i) EXPECT_EQ(pages[i], 0x20) << "page 0 byte " << i;
    bool heart = false;
    for (int page = 1; page < text_page_count; ++page) {
        const uint8_t* p = pages + page * text_page_size;
        int shown = 0;
        for (int i = 0; i < text_page_size; ++i) {
            EXPECT_TRUE(p[i] >= 0x20 || p[i] == 0x03) << "page " << page << " byte " << i;
            if (p[i] == 0x03) heart = true;
            if (p[i] != 0x20) ++shown;
        }
        EXPECT_GT(shown, 0) << "page " << page << " is empty";
    }
    EXPECT_TRUE(heart) << "no page shows the heart (03h)";
}

}  // namespace
}  // namespace bbsad
