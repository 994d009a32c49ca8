// The test terminal. Its colours are those of a terminal set up with the VGA
// palette, written out here by ANSI number, independently of the presenter.
#include "support/terminal_model.h"

#include <algorithm>
#include <charconv>

#include "cp437/cp437.h"

namespace bbsad::test {
namespace {

// Splits at every semicolon and keeps empty fields as -1, so "1;;3" gives {1, -1, 3} and an empty
// string gives {-1}: the result has at least one value. A field that is not wholly a number clears
// `ok`, and the callers' values are then not to be relied on.
std::vector<int> split_params(std::string_view params, bool& ok) {
    std::vector<int> values;
    ok = true;
    size_t start = 0;
    while (true) {
        const size_t end = params.find(';', start);
        // For the last field `end` is npos; the far too large length that results is cut by substr
        // to what is left.
        const std::string_view field = params.substr(start, end - start);
        int value = -1;  // -1: left empty, the default
        if (!field.empty()) {
            auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
            if (ec != std::errc() || ptr != field.data() + field.size()) ok = false;
        }
        values.push_back(value);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return values;
}

// A parameter that is missing, empty or 0 counts as 1, as cursor moves want it: CSI H goes to row
// 1, column 1, and CSI A goes up one row.
int count_of(const std::vector<int>& p, size_t i) {
    return i < p.size() && p[i] > 0 ? p[i] : 1;
}

// The bytes a code page 437 terminal takes as controls, not glyphs.
bool is_cp437_control(uint8_t b) {
    // LF, CR and ESC are not listed because feed handles them before it asks here.
    return b == 0x00 || b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0C || b == 0x7F;
}

// A bold default foreground: neither the default nor any VGA colour.
constexpr Rgb bold_default_foreground{0xDE, 0xAD, 0x03};

}  // namespace

// `ansi` must be 0 to 15; nothing checks it. ANSI numbers have red in bit 0 and blue in bit 2, so
// 1 is red and 4 is blue, the reverse of a VGA attribute.
Rgb model_ansi_rgb(int ansi) {
    static constexpr Rgb table[16] = {
        {0x00, 0x00, 0x00}, {0xAA, 0x00, 0x00}, {0x00, 0xAA, 0x00}, {0xAA, 0x55, 0x00},
        {0x00, 0x00, 0xAA}, {0xAA, 0x00, 0xAA}, {0x00, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA},
        {0x55, 0x55, 0x55}, {0xFF, 0x55, 0x55}, {0x55, 0xFF, 0x55}, {0xFF, 0xFF, 0x55},
        {0x55, 0x55, 0xFF}, {0xFF, 0x55, 0xFF}, {0x55, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
    };
    return table[ansi];
}

// Three ranges: 0 to 15 are the system colours, 232 to 255 a grey ramp from 8 to 238, and between
// them lies a 6x6x6 cube. For n = 208, i is 192, its levels are 5, 2 and 0, and the colour is
// (255, 135, 0).
Rgb model_256_rgb(int n) {
    if (n < 16) return model_ansi_rgb(n);
    if (n >= 232) {
        const auto v = uint8_t(8 + 10 * (n - 232));
        return {v, v, v};
    }
    const int i = n - 16;
    // The cube's steps are uneven: 0, 95, 135, 175, 215, 255.
    auto level = [](int k) { return uint8_t(k == 0 ? 0 : 55 + 40 * k); };
    return {level(i / 36), level(i / 6 % 6), level(i % 6)};
}

// The Cells begin as ModelCell's '#' in a near-black that is no VGA colour, so a place that was
// never drawn or erased does not pass for a blank.
TerminalModel::TerminalModel(int rows, int columns, ModelCharset charset)
    : rows_(rows),
      columns_(columns),
      charset_(charset),
      cells_(size_t(rows * columns)),
      auto_wrap_(charset != ModelCharset::utf8) {}

// Takes the bytes one unit at a time: a control sequence, a control byte or a character. What the
// last call left unfinished is put in front of the new input, so the result does not depend on
// where a sequence or character was cut.
void TerminalModel::feed(std::string_view input) {
    const std::string data = partial_ + std::string(input);
    partial_.clear();
    const std::string_view bytes = data;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = uint8_t(bytes[i]);
        if (b == 0x1B) {
            if (i + 1 >= bytes.size()) {
                // A lone ESC at the end may be the start of a sequence, so it waits instead of
                // counting as an error.
                partial_ = bytes.substr(i);
                return;
            }
            if (bytes[i + 1] != '[') {
                // Without the bracket there is no telling where the sequence ends, so the rest of
                // this feed is dropped after the error.
                error("ESC not followed by [");
                return;
            }
            size_t j = i + 2;
            while (j < bytes.size() && uint8_t(bytes[j]) >= 0x30 && uint8_t(bytes[j]) <= 0x3F) ++j;
            // A sequence is parameter bytes (30h to 3Fh), then intermediates (20h to 2Fh), then
            // one final byte. In CSI 0;40 SP D the parameters are "0;40", the intermediate is a
            // space and the final byte is D.
            const size_t params_end = j;
            while (j < bytes.size() && uint8_t(bytes[j]) >= 0x20 && uint8_t(bytes[j]) <= 0x2F) ++j;
            if (j >= bytes.size()) {
                partial_ = bytes.substr(i);  // the rest comes with the next bytes
                return;
            }
            const std::string_view params = bytes.substr(i + 2, params_end - i - 2);
            const std::string_view intermediates = bytes.substr(params_end, j - params_end);
            if (intermediates.empty()) {
                control_sequence(params, bytes[j]);
            } else if (charset_ != ModelCharset::utf8 && intermediates == " " && bytes[j] == 'D') {
                font_select_ = std::string(params);  // CTerm's font select
            } else {
                error("unknown control sequence with intermediates " + std::string(params) +
                      std::string(intermediates) + bytes[j]);
            }
            i = j + 1;
        } else if (b == '\r') {
            column_ = 0;
            ++i;
        } else if (b == '\n') {
            line_feed();
            ++i;
        } else if (charset_ == ModelCharset::cp437_controls && (b < 0x20 || b == 0x7F)) {
            error("control byte " + std::to_string(b) + " drawn as nothing");
            ++i;
        } else if (charset_ != ModelCharset::utf8) {
            // The cp437_controls terminal has had its whole control range taken out by the branch
            // above, so what it brings here is drawn.
            if (is_cp437_control(b)) {
                error("control byte " + std::to_string(b));
            } else {
                put(cp437_to_unicode(b));
            }
            ++i;
        } else if (b < 0x20 || b == 0x7F) {
            error("control byte " + std::to_string(b));
            ++i;
        } else {
            // UTF-8: one to three bytes are all the presenter sends.
            char32_t c = b;
            int length = 1;
            if (b >= 0xE0) {
                c = b & 0x0F;
                length = 3;
            } else if (b >= 0xC0) {
                c = b & 0x1F;
                length = 2;
            } else if (b >= 0x80) {
                error("stray UTF-8 continuation byte");
                ++i;
                continue;
            }
            // A character cut off at the end waits whole, lead byte included, and is decoded from
            // the start on the next feed.
            if (i + size_t(length) > bytes.size()) {
                partial_ = bytes.substr(i);
                return;
            }
            // Each continuation byte adds six bits: E2 96 88 starts as 2, becomes 96h and then
            // 2588h, the full block.
            for (int k = 1; k < length; ++k) c = (c << 6) | (uint8_t(bytes[i + k]) & 0x3F);
            put(c);
            i += size_t(length);
        }
    }
}

// Down a row; on the last row everything scrolls up one, and the new row
// takes the pen's background (back colour erase).
void TerminalModel::line_feed() {
    // The column is left alone: only CR, or a wrap in put, goes back to column 0.
    if (row_ + 1 < rows_) {
        ++row_;
        return;
    }
    // Dropping the first row and growing the vector back adds the new row at the end, so the size
    // stays rows times columns and at() stays in range.
    cells_.erase(cells_.begin(), cells_.begin() + columns_);
    cells_.resize(size_t(rows_ * columns_),
                  ModelCell{U' ', pen_.foreground, pen_.background, false});
    ++scrolled_;
}

void TerminalModel::put(char32_t glyph) {
    // Column -1 means that the last column was just written with auto-wrap off. Drawing there
    // would depend on the terminal, so the glyph is recorded as an error and left out.
    if (column_ < 0) {
        error("text written where the cursor is undefined");
        return;
    }
    ModelCell& cell = cells_[row_ * columns_ + column_];
    // The pen carries the colours and the blink; its own blank glyph is replaced on the next line.
    cell = pen_;
    cell.glyph = glyph;
    if (auto_wrap_ && column_ + 1 == columns_) {
        // As SyncTERM wraps: at once, scrolling on the last row.
        column_ = 0;
        // A glyph in the bottom right corner therefore scrolls the whole screen up a row while
        // auto-wrap is on.
        line_feed();
        return;
    }
    // Auto-wrap off: the cursor stays on the last column, or waits to wrap,
    // depending on the terminal; the model takes it as undefined.
    column_ = column_ + 1 < columns_ ? column_ + 1 : -1;
}

// The order of the tests decides what each terminal accepts. The code page 437 cases come first
// and return, so CHA, VPA and private modes other than 7, 25 and 33 are errors there before the
// shared code could accept them. What is left goes to the switch, which both kinds of terminal
// share.
void TerminalModel::control_sequence(std::string_view params, char final) {
    const bool is_private = !params.empty() && params[0] == '?';
    // The question mark has to go before the split, since "?25" would not parse as a number; the
    // error messages put it back.
    if (is_private) params.remove_prefix(1);
    bool ok = true;
    const std::vector<int> p = split_params(params, ok);
    if (!ok) {
        error("bad parameters: " + std::string(params));
        return;
    }
    const bool cp437 = charset_ != ModelCharset::utf8;
    if (is_private && cp437) {
        const bool set = final == 'h';
        if ((final == 'h' || final == 'l') && p.size() == 1 && p[0] == 25) {
            cursor_visible_ = set;
        } else if ((final == 'h' || final == 'l') && p.size() == 1 && p[0] == 7) {
            auto_wrap_ = set;
        } else if ((final == 'h' || final == 'l') && p.size() == 1 && p[0] == 33) {
            ice_ = set;
            // The pen's colours depend on the iCE setting, so they are worked out again at once.
            // Cells already drawn keep the look they had.
            bbs_pen();
        } else {
            error(std::string("private sequence a caller's terminal may not know: ?") +
                  std::string(params) + final);
        }
        return;
    }
    if (cp437 && (final == 'G' || final == 'd')) {
        error(std::string("cursor move that ANSI.SYS lacks: ") + final);
        return;
    }
    if (cp437 && final == 's' && params.empty()) {
        // An undefined column (-1) is saved as it is, so it is still undefined after CSI u.
        saved_row_ = row_;
        saved_column_ = column_;
        return;
    }
    if (cp437 && final == 'u' && params.empty()) {
        row_ = saved_row_;
        column_ = saved_column_;
        return;
    }
    if (cp437 && final == 'n' && params == "6") {
        ++questions_;  // the cursor position report asked for
        return;
    }
    if (cp437 && final == 'c' && params.empty()) {
        ++questions_;  // the device attributes asked for
        return;
    }
    if (is_private) {
        if ((final == 'h' || final == 'l') && p.size() == 1 && p[0] == 2026) {
            // Opening a block that is already open, or closing one that is not, is an error; the
            // state then follows the sequence all the same.
            if (in_sync_ == (final == 'h')) error("synchronized output not nested properly");
            in_sync_ = final == 'h';
        } else if ((final == 'h' || final == 'l') && p.size() == 1 && p[0] == 25) {
            cursor_visible_ = final == 'h';
        } else {
            error(std::string("unknown private sequence ?") + std::string(params) + final);
        }
        return;
    }
    auto check_column = [this](const char* what) {
        if (column_ < 0) error(std::string(what) + " from an undefined column");
    };
    // A move outside the screen is recorded and then clamped, so the position still indexes a real
    // Cell and the test can go on to report the error.
    auto set_row = [this](int row) {
        if (row < 0 || row >= rows_) error("row out of range: " + std::to_string(row));
        row_ = std::clamp(row, 0, rows_ - 1);
    };
    auto set_column = [this](int column) {
        if (column < 0 || column >= columns_)
            error("column out of range: " + std::to_string(column));
        column_ = std::clamp(column, 0, columns_ - 1);
    };
    switch (final) {
        case 'H':
            // Only this exact pair is let through without a range error; a move to 999;1 would
            // still be recorded.
            if (cp437 && p.size() == 2 && p[0] == 999 && p[1] == 999) {
                // A door's way to the bottom right corner, before its size question.
                row_ = rows_ - 1;
                column_ = columns_ - 1;
                break;
            }
            set_row(count_of(p, 0) - 1);
            set_column(count_of(p, 1) - 1);
            break;
        case 'A':
            set_row(row_ - count_of(p, 0));
            break;
        case 'B':
            set_row(row_ + count_of(p, 0));
            break;
        case 'C':
            // From column -1 a relative move would land on a column that looks valid, so after the
            // error the cursor stays undefined until an absolute move or CR.
            check_column("CUF");
            if (column_ >= 0) set_column(column_ + count_of(p, 0));
            break;
        case 'D':
            check_column("CUB");
            if (column_ >= 0) set_column(column_ - count_of(p, 0));
            break;
        // Only the UTF-8 terminal gets here with G or d; for code page 437 both were refused
        // above.
        case 'G':
            set_column(count_of(p, 0) - 1);
            break;
        case 'd':
            set_row(count_of(p, 0) - 1);
            break;
        case 'J': {
            // ED 2, the whole screen, or ED 0 (no parameter), from the cursor
            // to the end. Without back colour erase, as on some terminals:
            // the erased Cells take the default colours, whatever the pen holds.
            const bool whole = p.size() == 1 && p[0] == 2;
            // The split turns an empty parameter into -1, so "no more than 0" covers both CSI J
            // and CSI 0 J.
            if (!whole && !(p.size() == 1 && p[0] <= 0)) {
                error("only ED 2 and ED 0 are expected");
            }
            check_column("ED");
            // Cells are stored row by row: on 80 columns, row 2 and column 5 start the erase at
            // index 165. The cursor itself does not move.
            const size_t from = whole ? 0 : size_t(row_) * size_t(columns_) + size_t(column_);
            for (size_t i = from; i < cells_.size(); ++i)
                cells_[i] = ModelCell{U' ', default_foreground, default_background, false};
            break;
        }
        case 'm':
            select_graphic_rendition(params);
            break;
        default:
            error(std::string("unknown control sequence ") + std::string(params) + final);
    }
}

// Works out the pen afresh from the colour numbers, bold, blink and iCE, so the order in which
// they were set does not matter: 1;31 and 31;1 both give colour 9, bright red. With iCE on, blink
// adds 8 to the background instead, so 44 with 5 gives colour 12 and a pen that does not blink.
// Default colours have no number to add to: the foreground has a bold colour of its own, the
// background stays the default.
void TerminalModel::bbs_pen() {
    if (bbs_foreground_ < 0) {
        pen_.foreground = bold_ ? bold_default_foreground : default_foreground;
    } else {
        pen_.foreground = model_ansi_rgb(bbs_foreground_ + (bold_ ? 8 : 0));
    }
    if (bbs_background_ < 0) {
        pen_.background = default_background;
    } else {
        pen_.background = model_ansi_rgb(bbs_background_ + (ice_ && bbs_blink_ ? 8 : 0));
    }
    pen_.blink = bbs_blink_ && !ice_;
}

// Only the state changes in the loop; the pen follows once at the end. Bold outlasts a change of
// colour, so CSI 1 m and later CSI 34 m give bright blue. An empty parameter arrives as -1 and
// resets like 0.
void TerminalModel::select_bbs_rendition(const std::vector<int>& p) {
    for (const int n : p) {
        if (n <= 0) {
            bbs_foreground_ = -1;
            bbs_background_ = -1;
            bold_ = false;
            bbs_blink_ = false;
        } else if (n == 1 || n == 22) {
            bold_ = n == 1;
        } else if (n == 5 || n == 25) {
            bbs_blink_ = n == 5;
        } else if (n >= 30 && n <= 37) {
            bbs_foreground_ = n - 30;
        } else if (n >= 40 && n <= 47) {
            bbs_background_ = n - 40;
        } else {
            error("SGR " + std::to_string(n) + " is not ANSI-BBS");
        }
    }
    bbs_pen();
}

void TerminalModel::select_graphic_rendition(std::string_view params) {
    bool ok = true;
    const std::vector<int> p = split_params(params, ok);
    if (charset_ != ModelCharset::utf8) {
        select_bbs_rendition(p);
        return;
    }
    for (size_t i = 0; i < p.size(); ++i) {
        const int n = p[i];
        // Reads the arguments after 38 or 48 and moves `i` to the last one used, so that the
        // loop's own step lands on the next code. In 38;5;208;5 the index goes from 0 to 2, and
        // the last 5 is then read as blink.
        auto extended = [&](Rgb& target) {
            if (i + 2 < p.size() && p[i + 1] == 5 && p[i + 2] >= 0 && p[i + 2] < 256) {
                target = model_256_rgb(p[i + 2]);
                i += 2;
            } else if (i + 4 < p.size() && p[i + 1] == 2) {
                target = {uint8_t(p[i + 2]), uint8_t(p[i + 3]), uint8_t(p[i + 4])};
                i += 4;
            } else {
                error("bad extended colour");
                // Skips the remaining parameters, which could otherwise be misread as codes of
                // their own.
                i = p.size();
            }
        };
        if (n <= 0) {
            pen_.foreground = default_foreground;
            pen_.background = default_background;
            pen_.blink = false;
        } else if (n == 5) {
            pen_.blink = true;
        } else if (n == 25) {
            pen_.blink = false;
        } else if (n >= 30 && n <= 37) {
            pen_.foreground = model_ansi_rgb(n - 30);
        } else if (n >= 90 && n <= 97) {
            pen_.foreground = model_ansi_rgb(n - 90 + 8);
        } else if (n >= 40 && n <= 47) {
            pen_.background = model_ansi_rgb(n - 40);
        } else if (n >= 100 && n <= 107) {
            pen_.background = model_ansi_rgb(n - 100 + 8);
        } else if (n == 38) {
            extended(pen_.foreground);
        } else if (n == 48) {
            extended(pen_.background);
        } else {
            // Bold (1) ends here too: this terminal expects bright colours as 90 to 97 and 100 to
            // 107.
            error("unknown SGR " + std::to_string(n));
        }
    }
}

}  // namespace bbsad::test
