// --export-show as a command: the ANSImation played into the test terminal
// speaking code page 437 (an ANSI-BBS caller's, which takes the whole control
// range as controls) passes through every page's bubble and ends on the
// closing screen; the file is the door's stream, paced at 33,600 bit/s unless
// --door-baud says otherwise, with its SAUCE record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "art_readers.h"
#include "assets/asset_block.h"
#include "cp437/cp437.h"
#include "host/offline.h"
#include "host/recorders/screenshot.h"
#include "support/command.h"
#include "support/one_line_exit.h"
#include "support/read_file.h"
#include "support/scratch_dir.h"
#include "support/screen_check.h"
#include "support/terminal_model.h"

namespace bbsad::test {
namespace {

// bbsad with these arguments: its exit status, and its output and errors together.
CommandResult run(const std::string& arguments) {
    return run_command(std::string(BBSAD_BUILD_DIR) + "/bbsad " + arguments + " 2>&1 </dev/null");
}

// Line `line` (0-2) of text page `page` as a caller's terminal draws it,
// without the spaces around it.
std::u32string page_line(int page, int line) {
    const uint8_t* text =
        built_asset_block() + text_pages_offset + page * text_page_size + 24 * line;
    std::u32string drawn;
    for (int i = 0; i < 24; ++i) drawn += cp437_to_unicode(cp437_printable_byte(text[i]));
    const size_t first = drawn.find_first_not_of(U' ');
    if (first == std::u32string::npos) return {};
    return drawn.substr(first, drawn.find_last_not_of(U' ') - first + 1);
}

using Rows = std::vector<std::u32string>;

// The rows of the caller's screen.
Rows rows_of(const TerminalModel& terminal) {
    Rows rows(size_t(terminal.rows()));
    for (int row = 0; row < terminal.rows(); ++row) {
        for (int column = 0; column < terminal.columns(); ++column) {
            rows[size_t(row)] += terminal.at(row, column).glyph;
        }
    }
    return rows;
}

// The rows of text memory as that screen draws them.
Rows rows_of(const uint8_t* memory) {
    Rows rows(25);
    for (int cell = 0; cell < 2000; ++cell) {
        rows[size_t(cell / 80)] += cp437_to_unicode(cp437_printable_byte(memory[2 * cell]));
    }
    return rows;
}

// True when every line of the page stands on the screen at once.
bool shows_page(const Rows& rows, int page) {
    for (int line = 0; line < 3; ++line) {
        const std::u32string text = page_line(page, line);
        if (text.empty()) continue;
        bool found = false;
        for (const std::u32string& row : rows) found = found || row.find(text) != row.npos;
        if (!found) return false;
    }
    return true;
}

// Notes, for each page, when it first stands whole on a screen.
struct PageTimes {
    std::vector<int> pages;  // in the order they came up
    std::vector<double> at;  // seconds

