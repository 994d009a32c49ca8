// bbsad --screenshot as a command: the picture's size and aspect at each
// scale, the same bytes on every run, the closing screen by default, no file
// where it cannot write; and --window's one line where there is no display.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "support/command.h"
#include "support/one_line_exit.h"
#include "support/png_file.h"
#include "support/read_file.h"
#include "support/scratch_dir.h"

namespace bbsad {
namespace {

const std::string bbsad = std::string(BBSAD_BUILD_DIR) + "/bbsad";

struct Result {
    int exit_code = -1;
    std::string out;  // standard output and error together
};

Result run_shell(const std::string& command) {
    const CommandResult r = run_command(command + " 2>&1 </dev/null");
    return {r.status, r.output};
}

TEST(Screenshot, SizeAspectAndTheSameBytesOnEveryRun) {
    struct Case {
        const char* arguments;
        int width;
        int height;
        bool indexed;
        std::pair<uint32_t, uint32_t> pixels_per_unit;
    };
    for (const Case& c :
         {Case{"", 720, 400, true, {27, 20}}, Case{"--at 20", 720, 400, true, {27, 20}},
          Case{"--at 20 --scale 1", 533, 400, false, {1, 1}},
          Case{"--scale 2", 1067, 800, false, {1, 1}},
          Case{"--at 3.5 --scale 3", 1600, 1200, false, {1, 1}}}) {
        SCOPED_TRACE(c.arguments);
        const ScratchDir dir;
        const std::string a = dir.file("a.png");
        const std::string b = dir.file("b.png");
        ASSERT_EQ(run_shell(bbsad + " --screenshot " + a + " " + c.arguments).exit_code, 0);
        ASSERT_EQ(run_shell(bbsad + " --screenshot " + b + " " + c.arguments).exit_code, 0);
        EXPECT_EQ(read_file(a), read_file(b));
        const auto png = testing_png::read_png(a);
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
        EXPECT_EQ(png.indexed, c.indexed);
        EXPECT_EQ(png.pixels_per_unit, c.pixels_per_unit);
    }
}

// Line 13 of the cell at row 23, column 0: the cursor's, when it shows.
uint32_t cursor_dot(const testing_png::PngFile& png) {
    return png.pixels[size_t(23 * 16 + 13) * size_t(png.width) + 4];
}

TEST(Screenshot, ByDefaultTheClosingScreenWithItsCursor) {
    const ScratchDir dir;
    const std::string closing = dir.file("closing.png");
    const std::string after = dir.file("after.png");
    const std::string during = dir.file("during.png");
    ASSERT_EQ(run_shell(bbsad + " --screenshot " + closing).exit_code, 0);
    ASSERT_EQ(run_shell(bbsad + " --screenshot " + after + " --at 69").exit_code, 0);
    ASSERT_EQ(run_shell(bbsad + " --screenshot " + during + " --at 40").exit_code, 0);
    const auto end = testing_png::read_png(closing);
    const auto later = testing_png::read_png(after);
    const auto show = testing_png::read_png(during);
    ASSERT_EQ(end.width, 720);
    ASSERT_EQ(later.width, 720);
    ASSERT_EQ(show.width, 720);
    EXPECT_EQ(cursor_dot(end), 0xFFAAAAAAu);   // light grey, the blank cell's foreground
    EXPECT_NE(cursor_dot(show), 0xFFAAAAAAu);  // hidden during the show
    // Rows 0-22 as they stay after the show's end, and not the show's own screen.
    const size_t rows_0_to_22 = size_t(23 * 16) * 720;
    const auto same_top = [&](const testing_png::PngFile& a, const testing_png::PngFile& b) {
        return std::equal(a.pixels.begin(), a.pixels.begin() + std::ptrdiff_t(rows_0_to_22),
                          b.pixels.begin());
    };
    EXPECT_TRUE(same_top(end, later));
    EXPECT_FALSE(same_top(end, show));
}

TEST(Screenshot, AnUnwritablePathGetsOneLineExit1AndNoFile) {
    const ScratchDir dir;
    const std::string path = dir.file("no-such-folder/shot.png");
    const Result r = run_shell(bbsad + " --screenshot " + path);
    EXPECT_TRUE(exits_with_one_line(r.exit_code, r.out, 1, "bbsad: "));
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST(WindowCommand, WithoutADisplayOneLineAndExit2) {
    for (const char* environment : {"env -u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY",
                                    "env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=:64999"}) {
        SCOPED_TRACE(environment);
        const Result r =
            run_shell(std::string("timeout 20 ") + environment + " " + bbsad + " --window");
        EXPECT_TRUE(exits_with_one_line(r.exit_code, r.out, 2, "bbsad: "));
        if (std::string(environment).find(":64999") != std::string::npos) {
            EXPECT_NE(r.out.find("display :64999"), std::string::npos) << "names it: " << r.out;
        }
    }
}

}  // namespace
}  // namespace bbsad
