// The logo's letters. The big ones are the built-in logo's own (B, Y, T, E,
// M, A, D, O and W as it draws them), the rest drawn to the same rules: two
// pixels wide strokes in green, the top row light green, light green where a
// curve turns and in the middle bars. The small ones follow the same rules
// eight pixels high. A letter is one pixel from the next, a word three.
#include "board_name.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <span>
#include <vector>

namespace bbsad::asset_tools {
namespace {

constexpr int logo_rows = 16;
constexpr int logo_width = 80;
constexpr int first_name_column = 3;

struct Glyph {
    char character;
    std::array<std::string_view, 10> rows;  // big: all ten; small: the first eight
};

// clang-format off
constexpr Glyph big_letters[] = {
    {'A', {".GGGG.", "Gg..gG", "gg..gg", "gg..gg", "ggGGgg", "gg..gg", "gg..gg", "gg..gg", "gg..gg", "gg..gg"}},
    {'B', {"GGGGG.", "gg..gG", "gg..gg", "gg..gg", "ggGGg.", "gg..gG", "gg..gg", "gg..gg", "gg..gg", "ggGGg."}},
    {'C', {".GGGG.", "Gg..gG", "gg....", "gg....", "gg....", "gg....", "gg....", "gg....", "gg..gg", ".gGGg."}},
    {'D', {"GGGGG.", "gg..gG", "gg..gg", "gg..gg", "gg..gg", "gg..gg", "gg..gg", "gg..gg", "gg..gg", "ggGGg."}},
    {'E', {"GGGGGG", "gg....", "gg....", "gg....", "ggGGG.", "gg....", "gg....", "gg....", "gg....", "ggGGGG"}},
    {'F', {"GGGGGG", "gg....", "gg....", "gg....", "ggGGG.", "gg....", "gg....", "gg....", "gg....", "gg...."}},
    {'G', {".GGGG.", "Gg..gG", "gg....", "gg....", "gg.GGg", "gg..gg", "gg..gg", "gg..gg", "gg..gg", ".gGGg."}},
    {'H', {"GG..GG", "gg..gg", "gg..gg", "gg..gg", "ggGGgg", "gg..gg", "gg..gg", "gg..gg", "gg..gg", "gg..gg"}},
    {'I', {"GG", "gg", "gg", "gg", "gg", "gg", "gg", "gg", "gg", "gg"}},
    {'J', {"....GG", "....gg", "....gg", "....gg", "....gg", "....gg", "....gg", "gg..gg", "gg..gg", ".gGGg."}},
    {'K', {"GG..GG", "gg..gG", "gg.gG.", "gggG..", "ggG...", "ggGg..", "gg.gg.", "gg..gg", "gg..gg", "gg..gg"}},
    {'L', {"GG....", "gg....", "gg....", "gg....", "gg....", "gg....", "gg....", "gg....", "gg....", "ggGGGG"}},
    {'M', {"GG...GG", "ggG.Ggg", "gggGggg", "gg.g.gg", "gg...gg", "gg...gg", "gg...gg", "gg...gg", "gg...gg", "gg...gg"}},
    {'N', {"GG...GG", "ggG..gg", "gggG.gg", "gg.gGgg", "gg..ggg", "gg...gg", "gg...gg", "gg...gg", "gg...gg", "gg...gg"}},
    {'O', {".GGGG.", "Gg..gG", "gg..gg", "gg..gg", "gg..gg", "gg..gg", "gg..gg", "gg..gg", "gg..gg", ".gGGg."}},
    {'P', {"GGGGG.", "gg..gG", "gg..gg", "gg..gg", "ggGGg.", "gg....", "gg....", "gg....", "gg....", "gg...."}},
    {'Q', {".GGGG.", "Gg..gG", "gg..gg", "gg..gg", "gg..gg", "gg..gg", "gg..gg", "gg..gg", "gg.gGg", ".gGGgG"}},
    {'R', {"GGGGG.", "gg..gG", "gg..gg", "gg..gg", "ggGGg.", "gg..gG", "gg..gg", "gg..gg", "gg..gg", "gg..gg"}},
    {'S', {".GGGG.", "Gg..gG", "gg....", "gg....", ".gGGg.", "....gg", "....gg", "....gg", "gg..gg", ".gGGg."}},
    {'T', {"GGGGGG", "gggggg", "..gg..", "..gg..", "..gg..", "..gg..", "..gg..", "..gg..", "..gg..", "..gg.."}},
    {'U', {"GG..GG", "gg..gg", "gg..gg", "gg..gg", "gg..gg", "gg..gg", "gg..gg", "gg..gg", "gg..gg", ".gGGg."}},
    {'V', {"GG..GG", "gg..gg", "gg..gg", "gg..gg", "gg..gg", "gg..gg", "gg..gg", "gg..gg", ".gGGg.", "..gg.."}},
    {'W', {"GG...GG", "gg...gg", "gg...gg", "gg...gg", "gg...gg", "gg...gg", "gg.G.gg", "ggGgGgg", "ggg.ggg", "gg...gg"}},
    {'X', {"GG..GG", "gg..gg", "gg..gg", ".gGGg.", "..gg..", "..gg..", ".gGGg.", "gg..gg", "gg..gg", "gg..gg"}},
    {'Y', {"GG..GG", "gg..gg", "gg..gg", "gg..gg", ".gGGg.", "..gg..", "..gg..", "..gg..", "..gg..", "..gg.."}},
    {'Z', {"GGGGGG", "....gg", "....gG", "...gG.", "..gG..", ".gG...", "Gg....", "gg....", "gg....", "ggGGGG"}},
    {'0', {".GGGG.", "Gg..gG", "gg..gg", "gg.ggg", "gg.ggg", "ggg.gg", "ggg.gg", "gg..gg", "gg..gg", ".gGGg."}},
    {'1', {".GG", "Ggg", ".gg", ".gg", ".gg", ".gg", ".gg", ".gg", ".gg", ".gg"}},
    {'2', {".GGGG.", "Gg..gG", "....gg", "....gg", ".gGGg.", "gg....", "gg....", "gg....", "gg....", "ggGGGG"}},
    {'3', {"GGGGG.", "....gG", "....gg", "....gg", ".gGGg.", "....gG", "....gg", "....gg", "....gg", "ggGGg."}},
    {'4', {"GG..GG", "gg..gg", "gg..gg", "gg..gg", "ggGGgg", "....gg", "....gg", "....gg", "....gg", "....gg"}},
    {'5', {"GGGGGG", "gg....", "gg....", "gg....", "ggGGg.", "....gG", "....gg", "....gg", "....gg", "ggGGg."}},
    {'6', {".GGGG.", "Gg..gG", "gg....", "gg....", "ggGGg.", "gg..gG", "gg..gg", "gg..gg", "gg..gg", ".gGGg."}},
    {'7', {"GGGGGG", "....gg", "....gg", "...gG.", "..gg..", "..gg..", "..gg..", "..gg..", "..gg..", "..gg.."}},
    {'8', {".GGGG.", "Gg..gG", "gg..gg", "gg..gg", ".gGGg.", "Gg..gG", "gg..gg", "gg..gg", "gg..gg", ".gGGg."}},
    {'9', {".GGGG.", "Gg..gG", "gg..gg", "gg..gg", "gg..gg", ".gGGgg", "....gg", "....gg", "gg..gg", ".gGGg."}},
    {'-', {"....", "....", "....", "....", "gGGg", "....", "....", "....", "....", "...."}},
    {'.', {"..", "..", "..", "..", "..", "..", "..", "..", "..", "gg"}},
    {'!', {"GG", "gg", "gg", "gg", "gg", "gg", "gg", "..", "..", "gg"}},
    {'\'', {"GG", "gg", "..", "..", "..", "..", "..", "..", "..", ".."}},
};

constexpr Glyph small_letters[] = {
    {'A', {".GGG.", "Gg.gG", "gg.gg", "ggGgg", "gg.gg", "gg.gg", "gg.gg", "gg.gg"}},
    {'B', {"GGGG.", "gg.gG", "gg.gg", "ggGg.", "gg.gG", "gg.gg", "gg.gg", "ggGg."}},
    {'C', {".GGG.", "Gg.gG", "gg...", "gg...", "gg...", "gg...", "gg.gg", ".gGg."}},
    {'D', {"GGGG.", "gg.gG", "gg.gg", "gg.gg", "gg.gg", "gg.gg", "gg.gg", "ggGg."}},
    {'E', {"GGGGG", "gg...", "gg...", "ggGG.", "gg...", "gg...", "gg...", "ggGGG"}},
    {'F', {"GGGGG", "gg...", "gg...", "ggGG.", "gg...", "gg...", "gg...", "gg..."}},
    {'G', {".GGG.", "Gg.gG", "gg...", "gg...", "gg.GG", "gg.gg", "gg.gg", ".gGg."}},
    {'H', {"GG.GG", "gg.gg", "gg.gg", "ggGgg", "gg.gg", "gg.gg", "gg.gg", "gg.gg"}},
    {'I', {"GG", "gg", "gg", "gg", "gg", "gg", "gg", "gg"}},
    {'J', {"...GG", "...gg", "...gg", "...gg", "...gg", "...gg", "gg.gg", ".gGg."}},
    {'K', {"GG.GG", "gg.gG", "gggG.", "ggG..", "ggGg.", "gg.gg", "gg.gg", "gg.gg"}},
    {'L', {"GG...", "gg...", "gg...", "gg...", "gg...", "gg...", "gg...", "ggGGG"}},
    {'M', {"GG...GG", "ggG.Ggg", "gggGggg", "gg.g.gg", "gg...gg", "gg...gg", "gg...gg", "gg...gg"}},
    {'N', {"GG..GG", "ggG.gg", "gggGgg", "gg.ggg", "gg..gg", "gg..gg", "gg..gg", "gg..gg"}},
    {'O', {".GGG.", "Gg.gG", "gg.gg", "gg.gg", "gg.gg", "gg.gg", "gg.gg", ".gGg."}},
    {'P', {"GGGG.", "gg.gG", "gg.gg", "ggGg.", "gg...", "gg...", "gg...", "gg..."}},
    {'Q', {".GGG.", "Gg.gG", "gg.gg", "gg.gg", "gg.gg", "gg.gg", "gg.Gg", ".gGgG"}},
    {'R', {"GGGG.", "gg.gG", "gg.gg", "ggGg.", "gg.gG", "gg.gg", "gg.gg", "gg.gg"}},
    {'S', {".GGG.", "Gg.gG", "gg...", ".gGg.", "...gg", "...gg", "gg.gg", ".gGg."}},
    {'T', {"GGGGGG", "gggggg", "..gg..", "..gg..", "..gg..", "..gg..", "..gg..", "..gg.."}},
    {'U', {"GG.GG", "gg.gg", "gg.gg", "gg.gg", "gg.gg", "gg.gg", "gg.gg", "ggGgg"}},
    {'V', {"GG.GG", "gg.gg", "gg.gg", "gg.gg", "gg.gg", ".gGg.", ".gGg.", "..g.."}},
    {'W', {"GG...GG", "gg...gg", "gg...gg", "gg...gg", "gg.G.gg", "ggGgGgg", "ggg.ggg", "gg...gg"}},
    {'X', {"GG.GG", "gg.gg", ".gGg.", "..g..", ".gGg.", "gg.gg", "gg.gg", "gg.gg"}},
    {'Y', {"GG..GG", "gg..gg", "gg..gg", ".gGGg.", "..gg..", "..gg..", "..gg..", "..gg.."}},
    {'Z', {"GGGGG", "...gg", "..gG.", ".gG..", "gG...", "gg...", "gg...", "ggGGG"}},
    {'0', {".GGG.", "Gg.gG", "gg.gg", "gg.gg", "gg.gg", "gg.gg", "gg.gg", ".gGg."}},
    {'1', {".GG", "Ggg", ".gg", ".gg", ".gg", ".gg", ".gg", ".gg"}},
    {'2', {".GGG.", "Gg.gG", "...gg", "..gG.", ".gG..", "gg...", "gg...", "ggGGG"}},
    {'3', {"GGGG.", "...gG", "...gg", ".gGg.", "...gG", "...gg", "...gg", "ggGg."}},
    {'4', {"GG.GG", "gg.gg", "gg.gg", "ggGgg", "...gg", "...gg", "...gg", "...gg"}},
    {'5', {"GGGGG", "gg...", "gg...", "ggGg.", "...gG", "...gg", "gg.gg", ".gGg."}},
    {'6', {".GGG.", "Gg.gG", "gg...", "ggGg.", "gg.gG", "gg.gg", "gg.gg", ".gGg."}},
    {'7', {"GGGGG", "...gg", "...gg", "..gG.", "..gg.", "..gg.", "..gg.", "..gg."}},
    {'8', {".GGG.", "Gg.gG", "gg.gg", ".gGg.", "Gg.gG", "gg.gg", "gg.gg", ".gGg."}},
    {'9', {".GGG.", "Gg.gG", "gg.gg", "gg.gg", ".gGgg", "...gg", "gg.gg", ".gGg."}},
    {'-', {"...", "...", "...", "gGg", "...", "...", "...", "..."}},
    {'.', {"..", "..", "..", "..", "..", "..", "..", "gg"}},
    {'!', {"GG", "gg", "gg", "gg", "gg", "..", "..", "gg"}},
    {'\'', {"GG", "gg", "..", "..", "..", "..", "..", ".."}},
};
// clang-format on

// One letter style: its glyphs, their height, the first logo row they take,
// and the gaps between letters and between words.
struct Style {
    std::span<const Glyph> glyphs;
    int height;
    int first_row;
    int letter_gap;
    int word_gap;
};

constexpr Style big{big_letters, 10, 3, 1, 3};
constexpr Style small{small_letters, 8, 4, 1, 3};

const Glyph* glyph_of(const Style& style, char c) {
    const char upper = char(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : style.glyphs) {
        if (g.character == upper) return &g;
    }
    return nullptr;
}

// The words of a name: runs of characters between spaces.
std::vector<std::string_view> words_of(std::string_view name) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < name.size()) {
        while (at < name.size() && name[at] == ' ') ++at;
        const size_t end = std::min(name.find(' ', at), name.size());
        if (end > at) words.push_back(name.substr(at, end - at));
        at = end;
    }
    return words;
}

