// The presenter's output played into the test terminal: after every frame the
// terminal must show the screen, in each colour mode and viewport, with no
// sequence the terminal does not know and no reliance on undefined cursor state.
#include "host/ansi/presenter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "support/screen_check.h"
#include "support/terminal_model.h"

namespace bbsad::test {
namespace {

using Screen = std::array<uint8_t, screen_size>;

// A Cell is two bytes, the character and then its attribute, and a row is 160 bytes: row 5, column
// 10 is at 820 and 821. Tests start from this known picture so that the few Cells they change are
// the whole difference.
Screen blank_screen() {
    Screen s{};
    for (int i = 0; i < screen_size; i += 2) {
        s[i] = 0x20;
        s[i + 1] = 0x07;
    }
    return s;
}

// Changes like the show's: runs of art and text, lone Cells, colour-only
// changes, now and then blink, and every code now and then.
class ScreenChanger {
public:
    // Two changers with the same seed make the same changes in the same order, which the
    // comparison of two runs relies on.
    explicit ScreenChanger(uint32_t seed) : random_(seed) {}

    void change(Screen& s) {
        // Zero is a possible count, so some frames repeat the one before unchanged.
        const int changes = pick(0, 12);
        for (int n = 0; n < changes; ++n) {
            const int row = pick(0, screen_rows - 1);
            const int column = pick(0, screen_columns - 1);
            // Three times in four the run is a single Cell. Longer ones are cut at the right edge,
            // so that they do not spill into the next row: from column 70 at most 10 Cells remain.
            const int length = std::min(pick(0, 3) == 0 ? pick(1, 30) : 1, screen_columns - column);
            const uint8_t attribute = random_attribute();
            // Now and then only every second to fourth Cell of a run: short gaps.
            const int stride = pick(0, 2) == 0 ? pick(2, 4) : 1;
            // With length 7 and stride 3 the Cells at 0, 3 and 6 change and two stay as they are
            // between each pair, which makes the presenter choose between writing through a gap
            // and moving the cursor.
            for (int k = 0; k < length; k += stride) {
                const int offset = row * 160 + (column + k) * 2;
                // One time in six the character stays and just the colour changes.
                if (pick(0, 5) != 0) s[offset] = random_character();
                s[offset + 1] = attribute;
            }
        }
    }

    void fill(Screen& s) {
        for (int i = 0; i < screen_size; i += 2) {
            s[i] = random_character();
            s[i + 1] = random_attribute();
        }
    }

private:
    // Both ends are included, which is why callers pass the count minus one for rows, columns and
    // table indexes.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // Four times in five the code comes from the short list of blanks, blocks, half blocks and
    // awkward characters, so that neighbours often look alike. Otherwise it is any of the 256
    // codes.
    uint8_t random_character() {
        static constexpr uint8_t usual[] = {0x20, 0x00, 0xFF, 0xDB, 0xDC, 0xDF, 0xDD,
                                            0xDE, 0x03, 'A',  'z',  '"',  '\\', 0x1B};
        if (pick(0, 4) == 0) return uint8_t(pick(0, 255));
        return usual[pick(0, int(std::size(usual)) - 1)];
    }

    // The random part stops at 0x7F and leaves bit 7 clear. Blink is then added one time in 16.
    uint8_t random_attribute() {
        auto attribute = uint8_t(pick(0, 0x7F));
        if (pick(0, 15) == 0) attribute |= 0x80;
        return attribute;
    }

