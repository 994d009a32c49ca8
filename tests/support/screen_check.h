// Compares what the test terminal shows with the PC screen it should show, by
// appearance. A blank, a full block and the four half blocks (when not
// blinking) are pictures of four quadrant colours, so a space on green and a
// green full block are the same Cell; other glyphs show glyph, colours, blink.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "cp437/cp437.h"
#include "host/ansi/presenter.h"
#include "host/ansi/vga_palette.h"
#include "support/terminal_model.h"

namespace bbsad::test {

inline bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// How far a colour may be off: 256-colour terminals have only near matches.
inline int tolerance_of(ColorMode mode) {
    return mode == ColorMode::palette256 ? 10 : 0;
}

using Quadrants = std::array<Rgb, 4>;  // top-left, top-right, bottom-left, bottom-right

// The quadrant picture of a glyph in fg on bg, if it is a block glyph.
inline std::optional<Quadrants> quadrants_of(char32_t glyph, Rgb fg, Rgb bg, bool blink) {
    if (glyph == U' ') return Quadrants{bg, bg, bg, bg};
    if (blink) return std::nullopt;
    switch (glyph) {
        case U'█':
            return Quadrants{fg, fg, fg, fg};
        case U'▀':
            return Quadrants{fg, fg, bg, bg};
        case U'▄':
            return Quadrants{bg, bg, fg, fg};
        case U'▌':
            return Quadrants{fg, bg, fg, bg};
        case U'▐':
            return Quadrants{bg, fg, bg, fg};
        default:
            return std::nullopt;
    }
}

// How a terminal shows a Cell: as the PC does, or as a caller's terminal on a
// board (code page 437 bytes and no blink, since iCE colours take SGR 5 for
// bright backgrounds): CTerm's, which draws the control range but for the
// codes it takes as controls, shown by their stand-ins; or an ANSI terminal's
// (PuTTY, xterm.js), which draws no byte of it, shown by look-alikes.
enum class CellView { pc, cterm_caller, ansi_caller };

inline ::testing::AssertionResult shows_cell(const TerminalModel& model, int row, int column,
                                             uint8_t character, uint8_t attribute, int tolerance,
                                             CellView view = CellView::pc) {
    const ModelCell& cell = model.at(row, column);
    if (view == CellView::cterm_caller) character = cp437_wire_byte(character);
    if (view == CellView::ansi_caller) character = cp437_printable_byte(character);
    const char32_t glyph = cp437_is_blank(character) ? U' ' : cp437_to_unicode(character);
    const Rgb fg = vga_palette[attribute_foreground(attribute)];
    const Rgb bg = vga_palette[attribute_background(attribute)];
    const bool blink = attribute_blink(attribute) && view == CellView::pc;
    const auto want = quadrants_of(glyph, fg, bg, blink);
    const auto got = quadrants_of(cell.glyph, cell.foreground, cell.background, cell.blink);
    bool ok = false;
    if (want && got) {
        ok = true;
        for (int i = 0; i < 4; ++i) ok = ok && near((*want)[i], (*got)[i], tolerance);
    } else if (!want && !got) {
        ok = cell.glyph == glyph && near(cell.foreground, fg, tolerance) &&
             near(cell.background, bg, tolerance) && cell.blink == blink;
    }
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "terminal cell (" << row << ", " << column << ") shows U+" << std::hex
           << uint32_t(cell.glyph) << " fg " << int(cell.foreground.r) << ','
           << int(cell.foreground.g) << ',' << int(cell.foreground.b) << " bg "
           << int(cell.background.r) << ',' << int(cell.background.g) << ','
           << int(cell.background.b) << " blink " << cell.blink << "; wanted cell "
           << int(character) << " attribute " << int(attribute);
}

// Every Cell of the viewport at its place, and black around it.
inline ::testing::AssertionResult shows_screen(const TerminalModel& model, const uint8_t* screen,
                                               const Viewport& v, int tolerance,
                                               CellView view = CellView::pc) {
    for (int row = 0; row < model.rows(); ++row) {
        for (int column = 0; column < model.columns(); ++column) {
            const int pc_row = row - v.origin_row + v.first_row;
            const int pc_column = column - v.origin_column + v.first_column;
            const bool inside = row >= v.origin_row && row < v.origin_row + v.rows &&
                                column >= v.origin_column && column < v.origin_column + v.columns;
            auto result =
                inside ? shows_cell(model, row, column, screen[pc_row * 160 + pc_column * 2],
                                    screen[pc_row * 160 + pc_column * 2 + 1], tolerance, view)
                       : shows_cell(model, row, column, 0x20, 0x07, tolerance, view);
            if (!result) return result;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace bbsad::test
