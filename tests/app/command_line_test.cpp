// bbsad as a command: its options, its one-line complaints, and the offline
// recording, which gives the same bytes on every run and leaves no file
// behind when it cannot be written.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

#include "support/bbsad_command.h"
#include "support/one_line_exit.h"
#include "support/scratch_dir.h"

namespace bbsad {
namespace {

// Runs the command through the support helpers and judges it by exit code, captured text and the
// files it leaves. Bad options must end in one line and code 2, while an output that cannot be
// written gives code 1. Tests that let the command write files keep them in their own ScratchDir,
// and exists tells whether a path can be opened for reading, so a refused run can be shown to
// leave nothing. script_samples turns a register log into a length in samples, which ties
// --seconds, and later the rendered WAV, to the same clock.
bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

TEST(CommandLine, BadCommandLinesGetOneLineAndExitCode2) {
    // The table mixes unknown options, bad or empty values, options that lack the one they belong
    // to, and options that exclude each other. The text goes through a shell, so '' reaches bbsad
    // as an empty argument rather than as no argument.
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
        "--at 3",
        "--scale 2",
        "--screenshot a.png --scale 0",
        "--screenshot a.png --scale 9",
        "--screenshot a.png --scale 2.5",
        "--render-audio a.wav --rate +48000",
        "--screenshot a.png --at -1",
        "--screenshot a.png --window",
        "--screenshot a.png --record b.cast",
        "--window --render-audio a.wav",
        "stray",
        "--advert",
        "--new-advert dir --record a.cast",
        "--new-advert dir --check-advert dir",
        "--check-advert dir --advert dir",
        "--check-advert dir --no-sound",
        "--export-block a.bin --opl-log b.txt",
        "--door --record a.cast",
        "--door --window",
        "--door --check-advert dir",
        "--record ''",
        "--render-audio ''",
        "--opl-log ''",
        "--screenshot ''",
        "--advert ''",
        "--new-advert ''",
        "--check-advert ''",
        "--export-block ''",
        "--screenshot a.jpg",
        "--screenshot a.png.txt",
        "--export-page ''",
        "--export-page a.png",
        "--export-page a.html --export-block b.bin",
        "--export-page a.html --window",
        "--export-page a.html --check-advert dir",
        "--export-page a.html --no-sound",
    };
    for (const char* arguments : cases) {
        // All cases share the same check, so the trace is what names the failing arguments.
        SCOPED_TRACE(arguments);
        const Result r = run(arguments);
        EXPECT_TRUE(exits_with_one_line(r.exit_code, r.out, 2, "bbsad: "));
    }
}

TEST(CommandLine, AMissingOrRepeatedValueIsSaidInPlainWords) {
    // Here the whole text is compared, not just its prefix. In the last case both values are valid
    // by themselves, so the repeat is the only thing to complain about.
    const std::pair<const char*, const char*> cases[] = {
        {"--record", "bbsad: --record needs a value: FILE.cast (see bbsad --help)\n"},
        {"--screenshot a.png --at", "bbsad: --at needs a value: SECONDS (see bbsad --help)\n"},
        {"--record a.cast --seconds 1 --seconds 2",
         "bbsad: --seconds is given more than once (see bbsad --help)\n"},
    };
    for (const auto& [arguments, said] : cases) {
        const Result r = run(arguments);
        EXPECT_EQ(r.exit_code, 2) << arguments;
        EXPECT_EQ(r.out, said) << arguments;
    }
}

TEST(CommandLine, HelpAndVersion) {
    const Result help = run("--help");
    EXPECT_EQ(help.exit_code, 0);
    // Each topic may stand anywhere in the text, so the help can be reordered or reworded around
    // them, but losing one fails and names it.
    for (const char* topic : {"--no-sound",
                              "--door",
                              "--record",
                              "--render-audio",
                              "--opl-log",
                              "--seconds",
                              "--window",
                              "--screenshot",
                              "--at",
                              "--export-screen",
                              "--export-show",
                              "--scale",
                              "--advert",
                              "--new-advert",
                              "--check-advert",
                              "--export-block",
                              "--export-page",
                              "--rate",
                              "8000",
                              "384000",
                              "native",
                              "Esc",
                              "q, Q",
                              "BBSAD_COLOR",
                              "BBSAD_STATS",
                              "BBSAD_AUDIO_STATS",
                              "Exit status",
                              "130",
                              "143",
                              "129"}) {
        EXPECT_NE(help.out.find(topic), std::string::npos) << topic;
    }
    // Written for a person: within 80 columns, none of the parser's own notes.
    std::istringstream lines(help.out);
    // The limit counts bytes, so a character of several bytes uses up more than one of the 80.
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
        // The search minds case: "needs" inside a sentence passes, while "Needs:" does not.
        for (const char* note : {"Excludes:", "Needs:", "POSITIVE", "REQUIRED", "TEXT"}) {
            EXPECT_EQ(line.find(note), std::string::npos) << line;
        }
    }
    const Result version = run("--version");
    EXPECT_EQ(version.exit_code, 0);
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with "bbsad ".
    EXPECT_EQ(version.out.rfind("bbsad ", 0), 0u);
    std::istringstream version_lines(version.out);
    for (std::string line; std::getline(version_lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(CommandLine, ThePipedShowSuggestsRecording) {
    // Standard error is joined to the pipe so that cat passes the message on. The shell reports
    // the last command of a pipeline, so the 0 below says nothing about bbsad, whose own status is
    // taken from the direct run at the end.
    const Result r = run_shell(bbsad + " --no-sound 2>&1 </dev/null | cat");
    EXPECT_EQ(r.exit_code, 0) << "cat's status";
    EXPECT_NE(r.out.find("--record"), std::string::npos) << r.out;
    // The first newline must also be the last character, which allows exactly one line. With empty
    // output both sides would come out as npos and agree, so it is the search for --record above
    // that rules out silence.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
    // 81 is 80 columns and the newline.
    EXPECT_LE(r.out.size(), 81u) << "within 80 columns: " << r.out;
    const Result direct = run("--no-sound >/dev/null");
    EXPECT_EQ(direct.exit_code, 2);
}

TEST(Record, TheSameBytesOnEveryRunEndingOnTheClosingScreen) {
    const ScratchDir dir;
    const std::string a = dir.file("bbsad_a.cast");
    const std::string b = dir.file("bbsad_b.cast");
    ASSERT_EQ(run("--record " + a).exit_code, 0);
    ASSERT_EQ(run("--record " + b).exit_code, 0);
    const std::string cast = read_file(a);
    // Both recordings are compared whole, so anything taken from the clock or the environment that
    // differs between runs shows up here.
    EXPECT_EQ(cast, read_file(b));
    EXPECT_EQ(cast.rfind("{\"version\": 2, \"width\": 80, \"height\": 25}\n", 0), 0u);
    // Two runs within the same second could carry equal timestamps and still match, so the field's
    // absence is checked separately.
    EXPECT_EQ(cast.find("timestamp"), std::string::npos);
    // The last event holds the closing screen's text and lands at the show's end.
    const size_t last = cast.rfind("\n[");
    // The checks below count from this position. Were it npos, last + 2 would wrap round to 1 and
    // the time would be read out of the header.
    ASSERT_NE(last, std::string::npos);
    // Adding 2 skips the newline and the bracket and lands on the first digit of the event's time.
    // Four characters are compared, so 68.1 and 68.15 both pass, and 68.2 does not.
    EXPECT_EQ(cast.compare(last + 2, 4, "68.1"), 0) << cast.substr(last, 40);
    // The search starts at the last event, so the same words in an earlier screen do not count.
    EXPECT_NE(cast.find("Byte Meadow", last), std::string::npos);
}

TEST(Record, SecondsCutsTheRecordingShort) {
    const ScratchDir dir;
    const std::string path = dir.file("bbsad_short.cast");
    ASSERT_EQ(run("--record " + path + " --seconds 2").exit_code, 0);
    const std::string cast = read_file(path);
    const size_t last = cast.rfind("\n[");
    ASSERT_NE(last, std::string::npos);
    // stod reads the number at the front and stops at the comma after it, so the twelve characters
    // may run on into the event. An event at exactly 2 seconds is still allowed.
    EXPECT_LE(std::stod(cast.substr(last + 2, 12)), 2.0);
}

TEST(Record, AnUnwritablePathGetsOneLineExit1AndNoFile) {
    const ScratchDir dir;
    // The parent folder does not exist, so the file cannot be opened, and bbsad is not to make the
    // folder itself. The options are well formed, which is why the code is 1 and not 2.
    const std::string path = dir.file("no-such-folder/show.cast");
    const Result r = run("--record " + path);
    EXPECT_TRUE(exits_with_one_line(r.exit_code, r.out, 1, "bbsad: "));
    EXPECT_FALSE(exists(path));
}

// The samples a register script renders: the sum of its "s N" lines.
double script_samples(const std::string& script) {
    std::istringstream lines(script);
    double total = 0;
    for (std::string line; std::getline(lines, line);) {
        // Only lines that begin with "s " count; register writes are passed over. The script "w B0
        // 31" followed by "s 20000" gives 20000, and an empty script gives 0.
        if (line.rfind("s ", 0) == 0) total += std::stod(line.substr(2));
    }
    return total;
}

TEST(Limits, SecondsIsALengthAbove0AndAtMostAnHour) {
    const ScratchDir dir;
    struct Case {
        const char* value;
        bool accepted;
    };
    // The refused values cover both sides of the range and the forms a number parser may let
    // through: nan, infinities, 1e400, which overflows a double, hexadecimal, a trailing unit and
    // an empty value. Both ends of the range, 0.001 and 3600, are accepted.
    const Case cases[] = {
        {"0", false},
        {"-1", false},
        {"abc", false},
        {"nan", false},
        {"inf", false},
        {"-inf", false},
        {"1e9", false},
        {"1e400", false},
        {"3600.01", false},
        {"2s", false},
        {"", false},
        {"0x10", false},
        {"0.001", true},
        {"2.5", true},
        {"3600", true},
        // Below a millisecond a run could hold no sample at all.
        {"1e-9", false},
        {"0.0009", false},
    };
    const std::string path = dir.file("bbsad_limits.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("--seconds '") + c.value + "'");
        // An accepted case leaves its log behind, and 1e-9 comes after 3600 in the table. Without
        // the removal, the check that a refused run wrote nothing would find the earlier file.
        std::remove(path.c_str());
        const Result r = run("--opl-log " + path + " --seconds '" + c.value + "'");
        if (c.accepted) {
            // The log lasts that long at the chip's rate, nothing wrapped; it
            // runs on past the time only to finish a burst of register writes
            // already under way (at most the 2 ms of the chip's reset at start-up).
            EXPECT_EQ(r.exit_code, 0) << r.out;
            // About 49,715.9 samples a second. For 2.5 seconds that makes 124,289.8, so the log
            // may hold from 124,288.8 up to 124,389.2 samples, the upper end including the 2 ms
            // allowance.
            const double rate = 3'579'545.0 / 72.0;
            const double samples = script_samples(read_file(path));
            // The one sample of slack below allows for a length that is not a whole number of
            // samples.
            EXPECT_GE(samples, std::stod(c.value) * rate - 1);
            EXPECT_LE(samples, (std::stod(c.value) + 0.002) * rate);
        } else {
            EXPECT_TRUE(exits_with_one_line(r.exit_code, r.out, 2,
                                            "bbsad: ", std::string("'") + c.value + "'"));
            EXPECT_NE(r.out.find("at most 3600"), std::string::npos) << r.out;
            EXPECT_LT(r.out.size(), 160u) << "no long numbers: " << r.out;
            EXPECT_FALSE(exists(path));
        }
    }
}

TEST(Limits, AtIsAMomentFrom0ToAnHour) {
    const ScratchDir dir;
    struct Case {
        const char* value;
        bool accepted;
    };
    // Unlike --seconds, a moment may be 0, the start of the show. Negative values are refused,
    // 3600 is still accepted and 3600.01 is not.
    const Case cases[] = {
        {"-1", false},   {"abc", false},     {"nan", false}, {"inf", false}, {"1e300", false},
        {"-0.5", false}, {"3600.01", false}, {"0", true},    {"0.5", true},  {"3600", true},
    };
    const std::string path = dir.file("bbsad_at.png");
    const std::string start = dir.file("bbsad_at_start.png");
    // The picture of the start is taken once, before the loop, and kept under its own name as the
    // reference for the last check.
    ASSERT_EQ(run("--screenshot " + start + " --at 0").exit_code, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("--at '") + c.value + "'");
        std::remove(path.c_str());
        const Result r = run("--screenshot " + path + " --at '" + c.value + "'");
        if (c.accepted) {
            EXPECT_EQ(r.exit_code, 0) << r.out;
            EXPECT_TRUE(exists(path));
        } else {
            EXPECT_TRUE(exits_with_one_line(r.exit_code, r.out, 2,
                                            "bbsad: ", std::string("'") + c.value + "'"));
            EXPECT_LT(r.out.size(), 160u) << "no long numbers: " << r.out;
            EXPECT_FALSE(exists(path));
        }
    }
    // An hour in is the closing screen, not a moment that wrapped to the start.
    ASSERT_EQ(run("--screenshot " + path + " --at 3600").exit_code, 0);
    // The files are compared by their bytes. A moment that wrapped round to 0 would give the start
    // picture again and fail here.
    EXPECT_NE(read_file(path), read_file(start));
}

TEST(OfflineOutputs, TheRenderedAudioEndsWhereTheRegisterLogEnds) {
    const ScratchDir dir;
    const std::string log = dir.file("bbsad_whole.txt");
    const std::string wav = dir.file("bbsad_whole.wav");
    ASSERT_EQ(run("--opl-log " + log).exit_code, 0);
    // At the native rate one audio frame stands for one sample of the register log. At another
    // rate the two counts would differ by the ratio of the rates and could not be compared
    // directly.
    ASSERT_EQ(run("--render-audio " + wav + " --rate native").exit_code, 0);
    // libsndfile wants the format field zeroed before it opens a file for reading, hence the
    // braces.
    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    // The frame count was filled in when the file was opened, so it can be used after closing.
    sf_close(file);
    // The ending's own register writes come after the last frame: both run to the exit.
    EXPECT_EQ(double(info.frames), script_samples(read_file(log)));
    // That is 3,380,688 frames, or 68 seconds. It keeps two outputs that are equally short, or
    // both empty, from passing as a match.
    EXPECT_GT(info.frames, 68 * 49'716);
}

}  // namespace
}  // namespace bbsad
