// The presenter turns text memory into terminal output: only the Cells that
// changed since the last frame, with the fewest cursor moves and colour
// changes, bracketed by synchronized-output mode so that a frame never tears.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/terminal/color_mode.h"
#include "platform/pc.h"

namespace bbsad {

// Which rows of the PC's screen are shown, and where on the terminal.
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

    // Appends to `out` what brings the terminal from the last presented frame
    // to `screen` (4000 bytes of Cells). Appends nothing when nothing changed.
    // The same sequence of calls always gives the same bytes.
    void present(const uint8_t* screen, std::string& out);

    // The next present() redraws everything, surround included (after a
    // resize, a resume or any doubt about what the terminal shows).
    void invalidate();
    void set_viewport(const Viewport& viewport);
    const Viewport& viewport() const { return viewport_; }
    ColorMode mode() const { return mode_; }

    // The closing picture for the normal screen: PC rows 0..rows-1 from the
    // terminal's top-left corner, as many of their columns as the terminal's
    // `terminal_columns` hold, each row ended by a new line, attributes
    // reset. So the cursor is left at column 0 of the row below them, where
    // the shell's prompt goes; a terminal with fewer rows scrolls the top
    // ones off as it would for any program's output.
    void draw_final(const uint8_t* screen, int rows, int terminal_columns, std::string& out) const;

private:
    void paint_surround(std::string& out);

    ColorMode mode_;
    Viewport viewport_;
    std::array<uint8_t, screen_size> shown_{};
    bool valid_ = false;
    TerminalPen pen_;
    TerminalCursor cursor_;
};

}  // namespace bbsad
