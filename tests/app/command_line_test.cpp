// bbsad as a command: its options, its one-line complaints, and the offline
// recording, which gives the same bytes on every run and leaves no file
// behind when it cannot be written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

namespace bbsad {
namespace {

const std::string bbsad = std::string(BBSAD_BUILD_DIR) + "/bbsad";

struct Result {
    int exit_code = -1;
    std::string out;  // stdout and stderr together
};

Result run_shell(const std::string& command) {
    Result r;
    FILE* p = popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) r.out.append(buffer.data(), n);
    const int status = pclose(p);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

Result run(const std::string& arguments) {
    return run_shell(bbsad + " " + arguments + " 2>&1 </dev/null");
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

TEST(CommandLine, BadCommandLinesGetOneLineAndExitCode2) {
    const char* cases[] = {
        "--bogus",
        "--seconds 3",
        "--record",
        "--record a.cast --opl-log b.txt",
        "--render-audio a.wav --rate fast",
        "--render-audio a.wav --rate 12",
        "--rate 48000",
        "--record a.cast --seconds -1",
        "--record a.cast --seconds zero",
        "stray",
        "--advert",
        "--new-advert dir --record a.cast",
        "--new-advert dir --check-advert dir",
        "--check-advert dir --advert dir",
        "--check-advert dir --no-sound",
        "--export-block a.bin --opl-log b.txt",
    };
    for (const char* arguments : cases) {
        SCOPED_TRACE(arguments);
        const Result r = run(arguments);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out.rfind("bbsad: ", 0), 0u) << r.out;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
    }
}

TEST(CommandLine, HelpAndVersion) {
    const Result help = run("--help");
    EXPECT_EQ(help.exit_code, 0);
    for (const char* option : {"--no-sound", "--record", "--render-audio", "--opl-log", "--seconds",
                               "--advert", "--new-advert", "--check-advert", "--export-block"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const Result version = run("--version");
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.rfind("bbsad ", 0), 0u);
}

TEST(CommandLine, ThePipedShowSuggestsRecording) {
    const Result r = run_shell(bbsad + " --no-sound 2>&1 </dev/null | cat");
    EXPECT_EQ(r.exit_code, 0) << "cat's status";
    EXPECT_NE(r.out.find("--record"), std::string::npos) << r.out;
    const Result direct = run("--no-sound >/dev/null");
    EXPECT_EQ(direct.exit_code, 2);
}

TEST(Record, TheSameBytesOnEveryRunEndingOnTheClosingScreen) {
    const std::string a = testing::TempDir() + "bbsad_a.cast";
    const std::string b = testing::TempDir() + "bbsad_b.cast";
    ASSERT_EQ(run("--record " + a).exit_code, 0);
    ASSERT_EQ(run("--record " + b).exit_code, 0);
    const std::string cast = read_file(a);
    EXPECT_EQ(cast, read_file(b));
    EXPECT_EQ(cast.rfind("{\"version\": 2, \"width\": 80, \"height\": 25}\n", 0), 0u);
    EXPECT_EQ(cast.find("timestamp"), std::string::npos);
    // The last event holds the closing screen's text and lands at the show's end.
    const size_t last = cast.rfind("\n[");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(cast.compare(last + 2, 4, "68.1"), 0) << cast.substr(last, 40);
    EXPECT_NE(cast.find("Byte Meadow", last), std::string::npos);
}

TEST(Record, SecondsCutsTheRecordingShort) {
    const std::string path = testing::TempDir() + "bbsad_short.cast";
    ASSERT_EQ(run("--record " + path + " --seconds 2").exit_code, 0);
    const std::string cast = read_file(path);
    const size_t last = cast.rfind("\n[");
    ASSERT_NE(last, std::string::npos);
    EXPECT_LE(std::stod(cast.substr(last + 2, 12)), 2.0);
}

TEST(Record, AnUnwritablePathGetsOneLineExit1AndNoFile) {
    const std::string path = testing::TempDir() + "no-such-folder/show.cast";
    const Result r = run("--record " + path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    EXPECT_FALSE(exists(path));
}

}  // namespace
}  // namespace bbsad
