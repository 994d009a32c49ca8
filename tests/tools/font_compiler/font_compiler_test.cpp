// font-compiler refuses what is not a pixel font on the 16-dot grid, with one
// line naming the file, and writes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/scratch_dir.h"

namespace {

std::string run(const std::string& command) {
    const bbsad::CommandResult r = bbsad::run_command(command + " 2>&1");
    return std::to_string(r.status) + ":" + r.output;
}

TEST(FontCompiler, RefusesFilesThatAreNotAPixelFont) {
    const bbsad::ScratchDir dir;
    std::vector<char> font;
    {
        std::ifstream in(BBSAD_VGA_FONT, std::ios::binary);
        font.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(font.size(), 1000u);
    struct Case {
        const char* name;
        std::vector<char> bytes;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"empty", {}, "truncated"},
        {"text", std::vector<char>(4096, 'x'), "table"},
        {"cut short", std::vector<char>(font.begin(), font.begin() + 700), "truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path input = dir.file(std::string(c.name) + ".ttf");
        const std::filesystem::path output = dir.file(std::string(c.name) + ".cpp");
        std::ofstream(input, std::ios::binary)
            .write(c.bytes.data(), std::streamsize(c.bytes.size()));
        const std::string result = run(std::string(BBSAD_FONT_COMPILER) + " '" + input.string() +
                                       "' '" + output.string() + "'");
        EXPECT_EQ(result.substr(0, 2), "1:");
        EXPECT_NE(result.find(input.string()), std::string::npos) << result;
        EXPECT_NE(result.find(c.message), std::string::npos) << result;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

}  // namespace