    void look(const Rows& rows, double now) {
        for (int page = 1; page < text_page_count; ++page) {
            if (std::find(pages.begin(), pages.end(), page) == pages.end() &&
                shows_page(rows, page)) {
                pages.push_back(page);
                at.push_back(now);
            }
        }
    }
};

// The show itself on the virtual clock: when each page stands in text memory.
class ShowPages final : public OfflineRun::Observer {
public:
    void on_retrace_begin(const TextDisplay& display) override {
        if (std::memcmp(last_.data(), display.memory(), last_.size()) == 0) return;
        std::memcpy(last_.data(), display.memory(), last_.size());
        times.look(rows_of(display.memory()), double(display.clock().now_ns()) / 1e9);
    }
    PageTimes times;

private:
    std::array<uint8_t, screen_size> last_{};
};

// Plays the stream into a caller's terminal a modem frame's worth (48 bytes,
// 1/70 s at 33,600 bit/s, 3,360 bytes a second) at a time, noting when, at
// that speed, each page stands whole on its screen.
struct Played {
    PageTimes pages;
    TerminalModel terminal{25, 80, ModelCharset::cp437_controls};
};

Played play(const std::string& stream) {
    Played played;
    constexpr size_t piece = 48;
    for (size_t at = 0; at < stream.size(); at += piece) {
        const std::string_view bytes = std::string_view(stream).substr(at, piece);
        played.terminal.feed(bytes);
        // Pieces of nothing but the line's idle time change nothing.
        if (bytes.find_first_not_of("\x1b[?25l") == std::string_view::npos) continue;
        played.pages.look(rows_of(played.terminal), double(at + piece) / 3'360);
    }
    return played;
}

TEST(ExportShow, TheAnsimationPassesThroughEveryBubbleAndEndsOnTheClosingScreen) {
    const ScratchDir dir;
    const std::string path = dir.file("show.ans");
    const CommandResult r = run("--export-show " + path);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
    const std::string file = read_file(path);
    const Sauce sauce = read_sauce(file);
    ASSERT_TRUE(sauce.found);
    EXPECT_TRUE(sauce.eof_before);
    EXPECT_EQ(sauce.file_size, sauce.data.size());
    EXPECT_EQ(sauce.data_type, 1);
    EXPECT_EQ(sauce.file_type, 2) << "an ANSImation";
    EXPECT_EQ(sauce.type_info, (std::array<uint16_t, 4>{80, 25, 0, 0}));
    EXPECT_EQ(sauce.flags, 0x05);
    EXPECT_EQ(sauce.font, "IBM VGA");
    EXPECT_EQ(sauce.title, "Byte Meadow BBS" + std::string(20, ' '));

    // A viewer must meet no byte it takes as a control but ESC's sequences,
    // CR and LF, and no EOF before the record.
    for (size_t i = 0; i < sauce.data.size(); ++i) {
        const uint8_t b = uint8_t(sauce.data[i]);
        if (b < 0x20 || b == 0x7F) {
            ASSERT_TRUE(b == 0x1B || b == '\r' || b == '\n') << "byte " << int(b) << " at " << i;
        }
    }

    const Played played = play(sauce.data);
    EXPECT_THAT(played.terminal.errors(), ::testing::IsEmpty());
    EXPECT_FALSE(played.terminal.mid_sequence());
    std::vector<int> every_page;
    for (int page = 1; page < text_page_count; ++page) every_page.push_back(page);
    EXPECT_EQ(played.pages.pages, every_page) << "each bubble, in the show's order";
    const Rows end = rows_of(played.terminal);
    for (int page = 1; page < text_page_count; ++page) {
        EXPECT_FALSE(shows_page(end, page)) << "page " << page << " at the end";
    }

    // Played at the line's speed, each page comes up when it did in the show
    // (give or take the line's latency), and the file lasts as the show does.
    ShowPages show;
    {
        OfflineRun run;
        run.add_observer(&show);
        run.run();
    }
    ASSERT_EQ(show.times.pages, every_page);
    for (size_t i = 0; i < played.pages.at.size(); ++i) {
        EXPECT_NEAR(played.pages.at[i], show.times.at[i], 0.1) << "page " << i + 1;
    }
    const double show_seconds = double(screenshot_frame(std::nullopt).frame) / 70.086;
    EXPECT_NEAR(double(sauce.data.size()) / 3'360, show_seconds, 1.0);

    const ShownFrame closing = screenshot_frame(std::nullopt);
    EXPECT_TRUE(
        shows_screen(played.terminal, closing.text.data(), Viewport{}, 0, CellView::ansi_caller));
    EXPECT_EQ(played.terminal.cursor_row(), closing.cursor.row) << "the cursor below it";
}

TEST(ExportShow, TheDoorBaudSetsTheLineAndEachRunGivesTheSameBytes) {
    const ScratchDir dir;
    const std::string standard = dir.file("33600.ans");
    ASSERT_EQ(run("--export-show " + standard).status, 0);
    const std::string again = dir.file("again.ans");
    ASSERT_EQ(run("--export-show " + again + " --door-baud 33600").status, 0);
    EXPECT_TRUE(read_file(standard) == read_file(again)) << "33,600 is the default, every run";
    const std::string piped = dir.file("piped.ans");
    ASSERT_EQ(run_command(std::string(BBSAD_BUILD_DIR) + "/bbsad --export-show - | cat > " + piped)
                  .status,
              0);
    EXPECT_TRUE(read_file(standard) == read_file(piped)) << "'-' is standard output";

    const ShownFrame closing = screenshot_frame(std::nullopt);
    size_t faster = 0;  // the size at the baud before
    for (const int baud : {115'200, 33'600, 2'400}) {
        SCOPED_TRACE(baud);
        const std::string path = dir.file(std::to_string(baud) + ".ans");
        ASSERT_EQ(run("--export-show " + path + " --door-baud " + std::to_string(baud)).status, 0);
        const Sauce sauce = read_sauce(read_file(path));
        // A slower line carries fewer bytes in the show's time; the same closing screen.
        if (faster > 0) {
            EXPECT_LT(sauce.data.size(), faster);
        }
        faster = sauce.data.size();
        TerminalModel terminal(25, 80, ModelCharset::cp437_controls);
        terminal.feed(sauce.data);
        EXPECT_THAT(terminal.errors(), ::testing::IsEmpty());
        EXPECT_TRUE(
            shows_screen(terminal, closing.text.data(), Viewport{}, 0, CellView::ansi_caller));
    }
}

TEST(ExportShow, BadInputGetsOneLineExit2AndWritesNothing) {
    const ScratchDir dir;
    struct Case {
        std::string arguments;
        std::string path;
        const char* said;
    };
    const Case cases[] = {
        {"--export-show " + dir.file("x.xb"), dir.file("x.xb"), "x.xb"},
        {"--export-show " + dir.file("show"), dir.file("show"), "FILE.ans"},
        {"--export-show " + dir.file("a.ans") + " --door-baud 299", dir.file("a.ans"), "'299'"},
        {"--export-show " + dir.file("b.ans") + " --door-baud fast", dir.file("b.ans"), "'fast'"},
        {"--export-show " + dir.file("c.ans") + " --at 3", dir.file("c.ans"), "--at"},
        {"--export-show " + dir.file("d.ans") + " --export-screen " + dir.file("e.ans"),
         dir.file("d.ans"), "--export-screen"},
        {"--record " + dir.file("f.cast") + " --door-baud 2400", dir.file("f.cast"), "--door-baud"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandResult r = run(c.arguments);
        EXPECT_TRUE(exits_with_one_line(r.status, r.output, 2, "bbsad: ", c.said));
        EXPECT_FALSE(std::filesystem::exists(c.path));
    }
    // A folder that cannot be written: one line, exit 1.
    const CommandResult unwritable = run("--export-show /proc/no/such.ans");
    EXPECT_TRUE(exits_with_one_line(unwritable.status, unwritable.output, 1, "bbsad: "));
}

}  // namespace
}  // namespace bbsad::test