// The width of the words in a style, a word gap between each two.
int width_in(const Style& style, const std::vector<std::string_view>& words) {
    int width = 0;
    for (size_t w = 0; w < words.size(); ++w) {
        if (w > 0) width += style.word_gap;
        for (size_t i = 0; i < words[w].size(); ++i) {
            if (i > 0) width += style.letter_gap;
            width += int(glyph_of(style, words[w][i])->rows[0].size());
        }
    }
    return width;
}

std::string joined(const std::vector<std::string_view>& words) {
    std::string out;
    for (std::string_view w : words) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

}  // namespace

Result<std::string> logo_lettering(std::string_view name) {
    const std::vector<std::string_view> words = words_of(name);
    if (words.empty()) return Error{"a board's name needs a letter", Error::Kind::usage};
    for (std::string_view word : words) {
        for (size_t i = 0; i < word.size(); ++i) {
            if (glyph_of(big, word[i]) == nullptr) {
                // The whole character, of as many bytes as its UTF-8 takes.
                size_t end = i + 1;
                while (end < word.size() &&
                       (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80) {
                    ++end;
                }
                return Error{"the logo's letters have no '" + std::string(word.substr(i, end - i)) +
                                 "': a board's name is drawn from A-Z, 0-9, space and - . ! '",
                             Error::Kind::usage};
            }
        }
    }
    const Style* style = width_in(big, words) <= logo_name_columns     ? &big
                         : width_in(small, words) <= logo_name_columns ? &small
                                                                       : nullptr;
    if (style == nullptr) {
        // The longest start of the name that fits, counted as the user counts it.
        const std::string trimmed = joined(words);
        size_t count = 0;
        while (count < trimmed.size() && width_in(small, words_of(std::string_view(trimmed).substr(
                                                             0, count + 1))) <= logo_name_columns) {
            ++count;
        }
        while (count > 0 && trimmed[count - 1] == ' ') --count;
        return Error{"'" + trimmed + "' is too long for the logo even in its smaller letters (" +
                         std::to_string(width_in(small, words)) + " pixels of " +
                         std::to_string(logo_name_columns) + "): " + std::to_string(count) +
                         " of its " + std::to_string(trimmed.size()) + " characters fit ('" +
                         trimmed.substr(0, count) + "')",
                     Error::Kind::usage};
    }
    std::vector<std::string> rows(size_t(logo_rows), std::string(size_t(logo_name_columns), '.'));
    int column = (logo_name_columns - width_in(*style, words)) / 2;
    for (size_t w = 0; w < words.size(); ++w) {
        if (w > 0) column += style->word_gap - style->letter_gap;
        for (char c : words[w]) {
            const Glyph& g = *glyph_of(*style, c);
            for (int row = 0; row < style->height; ++row) {
                const std::string_view pixels = g.rows[size_t(row)];
                rows[size_t(style->first_row + row)].replace(size_t(column), pixels.size(), pixels);
            }
            column += int(g.rows[0].size()) + style->letter_gap;
        }
    }
    std::string out;
    for (const std::string& row : rows) out += row + "\n";
    return out;
}

namespace {

// Replaces the first `from` in `text` by `to`; false when it is not there.
bool replace_first(std::string& text, std::string_view from, std::string_view to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    return true;
}

// The characters a text line shows: UTF-8 code points, {HH} codes not counted.
size_t shown_length(std::string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{' && i + 3 < text.size() && text[i + 3] == '}') {
            i += 3;
            continue;
        }
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
    }
    return n;
}

