// The closing screen: 1,838 Cells (rows 0-21 and 78 Cells of row 22) left on
// the display when the show ends. Rows 1-8 are a half-block logo, rows 10-19
// and 21-22 lines of text with attribute markup; rows 0, 9 and 20 are blank.
#include <algorithm>
#include <array>

#include "cell_art.h"
#include "screen_assets.h"

namespace bbsad::asset_tools {

namespace {

constexpr int columns = 80;
constexpr int closing_cells = 1'838;
constexpr int logo_first_row = 1;
constexpr int logo_rows = 8;
constexpr int black = 0;
constexpr Cell blank_cell{space_char, 0x02};  // a space on black
constexpr uint8_t default_text_attribute = 0x0F;
constexpr std::array<uint8_t, 8> allowed_attributes = {0x02, 0x03, 0x0A, 0x0B,
                                                       0x0F, 0x22, 0x2A, 0x3B};
constexpr std::array<int, 12> text_rows = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22};

bool allowed(uint8_t attribute) {
    return closing_attribute_allowed(attribute);
}

}  // namespace

bool closing_attribute_allowed(uint8_t attribute) {
    return std::find(allowed_attributes.begin(), allowed_attributes.end(), attribute) !=
           allowed_attributes.end();
}

std::string closing_attribute_list() {
    return "02h 03h 0Ah 0Bh 0Fh 22h 2Ah 3Bh";
}

std::vector<uint8_t> compile_closing_screen(const SourceFile& source) {
    LineCursor cursor(source);
    Legend legend;
    legend.read(cursor);
    std::vector<Cell> screen(closing_cells, blank_cell);

    const SourceLine& header = cursor.take("the logo header");
    if (split_words(header.text) != std::vector<std::u32string>{U"logo"}) {
        source.fail(header, "expected \"logo\"");
    }
    const PixelGrid pixels = read_pixels(cursor, legend, columns, 2 * logo_rows, "logo");
    const PackRules rules{black, blank_cell, allowed};
    for (int row = 0; row < logo_rows; ++row) {
        for (int x = 0; x < columns; ++x) {
            const auto cell = pack_pixels(pixels[2 * row][x], pixels[2 * row + 1][x], rules);
            if (!cell) {
                source.fail(header.number + 1 + 2 * row,
                            "logo column " + std::to_string(x) +
                                ": these two colours make no Cell with an attribute among " +
                                closing_attribute_list());
            }
            screen[(logo_first_row + row) * columns + x] = *cell;
        }
    }

    FaultList faults;
    try {
        for (int row : text_rows) {
            const SourceLine& line = cursor.take("text row " + std::to_string(row));
            const auto words = split_words(line.text);
            if (words.size() < 2 || words[0] != U"row" || parse_decimal(words[1]) != row) {
                source.fail(line, "expected \"row " + std::to_string(row) + " |text\"");
            }
            faults.line([&] {
                const size_t bar = line.text.find(U'|');
                const auto cells = decode_text(source, line, bar_text(source, line, bar), true,
                                               default_text_attribute);
                const size_t width = row == 22 ? 78 : columns;
                if (cells.size() > width) {
                    source.fail(line, "row " + std::to_string(row) + " holds at most " +
                                          std::to_string(width) + " Cells, this one has " +
                                          std::to_string(cells.size()));
                }
                for (size_t i = 0; i < cells.size(); ++i) {
                    if (!allowed(cells[i].attribute)) {
                        source.fail(line, "attribute not among " + closing_attribute_list());
                    }
                    screen[row * columns + i] = cells[i];
                }
            });
        }
        if (!cursor.at_end()) source.fail(cursor.peek(), "unexpected line after row 22");
    } catch (const AssetError& e) {
        faults.add(e.what());
    }
    faults.throw_if_any();

    std::vector<uint8_t> bytes;
    for (const Cell& c : screen) {
        bytes.push_back(c.character);
        bytes.push_back(c.attribute);
    }
    return bytes;
}

}  // namespace bbsad::asset_tools
