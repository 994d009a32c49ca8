// Legends, pixel grids, the packing of pixel pairs into half-block Cells, and
// the decoding of written text into code page 437 Cells.
#include "cell_art.h"

#include "cp437/cp437.h"

namespace bbsad::asset_tools {

void Legend::read(LineCursor& cursor) {
    const SourceFile& file = cursor.file();
    while (!cursor.at_end()) {
        const auto words = split_words(cursor.peek().text);
        if (words.empty() || words[0] != U"legend") return;
        const SourceLine& line = cursor.take("a legend");
        if (words.size() < 3 || words[1].size() != 1) {
            file.fail(line, "expected: legend <one character> <colour 0-F> [name]");
        }
        const char32_t art = words[1][0];
        if (art == U'#' || art == U'|' || art == U' ') {
            file.fail(line, "'" + narrow(words[1]) + "' cannot stand for a colour");
        }
        const int colour = parse_hex(words[2], 15);
        if (colour < 0) file.fail(line, "colour must be one hex digit 0-F");
        if (!colours_.emplace(art, colour).second) {
            file.fail(line, "'" + narrow(words[1]) + "' is already in the legend");
        }
    }
}

std::optional<int> Legend::colour(char32_t art) const {
    const auto it = colours_.find(art);
    if (it == colours_.end()) return std::nullopt;
    return it->second;
}

PixelGrid read_pixels(LineCursor& cursor, const Legend& legend, int width, int rows,
                      const std::string& what) {
    PixelGrid grid;
    for (int r = 0; r < rows; ++r) {
        const SourceLine& line = cursor.take("pixel row " + std::to_string(r) + " of " + what);
        if (static_cast<int>(line.text.size()) != width) {
            cursor.file().fail(line, what + ": pixel row " + std::to_string(r) + " has " +
                                         std::to_string(line.text.size()) + " pixels, not " +
                                         std::to_string(width));
        }
        std::vector<int> row;
        for (size_t x = 0; x < line.text.size(); ++x) {
            const auto colour = legend.colour(line.text[x]);
            if (!colour) {
                cursor.file().fail(line, what + ": column " + std::to_string(x + 1) + ": '" +
                                             utf8(line.text[x]) + "' is not in the legend");
            }
            row.push_back(*colour);
        }
        grid.push_back(std::move(row));
    }
    return grid;
}

std::optional<Cell> pack_pixels(int top, int bottom, const PackRules& rules) {
    if (top == rules.background && bottom == rules.background) return rules.blank;
    std::vector<Cell> choices;
    if (top == bottom) {
        choices.push_back({full_block, static_cast<uint8_t>(top)});
    } else {
        std::vector<Cell> halves;
        if (bottom < 8) halves.push_back({upper_half, static_cast<uint8_t>(top | bottom << 4)});
        if (top < 8) halves.push_back({lower_half, static_cast<uint8_t>(bottom | top << 4)});
        for (const Cell& c : halves) {
            if (c.attribute >> 4 == rules.background) choices.push_back(c);
        }
        for (const Cell& c : halves) {
            if (c.attribute >> 4 != rules.background) choices.push_back(c);
        }
    }
    for (const Cell& c : choices) {
        if (rules.allowed(c.attribute)) return c;
    }
    return std::nullopt;
}

std::vector<Cell> decode_text(const SourceFile& file, const SourceLine& line,
                              const std::u32string& text, bool markup, uint8_t attribute) {
    std::vector<Cell> cells;
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\\') {
            const char32_t next = i + 1 < text.size() ? text[i + 1] : U'\0';
            if (next == U'\\' || (markup && next == U'{')) {
                cells.push_back({static_cast<uint8_t>(next), attribute});
                ++i;
                continue;
            }
            const int code =
                next == U'x' && i + 3 < text.size() ? parse_hex(text.substr(i + 2, 2), 255) : -1;
            if (code < 0) file.fail(line, "a backslash must begin \\xHH or \\\\");
            cells.push_back({static_cast<uint8_t>(code), attribute});
            i += 3;
            continue;
        }
        if (markup && c == U'{') {
            const size_t close = text.find(U'}', i);
            const int value = close == i + 3 ? parse_hex(text.substr(i + 1, 2), 255) : -1;
            if (value < 0) file.fail(line, "markup must be {HH}, an attribute in hex");
            attribute = static_cast<uint8_t>(value);
            i = close;
            continue;
        }
        const auto code = unicode_to_cp437(c);
        if (!code || *code < 0x20) {
            file.fail(line, "'" + utf8(c) + "' is not a code page 437 glyph (write \\xHH)");
        }
        cells.push_back({*code, attribute});
    }
    return cells;
}

std::u32string bar_text(const SourceFile& file, const SourceLine& line, size_t bar_position) {
    if (bar_position >= line.text.size() || line.text[bar_position] != U'|') {
        file.fail(line, "expected a text line beginning with '|'");
    }
    std::u32string text = line.text.substr(bar_position + 1);
    while (!text.empty() && text.back() == U' ') text.pop_back();
    if (!text.empty() && text.back() == U'|') text.pop_back();  // spaces before it count
    return text;
}

}  // namespace bbsad::asset_tools
