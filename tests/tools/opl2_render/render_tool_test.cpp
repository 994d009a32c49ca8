// opl2-render as a command: its output for a small script, and its exit
// status and message for bad usage, a malformed script and an unwritable output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/version.h"
#include "platform/opl2/register_script.h"
#include "support/one_line_exit.h"
#include "support/read_file.h"
#include "support/scratch_dir.h"

namespace bbsad {
namespace {

namespace fs = std::filesystem;

const fs::path tool = fs::path(BBSAD_BUILD_DIR) / "opl2-render";

class RenderTool : public testing::Test {
protected:
    const ScratchDir scratch_{"opl2-render"};
    const fs::path dir_ = scratch_.path();

    fs::path write_script(const std::string& text) {
        fs::path path = dir_ / "script.txt";
        std::ofstream(path) << text;
        return path;
    }

    // Runs the tool; returns its exit status and leaves its stderr in errors_.
    int run(const std::string& arguments) {
        std::string command = tool.string() + " " + arguments + " 2>" + (dir_ / "stderr").string();
        int status = std::system(command.c_str());
        errors_ = read_file(dir_ / "stderr");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string errors_;
};

// The samples of a raw little-endian file.
const std::string small_script =
    "w 20 01\nw 23 21\nw 40 3F\nw 63 F0\nw 83 0F\nw C0 01\nw A0 57\nw B0 31\ns 300\n"
    "# a second note\nw B0 11\ns 40\nw A0 81\nw B0 32\ns 5000\n";

TEST_F(RenderTool, WritesRawLittleEndianSamples) {
    fs::path out = dir_ / "out.raw";
    ASSERT_EQ(run(write_script(small_script).string() + " " + out.string()), 0) << errors_;
    std::vector<int16_t> expected = render_register_script(*parse_register_script(small_script));
    ASSERT_EQ(expected.size(), 5340u);
    EXPECT_EQ(read_raw_samples(out), expected);
}

// A script that cannot be read twice (a pipe, a FIFO) is held and played all the same.
TEST_F(RenderTool, AScriptFromAFifoRendersAsFromAFile) {
    fs::path fifo = dir_ / "script.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::path script = write_script(small_script);
    fs::path out = dir_ / "out.raw";
    // The writer in the background, the tool reading the FIFO in the foreground.
    const std::string command = "cat '" + script.string() + "' > '" + fifo.string() + "' & '" +
                                tool.string() + "' '" + fifo.string() + "' '" + out.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_raw_samples(out), render_register_script(*parse_register_script(small_script)));
}

TEST_F(RenderTool, MalformedScriptExitsTwoNamingTheLine) {
    fs::path out = dir_ / "out.raw";
    const int status = run(write_script("w 01 00\ns 10\nw 1FF 00\n").string() + " " + out.string());
    EXPECT_TRUE(exits_with_one_line(status, errors_, 2, "opl2-render: ", "line 3"));
    EXPECT_NE(errors_.find("above FFh"), std::string::npos) << errors_;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(RenderTool, BadUsageExitsTwo) {
    EXPECT_EQ(run(""), 2);
    EXPECT_NE(errors_.find("usage"), std::string::npos) << errors_;
}

TEST_F(RenderTool, VersionNamesTheProgramAndTheProjectVersion) {
    const std::string command = tool.string() + " --version > " + (dir_ / "version").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir_ / "version");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, std::string("opl2-render ") + version_number);
}

TEST_F(RenderTool, UnwritableOutputExitsOneAndLeavesNothing) {
    fs::path script = write_script("s 10\n");
    fs::path out = dir_ / "no-such-folder" / "out.raw";
    EXPECT_EQ(run(script.string() + " " + out.string()), 1);
    EXPECT_NE(errors_.find("cannot write"), std::string::npos) << errors_;
    EXPECT_FALSE(fs::exists(dir_ / "no-such-folder"));
}

TEST_F(RenderTool, UsageTellsTheFormatAndTheBound) {
    const std::string usage = tool.string() + " --help > " + (dir_ / "usage").string();
    ASSERT_EQ(std::system(usage.c_str()), 0);
    const std::string text = read_file(dir_ / "usage");
    for (const char* topic :
         {"signed 16-bit little-endian", "mono", "49,716 Hz", "178,977,600", "Exit status"}) {
        EXPECT_NE(text.find(topic), std::string::npos) << topic;
    }
}

TEST_F(RenderTool, AScriptRenderingMoreThanAnHourIsRefusedBeforeWriting) {
    // One hour is 178,977,600 samples; each script here asks for more, in one
    // line or in several that are each within it.
    for (const char* script_text :
         {"s 178977601\n", "s 178977600\ns 1\n", "s 4294967295\n", "s 100000000\ns 100000000\n"}) {
        SCOPED_TRACE(script_text);
        fs::path script = write_script(script_text);
        fs::path out = dir_ / "out.raw";
        EXPECT_EQ(run(script.string() + " " + out.string()), 2);
        EXPECT_NE(errors_.find("178,977,600"), std::string::npos) << errors_;
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2)
            << "the script and stderr only";
    }
}

TEST_F(RenderTool, UnreadableScriptExitsOne) {
    for (const fs::path& script : {dir_ / "absent.txt", dir_}) {
        EXPECT_EQ(run(script.string() + " " + (dir_ / "out.raw").string()), 1) << script;
        EXPECT_NE(errors_.find("cannot read"), std::string::npos) << errors_;
        EXPECT_FALSE(fs::exists(dir_ / "out.raw"));
    }
}

}  // namespace
}  // namespace bbsad