    std::mt19937 random_;
};

// The string is new for each call, so an empty result means that this frame sent nothing.
std::string present(Presenter& presenter, const Screen& screen) {
    std::string out;
    presenter.present(screen.data(), out);
    return out;
}

class PresenterModes : public ::testing::TestWithParam<ColorMode> {};

// One presenter and one terminal last through all the frames, so a wrong idea of what the terminal
// shows, or of where its cursor and colours stand, is carried on and turns up in a later frame.
TEST_P(PresenterModes, EveryFrameShowsTheScreenAndAnUnchangedOneSendsNothing) {
    const ColorMode mode = GetParam();
    Presenter presenter(mode);
    TerminalModel terminal(25, 80);
    ScreenChanger changer(7);
    Screen screen = blank_screen();
    changer.fill(screen);
    for (int frame = 0; frame < 400; ++frame) {
        const std::string out = present(presenter, screen);
        terminal.feed(out);
        ASSERT_THAT(terminal.errors(), ::testing::IsEmpty()) << "frame " << frame;
        // A frame that ended inside a sequence would have the first bytes of the next frame read
        // as the rest of it.
        ASSERT_FALSE(terminal.mid_sequence()) << "frame " << frame;
        // Synchronized output left on could keep the terminal from showing the finished frame.
        ASSERT_FALSE(terminal.in_sync()) << "frame " << frame;
        ASSERT_TRUE(shows_screen(terminal, screen.data(), presenter.viewport(), tolerance_of(mode)))
            << "frame " << frame;
        // A frame may be empty, when nothing was changed or the change cannot be seen. Then the
        // marks must be missing too.
        if (!out.empty()) {
            EXPECT_TRUE(out.starts_with("\x1b[?2026h") && out.ends_with("\x1b[?2026l"));
        }
        // This has to stand before the next change. Its bytes are not fed to the terminal, as
        // there should be none.
        EXPECT_EQ(present(presenter, screen), "") << "frame " << frame;
        changer.change(screen);
    }

    // Invalidated, it redraws everything onto a terminal showing anything else.
    presenter.invalidate();
    // The new terminal has none of the earlier frames, so a Cell, colour or cursor position that
    // the presenter still took for granted would show up as a difference.
    TerminalModel fresh(25, 80);
    fresh.feed(present(presenter, screen));
    EXPECT_THAT(fresh.errors(), ::testing::IsEmpty());
    EXPECT_TRUE(shows_screen(fresh, screen.data(), presenter.viewport(), tolerance_of(mode)));
}

TEST_P(PresenterModes, SameFramesGiveSameBytes) {
    // Each run makes its own presenter and changer and shares nothing with the other, so bytes
    // that depended on anything but the frames would differ.
    auto run = [](ColorMode mode) {
        Presenter presenter(mode);
        ScreenChanger changer(11);
        Screen screen = blank_screen();
        std::string all;
        for (int frame = 0; frame < 50; ++frame) {
            presenter.present(screen.data(), all);
            changer.change(screen);
        }
        return all;
    };
    EXPECT_EQ(run(GetParam()), run(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Modes, PresenterModes,
                         ::testing::Values(ColorMode::ansi16, ColorMode::palette256,
                                           ColorMode::truecolor),
                         [](const auto& param_info) {
                             // The last mode is named by the default branch. A mode added to the
                             // list without its own branch would also be called truecolor, and
                             // GoogleTest refuses duplicate names.
                             switch (param_info.param) {
                                 case ColorMode::ansi16:
                                     return "ansi16";
                                 case ColorMode::palette256:
                                     return "palette256";
                                 default:
                                     return "truecolor";
                             }
                         });

// The name goes into the test's name unchanged, so it may hold letters, digits and underscores but
// no spaces.
struct TerminalSize {
    const char* name;
    int rows;
    int columns;
};

class PresenterViewports : public ::testing::TestWithParam<TerminalSize> {};

TEST_P(PresenterViewports, ScreenSitsInItsViewportWithBlackAround) {
    const TerminalSize size = GetParam();
    const Viewport viewport = viewport_for_terminal(size.rows, size.columns);
    Presenter presenter(ColorMode::truecolor, viewport);
    TerminalModel terminal(size.rows, size.columns);
    ScreenChanger changer(3);
    Screen screen = blank_screen();
    changer.fill(screen);
    for (int frame = 0; frame < 150; ++frame) {
        terminal.feed(present(presenter, screen));
        ASSERT_THAT(terminal.errors(), ::testing::IsEmpty()) << "frame " << frame;
        // The tolerance is zero because truecolor can send each colour exactly, with no nearest
        // palette entry to settle for.
        ASSERT_TRUE(shows_screen(terminal, screen.data(), viewport, 0)) << "frame " << frame;
        changer.change(screen);
    }
}

// The sizes cover an exact fit, one row too few, even margins, margins that cannot be halved (28
// rows and 83 columns leave 3 of each over), and terminals too small in one or both directions.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PresenterViewports,
    ::testing::Values(TerminalSize{"exact", 25, 80}, TerminalSize{"rows24", 24, 80},
                      TerminalSize{"centred", 31, 100}, TerminalSize{"odd_margins", 28, 83},
                      TerminalSize{"narrow", 25, 60}, TerminalSize{"small", 10, 40}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Viewport, FitsTheScreenToTheTerminal) {
    const Viewport rows24 = viewport_for_terminal(24, 80);
    EXPECT_EQ(rows24.first_row, 1);  // row 0 is dropped, the credit line on row 24 stays
    EXPECT_EQ(rows24.rows, 24);
    EXPECT_EQ(rows24.origin_row, 0);

    const Viewport centred = viewport_for_terminal(31, 100);
    EXPECT_EQ(centred.first_row, 0);
    EXPECT_EQ(centred.rows, 25);
    // The spare room is split evenly: (31 - 25) / 2 = 3 rows above and (100 - 80) / 2 = 10 columns
    // to the left.
    EXPECT_EQ(centred.origin_row, 3);
    EXPECT_EQ(centred.origin_column, 10);
}

TEST(Presenter, ChangesThatShowNoDifferenceSendNothing) {
    struct Case {
        const char* name;
        uint8_t before[2];
        uint8_t after[2];
    };
    // Both sides of a row paint the same picture. 0xDC with 0x72 is a lower half in colour 2 on
    // colour 7; 0xDF with 0x27 is an upper half in colour 7 on colour 2. Either way the top is 7
    // and the bottom 2.
    const Case cases[] = {
        {"blank changes foreground", {0x20, 0x07}, {0x20, 0x0F}},
        {"blank changes code", {0x20, 0x17}, {0xFF, 0x17}},
        {"blank takes blink", {0x00, 0x27}, {0x20, 0xA7}},
        {"full block changes background", {0xDB, 0x02}, {0xDB, 0x72}},
        {"full block to blank", {0xDB, 0x02}, {0x20, 0x22}},
        {"lower half to upper half", {0xDC, 0x72}, {0xDF, 0x27}},
        {"right half to left half", {0xDE, 0x16}, {0xDD, 0x61}},
        {"half block of one colour", {0xDF, 0x44}, {0xDB, 0x04}},
    };
    for (const Case& c : cases) {
        Presenter presenter(ColorMode::ansi16);
        Screen screen = blank_screen();
        // Offset 1000 is row 6, column 20: 6 * 160 + 20 * 2. It must be even to be a character
        // byte.
        screen[1000] = c.before[0];
        screen[1001] = c.before[1];
        // The output is dropped, but the call is needed: it makes the presenter take the first
        // state as shown. Without it the next call would draw the whole screen.
        present(presenter, screen);
        screen[1000] = c.after[0];
        screen[1001] = c.after[1];
        EXPECT_EQ(present(presenter, screen), "") << c.name;
    }
}

TEST(Presenter, WritesThroughAShortGapInsteadOfMoving) {
    Presenter presenter(ColorMode::ansi16);
    Screen screen = blank_screen();
    present(presenter, screen);
    // Columns 10 and 12 change and the blank at 11 does not. One space costs a single byte, less
    // than any cursor sequence, and the attributes are all still 0x07, so no colour change comes
    // between the letters.
    screen[5 * 160 + 10 * 2] = 'X';
    screen[5 * 160 + 12 * 2] = 'Y';
    EXPECT_THAT(present(presenter, screen), ::testing::HasSubstr("X Y"));
}

TEST(Presenter, DrawsARunOfOneColourAsSpacesOnThatBackground) {
    Presenter presenter(ColorMode::ansi16);
    Screen screen = blank_screen();
    present(presenter, screen);
    for (int column = 0; column < screen_columns; ++column) {
        // A full block hides its background, so 0xDB in colour 2 looks the same as a space on
        // background 2. The space is one byte, the block character three in UTF-8.
        screen[3 * 160 + column * 2] = 0xDB;
        screen[3 * 160 + column * 2 + 1] = 0x02;
    }
    const std::string out = present(presenter, screen);
    // Eighty spaces in a row also prove that no move or colour sequence is sent inside the run.
    EXPECT_THAT(out, ::testing::HasSubstr(std::string(80, ' ')));
    EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("\u2588")));
}

// The closing screen's 23 rows below what the terminal showed before, as a
// program's output: the lines above stay where they are or scroll up, and
// the cursor is left at the start of the row below the closing screen. A
// terminal too small for it (the show may end while it is) shows what fits:
// the columns it has, the top rows scrolled off, the cursor on a row of its own.
TEST(Presenter, ClosingScreenGoesBelowWhatWasThereWithTheCursorBelowIt) {
    struct Size {
        int rows, columns;
    };
    for (const int lines_before : {0, 3, 40}) {
        for (const Size size : {Size{30, 90}, Size{25, 80}, Size{24, 80}, Size{20, 60},
                                Size{10, 100}, Size{24, 40}}) {
            SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                         " after " + std::to_string(lines_before) + " lines");
            Presenter presenter(ColorMode::palette256,
                                viewport_for_terminal(size.rows, size.columns));
            TerminalModel terminal(size.rows, size.columns);
            std::string before;
            for (int line = 0; line < lines_before; ++line) {
                // One digit is enough to tell neighbouring lines apart, and it keeps each line at
                // two characters, which fits the narrowest terminal here.
                before += "L" + std::to_string(line % 10) + "\r\n";
            }
            terminal.feed(before);
            const int start_row = terminal.cursor_row();
            // The 40 lines scroll these terminals before the closing screen is drawn: with 25 rows
            // the cursor ends on row 24 after 16 scrolls. Those must not be counted as the closing
            // screen's.
            const int scrolled_before = terminal.scrolled();
            ScreenChanger changer(5);
            Screen screen{};
            changer.fill(screen);
            std::string out;
            presenter.draw_final(screen.data(), 23, size.columns, out);
            terminal.feed(out);
            ASSERT_THAT(terminal.errors(), ::testing::IsEmpty());
            // With 25 rows and 3 lines before, the cursor would land on row 26, is held at row 24,
            // and the terminal has to scroll by 2.
            const int cursor_row = std::min(start_row + 23, size.rows - 1);
            const int scrolled = start_row + 23 - cursor_row;
            EXPECT_EQ(terminal.scrolled() - scrolled_before, scrolled);
            // The closing screen's rows that are still in view, above the cursor.
            for (int row = std::max(cursor_row - 23, 0); row < cursor_row; ++row) {
                // The closing screen ends just above the cursor, so its rows are counted back from
                // there. With 10 rows the cursor is on row 9 and the first row in view is 0 - (9 -
                // 23) = 14, which leaves rows 14 to 22.
                const int pc_row = row - (cursor_row - 23);
                for (int column = 0; column < std::min(80, size.columns); ++column) {
                    // The 256-colour palette comes close to the PC colours without hitting each
                    // one, hence a tolerance of 10.
                    ASSERT_TRUE(shows_cell(terminal, row, column, screen[pc_row * 160 + column * 2],
                                           screen[pc_row * 160 + column * 2 + 1], 10))
                        << "row " << row << " column " << column;
                }
            }
            // The lines before it that are still in view, untouched.
            for (int row = 0; row < cursor_row - 23; ++row) {
                const int line = row + terminal.scrolled();  // line k was written on row k
                EXPECT_EQ(terminal.at(row, 0).glyph, U'L') << "row " << row;
                EXPECT_EQ(terminal.at(row, 1).glyph, char32_t(U'0' + line % 10)) << "row " << row;
            }
            // Some terminals fill a row that scrolls in with the current background, so a colour
            // still set at the last line feed would leave a stripe here.
            for (int column = 0; column < size.columns; ++column) {
                EXPECT_EQ(terminal.at(cursor_row, column).glyph, U' ');
                EXPECT_EQ(terminal.at(cursor_row, column).background,
                          TerminalModel::default_background);
            }
            EXPECT_EQ(terminal.cursor_row(), cursor_row);
            EXPECT_EQ(terminal.cursor_column(), 0);
            // Whatever is printed after the show starts with this pen, so no colour of the closing
            // screen may remain in it.
            EXPECT_EQ(terminal.pen().foreground, TerminalModel::default_foreground);
            EXPECT_EQ(terminal.pen().background, TerminalModel::default_background);
            EXPECT_FALSE(terminal.in_sync());
        }
    }
}

// A caller's terminal on a board: code page 437 bytes, ANSI-BBS colours, only
// ANSI.SYS's moves, no synchronized output. With auto-wrap off and iCE colours
// on (as the door sets them) every frame shows the screen as such a terminal
// can (the control range as stand-ins or look-alikes, blink steady); the
// colours are right whether or not the terminal honours iCE colours, since no
// background is bright. Every code of the control range is on the screen.
TEST(CallersDialect, EveryFrameShowsTheScreenInCodePage437) {
    struct Case {
        const char* name;
        TerminalDialect dialect;
        ModelCharset terminal;
        CellView view;
        bool ice;
    };
    const Case cases[] = {
        {"CTerm, iCE colours", cterm_dialect, ModelCharset::cp437, CellView::cterm_caller, true},
        {"CTerm, blinking", cterm_dialect, ModelCharset::cp437, CellView::cterm_caller, false},
        {"PuTTY, iCE colours", bbs_dialect, ModelCharset::cp437_controls, CellView::ansi_caller,
         true},
        {"PuTTY, blinking", bbs_dialect, ModelCharset::cp437_controls, CellView::ansi_caller,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool ice = c.ice;
        Presenter presenter(c.dialect);
        TerminalModel terminal(25, 80, c.terminal);
        // The test sets these modes itself, in the door's place; they are not part of what the
        // presenter sends.
        terminal.feed(ice ? "\x1b[?7l\x1b[?33h" : "\x1b[?7l");
        ScreenChanger changer(13);
        Screen screen = blank_screen();
        changer.fill(screen);
        // Codes 0 to 31 go to row 3, columns 10 to 41, and 0x7F to column 50, clear of them.
        // Random filling alone would not be sure to hit each one.
        for (int code = 0; code < 0x20; ++code) {
            screen[3 * 160 + (10 + code) * 2] = uint8_t(code);
            // The attributes run through 0x0C, 0x0D and 0x0E, all bright on black, so neighbouring
            // codes differ in colour as well.
            screen[3 * 160 + (10 + code) * 2 + 1] = uint8_t(0x0C + code % 3);
        }
        screen[3 * 160 + 50 * 2] = 0x7F;
        for (int frame = 0; frame < 400; ++frame) {
            const std::string out = present(presenter, screen);
            terminal.feed(out);
            ASSERT_THAT(terminal.errors(), ::testing::IsEmpty()) << "frame " << frame;
            ASSERT_FALSE(terminal.mid_sequence()) << "frame " << frame;
            ASSERT_TRUE(shows_screen(terminal, screen.data(), presenter.viewport(), 0, c.view))
                << "frame " << frame;
            EXPECT_EQ(out.find("\x1b[?2026"), std::string::npos);
            EXPECT_EQ(present(presenter, screen), "") << "frame " << frame;
            changer.change(screen);
        }
    }
}

TEST(CallersDialect, BrightColoursAreBoldAndTakenBackBySgr0) {
    struct Case {
        const char* name;
        uint8_t first_attribute;
        uint8_t second_attribute;
        const char* second_sgr;  // what the second Cell's colours cost after the first
    };
    // PC colour numbers have red and blue swapped against ANSI: 0x0C is colour 4, sent as 31. From
    // 0x1A to 0x12 the bold must go, and the 0 that removes it also drops the colours, so 32 and
    // 44 are sent again although neither has changed.
    const Case cases[] = {
        {"dark to bright, same colour number", 0x02, 0x0A, "\x1b[1m"},
        {"bright to bright", 0x0A, 0x0C, "\x1b[31m"},
        {"bright to dark", 0x1A, 0x12, "\x1b[0;32;44m"},
        {"background only", 0x0E, 0x4E, "\x1b[41m"},
    };
    for (const Case& c : cases) {
        Presenter presenter(bbs_dialect);
        Screen screen = blank_screen();
        present(presenter, screen);
        // The two Cells are side by side, so nothing but the second one's colour sequence can
        // stand between A and B.
        screen[5 * 160 + 10 * 2] = 'A';
        screen[5 * 160 + 10 * 2 + 1] = c.first_attribute;
        screen[5 * 160 + 11 * 2] = 'B';
        screen[5 * 160 + 11 * 2 + 1] = c.second_attribute;
        const std::string out = present(presenter, screen);
        EXPECT_THAT(out, ::testing::HasSubstr(std::string("A") + c.second_sgr + "B")) << c.name;
        // Ruled out are the direct bright colours 90 to 97 and 100 to 107, the 22 that ends bold,
        // and the extended colours 38 and 48. A terminal that knows just the basic set would not
        // follow them.
        EXPECT_THAT(
            out,
            ::testing::Not(::testing::ContainsRegex("\x1b\\[[0-9;]*(9[0-7]|10[0-7]|22|38|48)[;m]")))
            << c.name;
    }
}

TEST(CallersDialect, ControlCodesAreDrawnByGlyphsThatAreNot) {
    struct Case {
        const char* name;
        uint8_t (*wire)(uint8_t);
        ModelCharset terminal;
        bool (*is_control)(int code);  // the codes that must not go out as themselves
    };
    const Case cases[] = {
        {"CTerm", cp437_wire_byte, ModelCharset::cp437,
         [](int code) {
             return code == 0x07 || code == 0x08 || code == 0x09 || code == 0x0A || code == 0x0C ||
                    code == 0x0D || code == 0x1B || code == 0x7F;
         }},
        {"PuTTY", cp437_printable_byte, ModelCharset::cp437_controls,
         [](int code) { return code < 0x20 || code == 0x7F; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalModel terminal(1, 80, c.terminal);
        for (int code = 0; code < 256; ++code) {
            const uint8_t wire = c.wire(uint8_t(code));
            if (c.is_control(code)) {
                EXPECT_NE(wire, code) << code;
                EXPECT_FALSE(c.is_control(wire)) << code;
            } else {
                EXPECT_EQ(wire, code) << code;
            }
            if (code != 0x00) {  // a blank: drawn as a space
                // The return puts the cursor at column 0, so a byte that draws one glyph leaves it
                // at exactly 1. A byte taken as a control would leave it elsewhere.
                terminal.feed("\r");
                terminal.feed(std::string(1, char(wire)));
                EXPECT_EQ(terminal.cursor_column(), 1) << code;
            }
        }
        EXPECT_THAT(terminal.errors(), ::testing::IsEmpty());
    }
    // The heart of the closing screen and the last bubble.
    EXPECT_EQ(cp437_printable_byte(0x03), '*');
    // CTerm does not act on 0x03, so the heart goes out as itself there, while the other table has
    // to fall back on an asterisk.
    EXPECT_EQ(cp437_wire_byte(0x03), 0x03);
}

}  // namespace
}  // namespace bbsad::test
