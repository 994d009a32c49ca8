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

// The font with one big-endian 16-bit field of one table changed.
std::vector<char> patched(std::vector<char> font, const char* tag, size_t field, uint16_t value) {
    const auto u16 = [&](size_t at) {
        return size_t(uint8_t(font[at])) << 8 | uint8_t(font[at + 1]);
    };
    for (size_t table = 0; table < u16(4); ++table) {
        const size_t record = 12 + 16 * table;
        if (std::string(&font[record], 4) != tag) continue;
        const size_t at = (u16(record + 8) << 16 | u16(record + 10)) + field;
        font[at] = char(value >> 8);
        font[at + 1] = char(value & 0xFF);
        return font;
    }
    ADD_FAILURE() << "the font has no '" << tag << "' table";
    return font;
}

// The cell's top, as hhea and OS/2 (whose typographic metrics the font says to use) give it.
std::vector<char> ascender(const std::vector<char>& font, uint16_t value) {
    return patched(patched(font, "hhea", 4, value), "OS/2", 68, value);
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
    // The em is 1600 units, 100 to a dot, and the cell's top 1200.
    const std::vector<Case> cases = {
        {"empty", {}, "the file is empty"},
        {"text", std::vector<char>(4096, 'x'),
         "not a font FreeType can read (unknown file format)"},
        {"cut short", std::vector<char>(font.begin(), font.begin() + 700), "table missing"},
        {"em of odd dots", patched(font, "head", 18, 1608),
         "the em (1608 units) is not 16 whole dots"},
        {"half-pixel dots", patched(font, "head", 18, 3200), "is off the dot grid"},
        {"ascender off the grid", ascender(font, 1250), "the ascender is not on the dot grid"},
        {"cell too low", ascender(font, 1000), "leaves the cell"},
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
