// font-compiler refuses what is not a pixel font on the 16-dot grid, with one
// line naming the file, and writes nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Feeds the font compiler three broken inputs, each in a process of its own, and checks how it
// turns them down. The helper folds a command's exit code and its merged stdout and stderr into
// one string, "CODE:output", so that the test reads the code from the front and searches the rest
// for the file's path and the expected message.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buffer[512];
    while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    return std::to_string(WEXITSTATUS(status)) + ":" + output;
}

TEST(FontCompiler, RefusesFilesThatAreNotAPixelFont) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("font_compiler_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<char> font;
    {
        std::ifstream in(BBSAD_VGA_FONT, std::ios::binary);
        font.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Stops here if the real font could not be read: the "cut short" case below takes its first
    // 700 bytes.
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
        const auto input = dir / (std::string(c.name) + ".ttf");
        const auto output = dir / (std::string(c.name) + ".cpp");
        // The unnamed stream is destroyed at the end of this statement, so the file is closed
        // before the compiler starts.
        std::ofstream(input, std::ios::binary)
            .write(c.bytes.data(), std::streamsize(c.bytes.size()));
        // The quotes keep "cut short.ttf" one argument.
        const std::string result = run(std::string(BBSAD_FONT_COMPILER) + " '" + input.string() +
                                       "' '" + output.string() + "'");
        // Exactly code 1: a shell that cannot find the program gives "127:", whose first two
        // characters are "12".
        EXPECT_EQ(result.substr(0, 2), "1:");
        EXPECT_NE(result.find(input.string()), std::string::npos) << result;
        EXPECT_NE(result.find(c.message), std::string::npos) << result;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
