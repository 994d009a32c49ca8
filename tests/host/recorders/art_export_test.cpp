// --export-screen as a command: each format read back gives the text memory
// of its moment, at a table of moments; the SAUCE record names the advert's
// board and the date of its sources; bad input writes nothing; and the real
// viewer, ansilove, draws each file in the colours of --screenshot.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "art_readers.h"
#include "assets/advert_sources.h"
#include "host/recorders/screenshot.h"
#include "platform/vga/palette.h"
#include "support/bbsad_command.h"
#include "support/one_line_exit.h"
#include "support/png_file.h"
#include "support/scratch_dir.h"

namespace bbsad::test {
namespace {

namespace fs = std::filesystem;

// The moments of the table: the opening screen, figures walking, bubbles up
// (pages 1, 6 and 15), the closing screen being drawn, and the default.
const std::optional<double> moments[] = {0.0, 3.0, 9.5, 16.0, 33.0, 62.5, 66.0, std::nullopt};

std::string at_option(const std::optional<double>& at) {
    return at ? " --at " + std::to_string(*at) : "";
}

std::string name_of(const std::optional<double>& at) {
    return at ? std::to_string(int(*at * 10)) : "closing";
}

// Text memory of the frame on the display at the moment, the one --screenshot draws.
TextMemory memory_at(const std::optional<double>& at) {
    return screenshot_frame(at).text;
}

// The text memory a file holds, read as its format says.
std::optional<TextMemory> read_back(const std::string& file, const std::string& extension,
                                    std::string& why) {
    const Sauce sauce = read_sauce(file);
    if (!sauce.found || !sauce.eof_before) {
        why = "no SAUCE record after an EOF byte";
        return std::nullopt;
    }
    TextMemory m{};
    if (extension == "ans") {
        const AnsiScreen screen = read_ansi_screen(sauce.data);
        if (!screen.errors.empty()) {
            why = screen.errors.front();
            return std::nullopt;
        }
        m = screen.memory;
    } else if (extension == "bin") {
        if (sauce.data.size() != m.size()) {
            why = "a BIN of " + std::to_string(sauce.data.size()) + " bytes";
            return std::nullopt;
        }
        std::memcpy(m.data(), sauce.data.data(), m.size());
    } else {
        const XBin x = read_xbin(sauce.data);
        if (!x.error.empty() || x.cells.size() != m.size()) {
            why = x.error;
            return std::nullopt;
        }
        std::memcpy(m.data(), x.cells.data(), m.size());
    }
    return m;
}

TEST(ExportScreen, EachFormatReadBackIsTextMemoryAtEachMoment) {
    const ScratchDir dir;
    for (const auto& at : moments) {
        const TextMemory expected = memory_at(at);
        for (const std::string extension : {"ans", "bin", "xb"}) {
            SCOPED_TRACE(name_of(at) + "." + extension);
            const std::string path = dir.file(name_of(at) + "." + extension);
            const Result r = run("--export-screen " + path + at_option(at));
            ASSERT_EQ(r.exit_code, 0) << r.out;
            EXPECT_EQ(r.out, "");
            std::string why;
            const std::optional<TextMemory> got = read_back(read_file(path), extension, why);
            ASSERT_TRUE(got) << why;
            for (size_t cell = 0; cell < expected.size(); cell += 2) {
                ASSERT_EQ((*got)[cell], expected[cell]) << "glyph of Cell " << cell / 2;
                ASSERT_EQ((*got)[cell + 1], expected[cell + 1]) << "attribute of Cell " << cell / 2;
            }
        }
    }
}

TEST(ExportScreen, TheSameBytesEveryRunAndTheBuiltInAdvertsCredits) {
    const ScratchDir dir;
    for (const std::string extension : {"ans", "bin", "xb"}) {
        const std::string a = dir.file("a." + extension), b = dir.file("b." + extension);
        ASSERT_EQ(run("--export-screen " + a + " --at 20").exit_code, 0);
        ASSERT_EQ(run("--export-screen " + b + " --at 20").exit_code, 0);
        EXPECT_EQ(read_file(a), read_file(b)) << extension;
        const Sauce s = read_sauce(read_file(a));
        EXPECT_EQ(s.title, "Byte Meadow BBS" + std::string(20, ' '));
        EXPECT_EQ(s.author, "Byte Meadow BBS     ");
        EXPECT_EQ(s.date, std::string(built_advert_date()));
    }
    ASSERT_EQ(built_advert_date().size(), 8u);
    EXPECT_GE(std::string(built_advert_date()), "19800101");
}

// Sets a file's modification time to noon (UTC) of a day given as seconds since 1970.
void set_changed(const fs::path& path, time_t seconds) {
    const utimbuf times{seconds, seconds};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

TEST(ExportScreen, AnAdvertsBoardAndTheDateOfItsSources) {
    const ScratchDir dir;
    const fs::path advert = dir.file("owl");
    ASSERT_EQ(run("--new-advert " + advert.string()).exit_code, 0);
    {
        std::string credit = read_file(advert / "credit.txt");
        const size_t at = credit.find("|Byte Meadow BBS");
        ASSERT_NE(at, std::string::npos);
        credit.replace(at, 16, "|Night Owl BBS");
        std::ofstream(advert / "credit.txt", std::ios::binary | std::ios::trunc) << credit;
    }
    // Every source changed on 1994-03-12 but one, changed on 1995-07-01: the latest counts.
    for (const auto& entry : fs::directory_iterator(advert)) set_changed(entry.path(), 763473600);
    set_changed(advert / "pages.txt", 804600000);
    const std::string from_folder = dir.file("owl.xb");
    const Result r = run("--advert " + advert.string() + " --export-screen " + from_folder);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const Sauce s = read_sauce(read_file(from_folder));
    EXPECT_EQ(s.title, "Night Owl BBS" + std::string(22, ' '));
    EXPECT_EQ(s.author, "Night Owl BBS" + std::string(7, ' '));
    EXPECT_EQ(s.date, "19950701");

    // A compiled block: the date it was made.
    const fs::path block = dir.file("owl.bin");
    ASSERT_EQ(run("--advert " + advert.string() + " --export-block " + block.string()).exit_code,
              0);
    set_changed(block, 946728000);  // 2000-01-01
    const std::string from_block = dir.file("owl_block.ans");
    ASSERT_EQ(run("--advert " + block.string() + " --export-screen " + from_block).exit_code, 0);
    const Sauce b = read_sauce(read_file(from_block));
    EXPECT_EQ(b.title, s.title);
    EXPECT_EQ(b.date, "20000101");

    // A board named as the advert is made names the files too (the name
    // takes the built-in one's place before "BBS").
    const fs::path named = dir.file("lunar");
    const Result made = run("--new-advert " + named.string() + " --board-name 'Lunar Base'");
    ASSERT_EQ(made.exit_code, 0) << made.out;
    const std::string lunar = dir.file("lunar.ans");
    ASSERT_EQ(run("--advert " + named.string() + " --export-screen " + lunar).exit_code, 0);
    EXPECT_EQ(read_sauce(read_file(lunar)).title, "Lunar Base BBS" + std::string(21, ' '));
}

TEST(ExportScreen, BadInputGetsOneLineExit2AndWritesNothing) {
    const ScratchDir dir;
    struct Case {
        std::string arguments;
        std::string path;
        const char* said;
    };
    const Case cases[] = {
        {"--export-screen " + dir.file("x.png"), dir.file("x.png"), "x.png"},
        {"--export-screen " + dir.file("x"), dir.file("x"), "FILE.ans"},
        {"--export-screen " + dir.file("x.xbin"), dir.file("x.xbin"), "x.xbin"},
        {"--export-screen " + dir.file("a.ans") + " --at -1", dir.file("a.ans"), "'-1'"},
        {"--export-screen " + dir.file("b.ans") + " --at 3600.5", dir.file("b.ans"), "'3600.5'"},
        {"--export-screen " + dir.file("c.ans") + " --at soon", dir.file("c.ans"), "'soon'"},
        {"--export-screen ''", "", "empty"},
        {"--export-screen " + dir.file("d.ans") + " --screenshot " + dir.file("d.png"),
         dir.file("d.ans"), "--screenshot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result r = run(c.arguments);
        EXPECT_TRUE(exits_with_one_line(r.exit_code, r.out, 2, "bbsad: ", c.said));
        if (!c.path.empty()) {
            EXPECT_FALSE(fs::exists(c.path));
        }
    }
    // A damaged advert: its faults said, exit 2, no file.
    const std::string damaged = dir.file("damaged.bin");
    std::ofstream(damaged, std::ios::binary) << "not a block";
    const std::string refused = dir.file("refused.xb");
    const Result faulty = run("--advert " + damaged + " --export-screen " + refused);
    EXPECT_EQ(faulty.exit_code, 2);
    EXPECT_TRUE(faulty.out.ends_with("nothing was written\n")) << faulty.out;
    EXPECT_FALSE(fs::exists(refused));
    // A folder that cannot be written: one line, exit 1.
    const Result unwritable = run("--export-screen /proc/no/such.ans");
    EXPECT_TRUE(exits_with_one_line(unwritable.exit_code, unwritable.out, 1, "bbsad: "));
}

// The VGA colour nearest a pixel.
int nearest_vga(uint32_t argb) {
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < 16; ++i) {
        const Rgb c = vga_palette[size_t(i)];
        const long dr = long((argb >> 16) & 0xFF) - c.r, dg = long((argb >> 8) & 0xFF) - c.g,
                   db = long(argb & 0xFF) - c.b;
        const long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) best = i, best_distance = distance;
    }
    return best;
}

// The colours in each of a picture's 80x25 Cells: which are lit and in what.
std::vector<std::set<int>> cell_colors(const testing_png::PngFile& png) {
    std::vector<std::set<int>> cells(2000);
    const int cell_width = png.width / 80, cell_height = png.height / 25;
    for (int y = 0; y < 25 * cell_height; ++y) {
        for (int x = 0; x < 80 * cell_width; ++x) {
            cells[size_t(y / cell_height * 80 + x / cell_width)].insert(
                nearest_vga(png.pixels[size_t(y * png.width + x)]));
        }
    }
    return cells;
}

TEST(ExportScreen, AnsiloveDrawsEachFileInTheColoursOfTheScreenshot) {
    if (std::system("command -v ansilove >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ansilove is not installed (./test installs it)";
    }
    const ScratchDir dir;
    for (const std::optional<double> at :
         {std::optional<double>(16.0), std::optional<double>(33.0), std::optional<double>()}) {
        const std::string shot = dir.file(name_of(at) + ".png");
        ASSERT_EQ(run("--screenshot " + shot + at_option(at)).exit_code, 0);
        const testing_png::PngFile window = testing_png::read_png(shot);
        ASSERT_EQ(window.width, 720);
        const std::vector<std::set<int>> expected = cell_colors(window);
        // The closing screen's screenshot shows the cursor, which no art file holds.
        std::optional<size_t> cursor;
        if (!at) {
            const ShownFrame shown = screenshot_frame(at);
            cursor = size_t(shown.cursor.row * 80 + shown.cursor.column);
        }
        for (const std::string extension : {"ans", "bin", "xb"}) {
            SCOPED_TRACE(name_of(at) + "." + extension);
            const std::string file = dir.file(name_of(at) + "." + extension);
            ASSERT_EQ(run("--export-screen " + file + at_option(at)).exit_code, 0);
            // ansilove takes neither the width of a BIN nor the letter spacing from SAUCE.
            const std::string picture = file + ".png";
            const std::string columns = extension == "bin" ? " -c 80" : "";
            ASSERT_EQ(
                run_shell("ansilove -q -b 9" + columns + " -o " + picture + " " + file).exit_code,
                0);
            const testing_png::PngFile drawn = testing_png::read_png(picture);
            // 9-dot Cells, or 8-dot ones for an XBin, whose font is 8 dots wide.
            ASSERT_EQ(drawn.width, extension == "xb" ? 640 : 720);
            ASSERT_EQ(drawn.height, 400);
            const std::vector<std::set<int>> got = cell_colors(drawn);
            int differing = 0;
            for (size_t cell = 0; cell < got.size(); ++cell) {
                if (cell == cursor) continue;
                if (got[cell] != expected[cell] && ++differing <= 5) {
                    ADD_FAILURE() << "Cell " << cell % 80 << "," << cell / 80 << " differs";
                }
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

}  // namespace
}  // namespace bbsad::test