constexpr std::string_view built_in_name = "Byte Meadow";

}  // namespace

Result<NamedSources> name_the_board(std::string_view name, std::string_view closing_source,
                                    std::string_view credit_source) {
    Result<std::string> lettering = logo_lettering(name);
    if (!lettering) return lettering.error();
    const std::string trimmed = joined(words_of(name));
    NamedSources out{std::string(closing_source), std::string(credit_source)};

    // The logo: its frame stays, the name takes columns 3 to 76 of rows 1-14.
    const size_t logo = out.closing.find("\nlogo\n");
    if (logo == std::string::npos) return Error{"closing.txt: no logo"};
    size_t at = logo + 6;
    std::string_view drawn = *lettering;
    for (int row = 0; row < logo_rows; ++row) {
        const size_t end = out.closing.find('\n', at);
        const size_t drawn_end = drawn.find('\n');
        if (end == std::string::npos || end - at != size_t(logo_width)) {
            return Error{"closing.txt: the logo is not 16 rows of 80 pixels"};
        }
        if (row >= 2 && row <= 13) {
            out.closing.replace(at + first_name_column, size_t(logo_name_columns),
                                drawn.substr(0, drawn_end));
        }
        drawn.remove_prefix(drawn_end + 1);
        at = end + 1;
    }

    // Row 22, centred again in its 78 Cells.
    const size_t row22 = out.closing.find("row 22 |");
    if (row22 == std::string::npos) return Error{"closing.txt: no row 22"};
    const size_t text_start = out.closing.find('|', row22) + 1;
    const size_t text_end = std::min(out.closing.find('\n', text_start), out.closing.size());
    std::string text = out.closing.substr(text_start, text_end - text_start);
    replace_first(text, built_in_name, trimmed);
    // The leading spaces after the first colour code are the centring.
    const size_t body = text.find('}') + 1;
    size_t spaces = body;
    while (spaces < text.size() && text[spaces] == ' ') ++spaces;
    text.erase(body, spaces - body);
    const size_t shown = shown_length(text);
    if (shown > 78) {
        return Error{"'" + trimmed + "' makes the closing screen's last row too long",
                     Error::Kind::usage};
    }
    text.insert(body, (78 - shown) / 2, ' ');
    out.closing.replace(text_start, text_end - text_start, text);

    // The credit line, its closing words left out where the name needs the room.
    const size_t bar = out.credit.find("\n|");
    if (bar == std::string::npos) return Error{"credit.txt: no text line"};
    const size_t line_end = std::min(out.credit.find('\n', bar + 2), out.credit.size());
    std::string credit = out.credit.substr(bar + 2, line_end - bar - 2);
    replace_first(credit, built_in_name, trimmed);
    for (std::string_view tail :
         {" ∙ art, tune & code with love", " ∙ an advert by the Meadow gang"}) {
        if (shown_length(credit) <= 76) break;
        replace_first(credit, tail, "");
    }
    if (shown_length(credit) > 76) {
        return Error{"'" + trimmed + "' makes the credit line too long", Error::Kind::usage};
    }
    out.credit.replace(bar + 2, line_end - bar - 2, credit);
    return out;
}

}  // namespace bbsad::asset_tools
