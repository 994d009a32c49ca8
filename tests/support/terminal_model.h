// A small terminal for the tests: it takes the output the presenter makes
// (cursor moves, SGR colours, erase, synchronized output, UTF-8 text) with
// auto-wrap off, and records anything else, or anything that leans on what a
// real terminal leaves undefined, as an error.
//
// Made for code page 437 it is a caller's terminal on a bulletin board, as
// SyncTERM is: every byte but the controls (NUL, BEL, BS, HT, LF, FF, CR, ESC,
// DEL) a glyph, the eight colours with bold for bright and blink (a bright
// background once iCE colours are on, CSI ? 33 h), auto-wrap on until CSI ? 7 l
// (a glyph in the last column moves the cursor to the next line at once), and
// only ANSI.SYS's cursor moves; anything of the UTF-8 terminal's beyond that
// (CHA, VPA, aixterm or extended colours, synchronized output) is an error.
//
// Made for code page 437 with controls it is a caller's terminal as PuTTY
// and xterm.js are: the same, but every byte below 20h and 7Fh is a control,
// so that a glyph of the control range draws nothing and does not move the
// cursor (and is recorded as an error).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/ansi/vga_palette.h"

namespace bbsad::test {

struct ModelCell {
    char32_t glyph = U'#';
    Rgb foreground{1, 1, 1};
    Rgb background{1, 1, 1};
    bool blink = false;
};

enum class ModelCharset { utf8, cp437, cp437_controls };

class TerminalModel {
public:
    // The terminal's default colours, distinct from every VGA colour.
    static constexpr Rgb default_foreground{0xDE, 0xAD, 0x01};
    static constexpr Rgb default_background{0xDE, 0xAD, 0x02};

    TerminalModel(int rows, int columns, ModelCharset charset = ModelCharset::utf8);

    // A control sequence or character cut off at the end waits for the next feed.
    void feed(std::string_view bytes);
    // True while such a cut-off sequence waits.
    bool mid_sequence() const { return !partial_.empty(); }

    const ModelCell& at(int row, int column) const { return cells_[row * columns_ + column]; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }  // -1 after writing the last column
    bool cursor_visible() const { return cursor_visible_; }
    bool in_sync() const { return in_sync_; }
    const ModelCell& pen() const { return pen_; }
    const std::vector<std::string>& errors() const { return errors_; }
    int scrolled() const { return scrolled_; }  // rows scrolled off the top by line feeds
    bool auto_wrap() const { return auto_wrap_; }
    bool ice_colors() const { return ice_; }
    // Code page 437: the questions a door asks (CSI 6 n, CSI c), and the
    // parameters of the last CTerm font select (CSI Ps ; Ps SP D).
    int questions() const { return questions_; }
    const std::string& font_select() const { return font_select_; }

private:
    void control_sequence(std::string_view params, char final);
    void select_graphic_rendition(std::string_view params);
    void select_bbs_rendition(const std::vector<int>& params);
    void bbs_pen();  // the pen's colours from the ANSI-BBS state
    void put(char32_t glyph);
    void line_feed();
    void error(std::string message) { errors_.push_back(std::move(message)); }

    int rows_;
    int columns_;
    ModelCharset charset_;
    std::vector<ModelCell> cells_;
    int row_ = 0;
    int column_ = 0;
    ModelCell pen_{U' ', default_foreground, default_background, false};
    bool in_sync_ = false;
    bool cursor_visible_ = true;
    int scrolled_ = 0;
    bool auto_wrap_;  // off from the start for the UTF-8 terminal, which expects it off
    bool ice_ = false;
    // ANSI-BBS: colour numbers (-1 the default colour), bold and blink.
    int bbs_foreground_ = -1;
    int bbs_background_ = -1;
    bool bold_ = false;
    bool bbs_blink_ = false;
    int saved_row_ = 0;  // CSI s / CSI u
    int saved_column_ = 0;
    int questions_ = 0;
    std::string font_select_;
    std::vector<std::string> errors_;
    std::string partial_;
};

// The colours of a terminal whose 16 system colours are the VGA's, by ANSI number.
Rgb model_ansi_rgb(int ansi);
// Entry n of such a terminal's 256-colour palette.
Rgb model_256_rgb(int n);

}  // namespace bbsad::test
