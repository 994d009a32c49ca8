// The frame differ. A Cell is compared by what it shows, not by its bytes: a
// blank, a full block or a half block is a picture of four quadrant colours,
// and each run of changed Cells is drawn in the mix of equivalent forms (space
// or full block, upper or lower half, left or right half) that costs the fewest
// bytes. Each run is reached by the shortest of an absolute move, a relative
// move, or writing through the few unchanged Cells before it.
//
// For a board's caller (the code page 437 dialect) the same diffs go out as
// code page 437 bytes in ANSI-BBS colours: the eight colour numbers, bold for a
// bright foreground (and SGR 0 to take it back, since SGR 22 is not ANSI.SYS's),
// dark backgrounds only, so that the picture is right whether or not the
// terminal honours iCE colours. The blink attribute shows steady there: with
// iCE colours on, SGR 5 selects a bright background instead.
#include "host/ansi/presenter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "cp437/cp437.h"
#include "host/ansi/vga_palette.h"

namespace bbsad {
namespace {

constexpr std::string_view csi = "\x1b[";
constexpr std::string_view sync_begin = "\x1b[?2026h";
constexpr std::string_view sync_end = "\x1b[?2026l";
constexpr int row_bytes = screen_columns * 2;
// Longest run of unchanged Cells worth writing through: a move never costs more.
constexpr int max_write_through = 8;

// What a Cell shows. Block Cells (blank, full, half blocks, not blinking) are
// pictures of four quadrant colours, so that for example a lower half block in
// X on Y and an upper half block in Y on X are the same Cell. Other glyphs show
// glyph, both colours and blink.
struct Look {
    bool blocks = false;
    std::array<int8_t, 4> quadrants{};  // top-left, top-right, bottom-left, bottom-right
    uint8_t glyph = 0;
    int8_t foreground = 0;
    int8_t background = 0;
    int8_t blink = 0;
    friend bool operator==(const Look&, const Look&) = default;
};

constexpr uint8_t full_block = 0xDB;
constexpr uint8_t lower_half = 0xDC;
constexpr uint8_t left_half = 0xDD;
constexpr uint8_t right_half = 0xDE;
constexpr uint8_t upper_half = 0xDF;

// A blank code (00h, 20h, FFh) is drawn by its background alone, as a plain
// space or a full block, never as the no-break space of FFh: every terminal
// shows U+0020 the same, some draw U+00A0 visibly, and a copied screen would
// carry it.
Look look_of(uint8_t character, uint8_t attribute) {
    const auto fg = int8_t(attribute_foreground(attribute));
    const auto bg = int8_t(attribute_background(attribute));
    const bool blink = attribute_blink(attribute);
    Look look;
    look.blocks = true;
    if (cp437_is_blank(character)) {
        look.quadrants = {bg, bg, bg, bg};  // blink shows only in the foreground
    } else if (!blink && character == full_block) {
        look.quadrants = {fg, fg, fg, fg};
    } else if (!blink && character == upper_half) {
        look.quadrants = {fg, fg, bg, bg};
    } else if (!blink && character == lower_half) {
        look.quadrants = {bg, bg, fg, fg};
    } else if (!blink && character == left_half) {
        look.quadrants = {fg, bg, fg, bg};
    } else if (!blink && character == right_half) {
        look.quadrants = {bg, fg, bg, fg};
    } else {
        look.blocks = false;
        look.glyph = character;
        look.foreground = fg;
        look.background = bg;
        look.blink = blink ? 1 : 0;
    }
    return look;
}

// One way to draw a Look: a glyph and the pen it needs (-1: any).
struct Drawing {
    uint8_t glyph = 0x20;
    int foreground = -1;
    int background = -1;
    int blink = -1;
};

// The ways to draw `look`; the 16-colour modes have only dark backgrounds.
int drawings_of(const Look& look, ColorMode mode, std::array<Drawing, 2>& ways) {
    if (!look.blocks) {
        ways[0] = {look.glyph, look.foreground, look.background,
                   mode == ColorMode::ansi_bbs ? -1 : look.blink};
        return 1;
    }
    const auto& q = look.quadrants;
    const bool dark_only = mode == ColorMode::ansi16 || mode == ColorMode::ansi_bbs;
    auto background_ok = [dark_only](int colour) { return !dark_only || colour < 8; };
    int n = 0;
    auto add = [&](uint8_t glyph, int fg, int bg, int blink) {
        if (bg < 0 || background_ok(bg)) ways[n++] = {glyph, fg, bg, blink};
    };
    if (q[0] == q[1] && q[1] == q[2] && q[2] == q[3]) {
        add(0x20, -1, q[0], -1);
        add(full_block, q[0], -1, 0);
    } else if (q[0] == q[1]) {
        add(upper_half, q[0], q[2], 0);
        add(lower_half, q[2], q[0], 0);
    } else {
        add(left_half, q[0], q[1], 0);
        add(right_half, q[1], q[0], 0);
    }
    return n;
}

Look look_at(const uint8_t* screen, int row, int column) {
    const int offset = row * row_bytes + column * 2;
    return look_of(screen[offset], screen[offset + 1]);
}

void append_number(int n, std::string& out) {
    out += std::to_string(n);
}

// CSI n <final>, with n left out where it is the default 1.
void append_csi_count(int n, char final, std::string& out) {
    out += csi;
    if (n != 1) append_number(n, out);
    out += final;
}

void append_cup(int row, int column, std::string& out) {
    out += csi;
    if (row > 0) append_number(row + 1, out);
    if (column > 0) {
        out += ';';
        append_number(column + 1, out);
    }
    out += 'H';
}

// The ANSI-BBS rendition: the bold state is the pen's foreground brightness
// (a pen of unknown foreground after SGR 0 is not bold).
void append_bbs_sgr(TerminalPen& pen, const Drawing& look, std::string& out) {
    std::string params;
    auto separate = [&params] {
        if (!params.empty()) params += ';';
    };
    const bool pen_bold = pen.foreground >= 8;
    if (pen.blink < 0 || (look.foreground >= 0 && look.foreground < 8 && pen_bold)) {
        params += '0';
        pen = TerminalPen{-1, -1, 0};
    }
    if (look.foreground >= 0 && look.foreground != pen.foreground) {
        if (look.foreground >= 8 && pen.foreground < 8) {
            separate();
            params += '1';
        }
        if (pen.foreground < 0 || (pen.foreground & 7) != (look.foreground & 7)) {
            separate();
            append_foreground(ColorMode::ansi_bbs, uint8_t(look.foreground), params);
        }
        pen.foreground = look.foreground;
    }
    if (look.background >= 0 && look.background != pen.background) {
        separate();
        append_background(ColorMode::ansi_bbs, uint8_t(look.background), params);
        pen.background = look.background;
    }
    if (params.empty()) return;
    out += csi;
    out += params;
    out += 'm';
}

// The graphic rendition that `look` needs, from what `pen` holds.
void append_sgr(ColorMode mode, TerminalPen& pen, const Drawing& look, std::string& out) {
    if (mode == ColorMode::ansi_bbs) {
        append_bbs_sgr(pen, look, out);
        return;
    }
    std::string params;
    auto separate = [&params] {
        if (!params.empty()) params += ';';
    };
    if (pen.blink < 0) {
        params += '0';
        pen = TerminalPen{-1, -1, 0};
    }
    if (look.foreground >= 0 && look.foreground != pen.foreground) {
        separate();
        append_foreground(mode, uint8_t(look.foreground), params);
        pen.foreground = look.foreground;
    }
    if (look.background >= 0 && look.background != pen.background) {
        separate();
        append_background(mode, uint8_t(look.background), params);
        pen.background = look.background;
    }
    if (look.blink >= 0 && look.blink != pen.blink) {
        separate();
        params += look.blink != 0 ? "5" : "25";
        pen.blink = look.blink;
    }
    if (params.empty()) return;
    out += csi;
    out += params;
    out += 'm';
}

void append_glyph(const TerminalDialect& dialect, uint8_t glyph, std::string& out) {
    if (dialect.charset == Charset::cp437) {
        out += char(dialect.control_glyphs_drawable ? cp437_wire_byte(glyph)
                                                    : cp437_printable_byte(glyph));
    } else {
        out += cp437_utf8(glyph);
    }
}

size_t glyph_size(Charset charset, uint8_t glyph) {
    return charset == Charset::cp437 ? 1 : cp437_utf8(glyph).size();
}

// Draws a row of Looks, one after the other, choosing for each Cell the way
// that makes the whole run cheapest from `pen` (a shortest path over the pens
// the run can leave behind).
void append_run(const TerminalDialect& dialect, TerminalPen& pen, const std::vector<Look>& looks,
                std::string& out) {
    const ColorMode mode = dialect.colors;
    struct State {
        TerminalPen pen;
        size_t cost;
        int from;     // state in the layer before
        uint8_t way;  // drawing that led here
    };
    std::vector<std::vector<State>> layers(looks.size() + 1);
    std::vector<std::array<Drawing, 2>> ways(looks.size());
    layers[0].push_back({pen, 0, -1, 0});
    std::string sgr;
    for (size_t i = 0; i < looks.size(); ++i) {
        const int n = drawings_of(looks[i], mode, ways[i]);
        for (size_t s = 0; s < layers[i].size(); ++s) {
            for (int w = 0; w < n; ++w) {
                TerminalPen p = layers[i][s].pen;
                sgr.clear();
                append_sgr(mode, p, ways[i][w], sgr);
                const size_t cost =
                    layers[i][s].cost + sgr.size() + glyph_size(dialect.charset, ways[i][w].glyph);
                auto& next = layers[i + 1];
                auto same = std::find_if(next.begin(), next.end(),
                                         [&p](const State& t) { return t.pen == p; });
                if (same == next.end()) {
                    next.push_back({p, cost, int(s), uint8_t(w)});
                } else if (cost < same->cost) {
                    *same = {p, cost, int(s), uint8_t(w)};
                }
            }
        }
    }
    std::vector<uint8_t> chosen(looks.size());
    const auto& last = layers.back();
    int state =
        int(std::min_element(last.begin(), last.end(),
                             [](const State& x, const State& y) { return x.cost < y.cost; }) -
            last.begin());
    for (size_t i = looks.size(); i > 0; --i) {
        chosen[i - 1] = layers[i][state].way;
        state = layers[i][state].from;
    }
    for (size_t i = 0; i < looks.size(); ++i) {
        append_sgr(mode, pen, ways[i][chosen[i]], out);
        append_glyph(dialect, ways[i][chosen[i]].glyph, out);
    }
}

// The shortest sequence that takes the cursor from `from` to (row, column);
// without `column_and_row_moves`, of CUP, the relative moves and CR only.
std::string cursor_move(TerminalCursor from, int row, int column, bool column_and_row_moves) {
    std::string best;
    append_cup(row, column, best);
    if (from.row < 0) return best;
    std::string relative;
    if (from.row != row) {
        std::string step;
        std::string absolute;
        append_csi_count(std::abs(row - from.row), row < from.row ? 'A' : 'B', step);
        append_csi_count(row + 1, 'd', absolute);
        relative += step.size() <= absolute.size() || !column_and_row_moves ? step : absolute;
    }
    if (from.column != column) {
        std::string step;
        std::string absolute;
        if (column == 0) {
            absolute = "\r";
        } else if (column_and_row_moves) {
            append_csi_count(column + 1, 'G', absolute);
        } else if (from.column < 0) {
            return best;  // only CUP reaches a column from an unknown one
        }
        if (from.column >= 0) {
            append_csi_count(std::abs(column - from.column), column < from.column ? 'D' : 'C',
                             step);
        }
        relative +=
            !step.empty() && (step.size() < absolute.size() || absolute.empty()) ? step : absolute;
    }
    return relative.size() < best.size() ? relative : best;
}

}  // namespace

Viewport viewport_for_terminal(int terminal_rows, int terminal_columns) {
    Viewport v;
    v.terminal_rows = std::max(terminal_rows, 0);
    v.terminal_columns = std::max(terminal_columns, 0);
    v.rows = std::min(screen_rows, v.terminal_rows);
    v.first_row = screen_rows - v.rows;
    v.origin_row = (v.terminal_rows - v.rows) / 2;
    v.columns = std::min(screen_columns, v.terminal_columns);
    v.first_column = 0;
    v.origin_column = (v.terminal_columns - v.columns) / 2;
    return v;
}

uint8_t cp437_wire_byte(uint8_t code) {
    switch (code) {
        case 0x07:
            return 0xF9;  // bullet: bullet operator
        case 0x08:
        case 0x0A:
            return 0xDB;  // inverse bullet, inverse circle: full block
        case 0x09:
            return 'o';  // circle
        case 0x0C:
            return '+';  // female sign
        case 0x0D:
            return 0x0E;  // eighth note: beamed notes
        case 0x1B:
            return 0x11;  // left arrow: left pointer
        case 0x7F:
            return 0x1E;  // house: up triangle
        default:
            return code;
    }
}

uint8_t cp437_printable_byte(uint8_t code) {
    // 00h-1Fh, then 7Fh: shapes of the same kind in the printable range.
    static constexpr uint8_t look_alikes[33] = {
        ' ',  'o', 'O',  '*', '*',  '*', '*',  0xF9,  // blank, faces, suits, bullet
        0xDB, 'o', 0xDB, 'o', '+',  'd', 'd',  '*',   // inverse bullet .. sun
        '>',  '<', '|',  '!', 'P',  'S', 0xDC, '|',   // pointers, arrows, pilcrow ..
        '^',  'v', '>',  '<', 0xC0, '-', '^',  'v',   // arrows, right angle, triangles
        '^',                                          // house
    };
    if (code < 0x20) return look_alikes[code];
    if (code == 0x7F) return look_alikes[32];
    return code;
}

Presenter::Presenter(ColorMode mode, Viewport viewport)
    : Presenter(TerminalDialect{mode}, viewport) {}

Presenter::Presenter(const TerminalDialect& dialect, Viewport viewport)
    : dialect_(dialect), viewport_(viewport) {}

void Presenter::invalidate() {
    valid_ = false;
}

void Presenter::set_viewport(const Viewport& viewport) {
    viewport_ = viewport;
    valid_ = false;
}

// Clears the terminal, then writes black spaces around the viewport: a clear
// alone would leave the default background on terminals without back colour
// erase.
void Presenter::paint_surround(std::string& out) {
    const Drawing black{0x20, -1, 0, -1};
    append_sgr(dialect_.colors, pen_, black, out);
    out += csi;
    out += "2J";
    const Viewport& v = viewport_;
    for (int row = 0; row < v.terminal_rows; ++row) {
        const bool beside = row >= v.origin_row && row < v.origin_row + v.rows;
        const int left_end =
            beside ? std::clamp(v.origin_column, 0, v.terminal_columns) : v.terminal_columns;
        const int right_begin = beside
                                    ? std::clamp(v.origin_column + v.columns, 0, v.terminal_columns)
                                    : v.terminal_columns;
        if (left_end > 0) {
            append_cup(row, 0, out);
            out.append(size_t(left_end), ' ');
        }
        if (right_begin < v.terminal_columns) {
            append_cup(row, right_begin, out);
            out.append(size_t(v.terminal_columns - right_begin), ' ');
        }
    }
}

void Presenter::present(const uint8_t* screen, std::string& out) {
    std::string body;
    const bool redraw = !valid_;
    if (redraw) {
        pen_ = TerminalPen{};
        cursor_ = TerminalCursor{};
        paint_surround(body);
        valid_ = true;
    }
    const Viewport& v = viewport_;
    // The part of the viewport's columns that lies on both the screen and the terminal.
    const int j_begin = std::max({0, -v.first_column, -v.origin_column});
    const int j_end = std::min(
        {v.columns, screen_columns - v.first_column, v.terminal_columns - v.origin_column});
    std::vector<Look> run;
    for (int i = 0; i < v.rows; ++i) {
        const int pc_row = v.first_row + i;
        const int row = v.origin_row + i;
        if (pc_row < 0 || pc_row >= screen_rows || row < 0 || row >= v.terminal_rows) continue;
        // Most frames change a few rows or none: a row of the same bytes looks the same.
        if (!redraw && std::memcmp(screen + pc_row * row_bytes, shown_.data() + pc_row * row_bytes,
                                   row_bytes) == 0) {
            continue;
        }
        auto changed = [&](int j) {
            const int pc_column = v.first_column + j;
            return redraw ||
                   look_at(screen, pc_row, pc_column) != look_at(shown_.data(), pc_row, pc_column);
        };
        for (int j = j_begin; j < j_end; ++j) {
            if (!changed(j)) continue;
            int k = j + 1;
            while (k < j_end && changed(k)) ++k;
            const int column = v.origin_column + j;
            run.clear();
            for (int m = j; m < k; ++m) run.push_back(look_at(screen, pc_row, v.first_column + m));

            std::string best = cursor_move(cursor_, row, column, dialect_.column_and_row_moves);
            TerminalPen best_pen = pen_;
            append_run(dialect_, best_pen, run, best);
            const int gap = column - cursor_.column;
            if (cursor_.row == row && cursor_.column >= 0 && gap > 0 && gap <= max_write_through &&
                j - gap >= j_begin) {
                // The Cells in the gap are unchanged: writing them again moves the cursor too.
                for (int m = j - 1; m >= j - gap; --m) {
                    run.insert(run.begin(), look_at(screen, pc_row, v.first_column + m));
                }
                std::string through;
                TerminalPen through_pen = pen_;
                append_run(dialect_, through_pen, run, through);
                if (through.size() < best.size()) {
                    best = std::move(through);
                    best_pen = through_pen;
                }
            }
            body += best;
            pen_ = best_pen;
            // After the last column the cursor may stand on it or wait to wrap.
            const int end_column = v.origin_column + k;
            cursor_ = {row, end_column < v.terminal_columns ? end_column : -1};
            j = k;
        }
    }
    std::memcpy(shown_.data(), screen, screen_size);
    if (body.empty()) return;
    if (dialect_.synchronized_output) out += sync_begin;
    out += body;
    if (dialect_.synchronized_output) out += sync_end;
}

void Presenter::draw_final(const uint8_t* screen, int rows, int terminal_columns,
                           std::string& out) const {
    rows = std::clamp(rows, 0, screen_rows);
    const int shown_columns = std::clamp(terminal_columns, 0, screen_columns);
    std::string body;
    body += csi;
    body += "0m";
    std::vector<Look> run;
    for (int row = 0; row < rows; ++row) {
        TerminalPen pen{-1, -1, 0};
        run.clear();
        for (int column = 0; column < shown_columns; ++column) {
            run.push_back(look_at(screen, row, column));
        }
        append_run(dialect_, pen, run, body);
        // Reset first: a line scrolled in takes the background of the pen.
        body += csi;
        body += "0m\r\n";
    }
    // The prompt's row and any below it clear, whatever a program left there.
    body += csi;
    body += 'J';
    if (dialect_.synchronized_output) out += sync_begin;
    out += body;
    if (dialect_.synchronized_output) out += sync_end;
}

}  // namespace bbsad
