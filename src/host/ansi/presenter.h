// The presenter turns text memory into terminal output: only the Cells that
// changed since the last frame, with the fewest cursor moves and colour
// changes, bracketed by synchronized-output mode so that a frame never tears.
// It speaks two dialects: that of today's terminals (UTF-8, the colour mode
// detected) and that of the terminals a bulletin board's callers use (code
// page 437 bytes, ANSI-BBS colours, ANSI.SYS's cursor moves).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/ansi/color_mode.h"
#include "platform/pc.h"

namespace bbsad {

// Which rows of the PC's screen are shown, and where on the terminal.
// How glyphs go to the terminal: as UTF-8, or as their code page 437 bytes.
enum class Charset { utf8, cp437 };

struct TerminalDialect {
    ColorMode colors = ColorMode::truecolor;
    Charset charset = Charset::utf8;
    // Each frame bracketed by synchronized-output mode (CSI ? 2026 h / l).
    bool synchronized_output = true;
    // Cursor moves to a column or a row alone (CHA, VPA) besides ANSI.SYS's
    // CUP, CUU, CUD, CUF, CUB and carriage return.
    bool column_and_row_moves = true;
    // Code page 437: the terminal draws the glyphs of the control range
    // (01h-1Fh but BEL, BS, HT, LF, FF, CR and ESC), as CTerm does. Otherwise
    // no byte below 20h but a sequence's own and no 7Fh is sent: such a Cell
    // gets a printable look-alike, in its colours and at its column.
    bool control_glyphs_drawable = false;
};

// A caller's terminal on a bulletin board: code page 437 bytes, the 16 colours
// with bold for bright, no synchronized output (older terminals show unknown
// private modes), and only the cursor moves of ANSI.SYS.
inline constexpr TerminalDialect bbs_dialect{ColorMode::ansi_bbs, Charset::cp437, false, false};
// The same for CTerm (SyncTERM and its kin), which draws the control range.
inline constexpr TerminalDialect cterm_dialect{ColorMode::ansi_bbs, Charset::cp437, false, false,
                                               true};

// The byte that draws code page 437 glyph `code` on a terminal that draws the
// control range (CTerm). The codes it still takes as controls (BEL, BS, HT,
// LF, FF, CR, ESC, DEL) are drawn as the nearest glyph that is not one; every
// other code as itself.
uint8_t cp437_wire_byte(uint8_t code);

// The byte that draws glyph `code` on a terminal for which every byte below
// 20h and 7Fh is a control (PuTTY, xterm.js): the glyphs of 01h-1Fh and 7Fh
// as printable look-alikes (the heart 03h as '*', the arrows as '^', 'v',
// '<', '>'), every other code as itself. Never below 20h, never 7Fh.
uint8_t cp437_printable_byte(uint8_t code);

struct Viewport {
    int first_row = 0;   // first PC row shown (1 on a 24-row terminal)
    int rows = 25;       // PC rows shown
    int origin_row = 0;  // terminal row (0-based) of the first shown PC row
    int origin_column = 0;
    int terminal_rows = 25;  // the terminal's size, for painting the surround
    int terminal_columns = 80;
    int first_column = 0;  // first PC column shown
    int columns = 80;      // PC columns shown
};

// The screen centred on a terminal at least 80x25; on a smaller one its
// bottom rows (row 24 stays, row 0 goes first) and its left columns.
Viewport viewport_for_terminal(int terminal_rows, int terminal_columns);

// What the presenter knows of the terminal's pen: a VGA colour (0-15) or -1
// for unknown each, and blink 0 or 1 (-1 unknown: nothing reset it yet).
struct TerminalPen {
    int foreground = -1;
    int background = -1;
    int blink = -1;
    friend bool operator==(const TerminalPen&, const TerminalPen&) = default;
};

// Where the terminal's cursor stands, 0-based; -1 where unknown.
struct TerminalCursor {
    int row = -1;
    int column = -1;
};

// Between present() calls nobody else may move the cursor or change the
// graphic rendition; after anything that might, call invalidate().
class Presenter {
public:
    explicit Presenter(ColorMode mode, Viewport viewport = {});
    explicit Presenter(const TerminalDialect& dialect, Viewport viewport = {});

    // Appends to `out` what brings the terminal from the last presented frame
    // to `screen` (4000 bytes of Cells). Appends nothing when nothing changed.
    // The same sequence of calls always gives the same bytes.
    void present(const uint8_t* screen, std::string& out);

    // The next present() redraws everything, surround included (after a
    // resize, a resume or any doubt about what the terminal shows).
    void invalidate();
    void set_viewport(const Viewport& viewport);
    const Viewport& viewport() const { return viewport_; }
    ColorMode mode() const { return dialect_.colors; }
    const TerminalDialect& dialect() const { return dialect_; }

    // The closing picture for the normal screen, as a program's output: PC
    // rows 0..rows-1 from where the cursor stands (the start of a line, below
    // what the terminal showed before), as many of their columns as the
    // terminal's `terminal_columns` hold, each row ended by a new line,
    // attributes reset. So the cursor is left at column 0 of the row below
    // them, where the shell's prompt goes; what was above scrolls up into the
    // scrollback as it would for any program's output.
    void draw_final(const uint8_t* screen, int rows, int terminal_columns, std::string& out) const;

private:
    void paint_surround(std::string& out);

    TerminalDialect dialect_;
    Viewport viewport_;
    std::array<uint8_t, screen_size> shown_{};
    bool valid_ = false;
    TerminalPen pen_;
    TerminalCursor cursor_;
};

}  // namespace bbsad
