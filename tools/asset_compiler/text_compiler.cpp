// The text assets: the seventeen text pages (page 0 blank, pages 1-16 the
// dialogue, three lines of 24 glyph bytes each) and the credit line at the
// foot of the opening screen.
#include "cell_art.h"
#include "screen_assets.h"

namespace bbsad::asset_tools {

namespace {

constexpr int page_count = 17;
constexpr int page_lines = 3;
constexpr int line_length = 24;
constexpr int credit_cells = 78;
constexpr int credit_text_cells = 76;
constexpr uint8_t credit_attribute = 0x2A;  // light green on green

}  // namespace

std::vector<uint8_t> compile_text_pages(const SourceFile& source) {
    LineCursor cursor(source);
    // Filling with spaces up front leaves page 0 blank and pads short lines, as the loops below
    // write only the characters present.
    std::vector<uint8_t> bytes(page_count * page_lines * line_length, space_char);
    FaultList faults;
    try {
        for (int page = 1; page < page_count; ++page) {
            const SourceLine& header = cursor.take("page " + std::to_string(page));
            const auto words = split_words(header.text);
            // The number is compared by value, so "page 01" also passes for page 1. Pages must
            // come in order with none left out, because the loop counter fixes each page's place.
            if (words.size() != 2 || words[0] != U"page" || parse_decimal(words[1]) != page) {
                source.fail(header, "expected \"page " + std::to_string(page) + "\"");
            }
            for (int k = 0; k < page_lines; ++k) {
                const SourceLine& line = cursor.take("line " + std::to_string(k + 1) + " of page " +
                                                     std::to_string(page));
                // Runs at once. A fault in this line is kept and the loop goes on, whereas a
                // failing take() or header leaves the loops for the outer catch.
                faults.line([&] {
                    const auto cells =
                        decode_text(source, line, bar_text(source, line, 0), false, 0x78);
                    if (cells.size() > line_length) {
                        source.fail(line, "a page line holds at most 24 characters, this one has " +
                                              std::to_string(cells.size()));
                    }
                    for (size_t i = 0; i < cells.size(); ++i) {
                        bytes[(page * page_lines + k) * line_length + i] = cells[i].character;
                    }
                });
            }
        }
        if (!cursor.at_end()) source.fail(cursor.peek(), "unexpected line after page 16");
    } catch (const AssetError& e) {
        // A structural fault joins the list after the line faults already found, so one error
        // reports them all.
        faults.add(e.what());
    }
    faults.throw_if_any();
    return bytes;
}

// Returns 78 cells as 156 bytes. Unlike the pages, the first fault ends the work at once.
std::vector<uint8_t> compile_credit_line(const SourceFile& source) {
    LineCursor cursor(source);
    const SourceLine& line = cursor.take("the credit line");
    if (!cursor.at_end()) source.fail(cursor.peek(), "the credit is one line");
    const auto text = decode_text(source, line, bar_text(source, line, 0), false, credit_attribute);
    if (text.size() > credit_text_cells) {
        source.fail(line, "the credit holds at most 76 characters, this one has " +
                              std::to_string(text.size()));
    }
    // Cells past the end of the text stay as spaces in the credit's own attribute.
    std::vector<Cell> cells(credit_cells, Cell{space_char, credit_attribute});
    cells[0] = {space_char, 0x22};
    cells[1] = {space_char, 0x2A};
    // The text starts after the two lead cells, so 76 characters fill the row exactly.
    for (size_t i = 0; i < text.size(); ++i) cells[2 + i] = text[i];
    std::vector<uint8_t> bytes;
    for (const Cell& c : cells) {
        bytes.push_back(c.character);
        bytes.push_back(c.attribute);
    }
    return bytes;
}

}  // namespace bbsad::asset_tools
