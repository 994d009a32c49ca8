// What bbsad says when it cannot do what it was asked: every message in its
// exact words, as a user meets them, one line with the exit code each fault
// has. The table is the catalogue; a new message gets a row.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/bbsad_command.h"
#include "support/scratch_dir.h"

namespace bbsad {
namespace {

namespace fs = std::filesystem;

// A second program from the same build folder, which the build passes in as a macro. It writes
// files too and puts its own name before its messages.
const std::string opl2_render = std::string(BBSAD_BUILD_DIR) + "/opl2-render";

// A command run by the shell in a scratch folder; {dir} stands for it.
std::string in_dir(std::string command, const std::string& dir) {
    // Each turn searches from the beginning until no mark is left, so dir must not contain "{dir}"
    // itself or the loop would not end. The commands write the mark straight before a file name,
    // as in "{dir}one.bin", so dir has to end with a slash; callers pass dir.file("") for that.
    for (size_t at; (at = command.find("{dir}")) != std::string::npos;) {
        command.replace(at, 5, dir);
    }
    return command;
}

// One row of a table. The command includes the program's name, since some rows run opl2-render or
// wrap bbsad in bash; name serves only to label a failure.
struct Message {
    const char* name;
    std::string command;  // run by the shell, in the scratch folder
    int exit_code;
    std::string said;  // the whole of standard error
};

// A full disk is said the same way by every writer, in the system's words:
// our own streams, libsndfile (the WAV header at open, FLAC and WAV data)
// and libpng, onto a named file or standard output.
TEST(Messages, AFullDiskIsOneMessageForEveryOutput) {
    // On Linux, /dev/full can be opened like any file but fails every write with "no space left",
    // so a full disk is met without filling one.
    const std::string full = "bbsad: cannot write '/dev/full': No space left on device\n";
    const std::string full_stdout =
        "bbsad: cannot write to standard output: No space left on device\n";
    // /dev/full has no ending to tell the audio format by, so the rows that render to it by name
    // state the format. Rows for standard output give '-' as the name and let the shell redirect
    // it to the device, and the message then names the stream and not the path.
    const Message cases[] = {
        {"record", bbsad + " --record /dev/full", 1, full},
        {"opl-log", bbsad + " --opl-log /dev/full", 1, full},
        {"wav", bbsad + " --render-audio /dev/full --audio-format wav", 1, full},
        {"flac", bbsad + " --render-audio /dev/full --audio-format flac", 1, full},
        {"wav at the native rate",
         bbsad + " --render-audio /dev/full --audio-format wav --rate native", 1, full},
        {"screenshot (libpng)", bbsad + " --screenshot /dev/full", 1, full},
        {"screenshot scaled (libpng)", bbsad + " --screenshot /dev/full --scale 2", 1, full},
        {"export-block", bbsad + " --export-block /dev/full", 1, full},
        {"opl2-render", opl2_render + " {dir}script.txt /dev/full", 1,
         "opl2-render: cannot write '/dev/full': No space left on device\n"},
        {"record to stdout", bbsad + " --record - >/dev/full", 1, full_stdout},
        {"flac to stdout", bbsad + " --render-audio - >/dev/full", 1, full_stdout},
        {"wav to stdout", bbsad + " --render-audio - --audio-format wav >/dev/full", 1,
         full_stdout},
        {"screenshot to stdout", bbsad + " --screenshot - >/dev/full", 1, full_stdout},
    };
    const ScratchDir dir;
    // A register write and 20000 samples, so that opl2-render has audio to write. The temporary
    // stream is closed by the end of the statement, before any command reads the script.
    std::ofstream(dir.file("script.txt")) << "w B0 31\ns 20000\n";
    for (const Message& m : cases) {
        SCOPED_TRACE(m.name);
        // Standard error goes to a file of its own, apart from standard output, which several rows
        // send to the full device. Every case overwrites that file, so it holds the words of the
        // latest command alone.
        const CommandResult r =
            run_command(in_dir(m.command, dir.file("")) + " 2>" + dir.file("err") + " </dev/null");
        EXPECT_EQ(r.status, m.exit_code);
        // The whole of standard error must match, so an extra warning from a library fails as
        // surely as a wrong word.
        EXPECT_EQ(read_file(dir.file("err")), m.said);
    }
}

// Everything else that can be wrong on the command line or with a file.
TEST(Messages, EachFaultInItsOwnWords) {
    const ScratchDir dir;
    const std::string d = dir.file("");
    std::ofstream(dir.file("one.bin")) << 'x';
    // The built-in sources, one line of them spoilt.
    ASSERT_EQ(run("--new-advert " + dir.file("faulty")).exit_code, 0);
    std::ofstream(dir.file("faulty/credit.txt")) << "no bar\n";
    // The folder must be made before the file in it, as a stream does not create folders. One file
    // is enough to make it count as not empty.
    fs::create_directory(dir.file("full"));
    std::ofstream(dir.file("full/x")) << 'x';

    // Two rows give 1, the kernel file and the WAV into a pipe: there the output cannot be written
    // to the place named. The others give 2. The pipe row runs in bash with pipefail, because
    // otherwise the status would be cat's 0 and hide the 1 from bbsad. Faults in an advert take
    // two lines: the first names the place, the second sums up what came of it.
    const Message cases[] = {
        {"--help with a value", bbsad + " --help=x", 2,
         "bbsad: --help: takes no value (see bbsad --help)\n"},
        {"--version with a value", bbsad + " --version=1", 2,
         "bbsad: --version: takes no value (see bbsad --help)\n"},
        {"a flag with a value", bbsad + " --no-sound=yes", 2,
         "bbsad: --no-sound: takes no value (see bbsad --help)\n"},
        {"an unknown option", bbsad + " --bogus", 2,
         "bbsad: unknown option '--bogus' (see bbsad --help)\n"},
        {"the first of two unknown options", bbsad + " --bogus --other", 2,
         "bbsad: unknown option '--bogus' (see bbsad --help)\n"},
        {"an unknown short option", bbsad + " -x", 2,
         "bbsad: unknown option '-x' (see bbsad --help)\n"},
        {"a word that is no option", bbsad + " stray", 2,
         "bbsad: unexpected argument 'stray': bbsad takes only options (see bbsad --help)\n"},
        {"a name of only spaces", bbsad + " --record '  '", 2,
         "bbsad: --record: needs a name, not one of only spaces (see bbsad --help)\n"},
        {"a board name of only spaces", bbsad + " --new-advert {dir}n --board-name ' '", 2,
         "bbsad: --board-name: needs a name, not an empty one (see bbsad --help)\n"},
        {"a board name too long for the logo",
         bbsad + " --new-advert {dir}long --board-name 'THE VERY LONG BOARD NAME'", 2,
         "bbsad: 'THE VERY LONG BOARD NAME' is too long for the logo even in its smaller "
         "letters (133 pixels of 74): 13 of its 24 characters fit ('THE VERY LONG')\n"},
        {"a board name with a character the letters lack",
         bbsad + " --new-advert {dir}amp --board-name 'CATS & DOGS'", 2,
         "bbsad: the logo's letters have no '&': a board's name is drawn from A-Z, 0-9, space "
         "and - . ! '\n"},
        {"a board name without a new advert", bbsad + " --board-name X", 2,
         "bbsad: --board-name requires --new-advert (see bbsad --help)\n"},
        {"a block of one byte", bbsad + " --check-advert {dir}one.bin", 2,
         "{dir}one.bin: the block is 1 byte; an asset block is 21088 bytes\n"
         "bbsad: {dir}one.bin: 1 fault\n"},
        {"exporting faulty sources", bbsad + " --advert {dir}faulty --export-block {dir}b.bin", 2,
         "{dir}faulty/credit.txt:1: expected a text line beginning with '|'\n"
         "bbsad: {dir}faulty: the advert's sources have faults; nothing was written\n"},
        {"playing faulty sources", bbsad + " --advert {dir}faulty --no-sound", 2,
         "{dir}faulty/credit.txt:1: expected a text line beginning with '|'\n"
         "bbsad: {dir}faulty: the advert's sources have faults; nothing was played\n"},
        {"a kernel file", bbsad + " --record /proc/version", 1,
         "bbsad: cannot write '/proc/version': it is one of the kernel's files (/proc, /sys), "
         "not a file to write output to\n"},
        {"a device without a format", bbsad + " --render-audio /dev/null", 2,
         "bbsad: cannot tell the audio format of '/dev/null': use a .wav or .flac name, or "
         "--audio-format wav|flac\n"},
        {"a format that is neither", bbsad + " --render-audio /dev/null --audio-format ogg", 2,
         "bbsad: --audio-format: is wav or flac, not 'ogg' (see bbsad --help)\n"},
        {"a format against the name", bbsad + " --render-audio {dir}a.wav --audio-format flac", 2,
         "bbsad: --audio-format: flac for '{dir}a.wav', a name that says wav (see bbsad --help)\n"},
        {"a WAV into a pipe",
         "bash -c 'set -o pipefail; " + bbsad +
             " --render-audio - --audio-format wav | cat >/dev/null'",
         1,
         "bbsad: cannot write to standard output: a WAV file cannot be streamed to a pipe or "
         "terminal; use FLAC (a .flac name, or --audio-format flac)\n"},
        {"a new advert in a folder that is not there", bbsad + " --new-advert {dir}missing/x/y", 2,
         "bbsad: cannot make the folder '{dir}missing/x/y': '{dir}missing/x' is not a folder "
         "that exists\n"},
        {"a new advert in a folder that is full", bbsad + " --new-advert {dir}full", 2,
         "bbsad: {dir}full: exists and is not empty; name a new folder\n"},
        {"a run shorter than a millisecond", bbsad + " --render-audio {dir}a.wav --seconds 1e-9", 2,
         "bbsad: --seconds: wants a number of seconds of 0.001 or more and at most 3600 (one "
         "hour), not '1e-9' (see bbsad --help)\n"},
    };
    for (const Message& m : cases) {
        SCOPED_TRACE(m.name);
        const CommandResult r =
            run_command(in_dir(m.command, d) + " 2>" + dir.file("err") + " </dev/null");
        EXPECT_EQ(r.status, m.exit_code);
        // The scratch folder's name is not known when the table is written, so {dir} is filled in
        // on both sides, in the command and in the expected words.
        EXPECT_EQ(read_file(dir.file("err")), in_dir(m.said, d));
    }
    // These checks follow the loop, since the rows above are what could have made the files.
    // Testing the topmost missing folder covers the ones below it as well.
    EXPECT_FALSE(fs::exists(dir.file("missing"))) << "no part of a missing tree is made";
    EXPECT_FALSE(fs::exists(dir.file("long"))) << "a name that cannot be drawn makes no folder";
    EXPECT_FALSE(fs::exists(dir.file("amp")));
    // The row that exports faulty sources names this file and must stop before creating it.
    EXPECT_FALSE(fs::exists(dir.file("b.bin")));
}

// What the messages point to works: a device or '-' named with its format,
// the shortest run holds audio, --help lists -h and documents '-'.
TEST(Messages, WhatTheyPointToWorks) {
    const ScratchDir dir;
    for (const char* format : {"wav", "flac"}) {
        SCOPED_TRACE(format);
        // /dev/null has no ending to tell the format by, so this run depends on --audio-format.
        // The same path without it is one of the refusals in the table above.
        EXPECT_EQ(
            run(std::string("--render-audio /dev/null --seconds 0.5 --audio-format ") + format)
                .exit_code,
            0);
        const std::string path = dir.file(std::string("out.") + format);
        // '-' redirected to a file is a WAV as well as a FLAC.
        ASSERT_EQ(run_shell(bbsad + " --render-audio - --seconds 0.5 --audio-format " + format +
                            " >" + path + " 2>/dev/null")
                      .exit_code,
                  0);
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        // With no file handle to ask, sf_strerror(nullptr) gives the reason the last open failed.
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        // The format field also holds the sample encoding; the mask keeps just the container type,
        // so the check does not depend on the bit depth.
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK,
                  std::string(format) == "wav" ? SF_FORMAT_WAV : SF_FORMAT_FLAC);
        sf_close(file);
    }
    // The shortest run at the lowest rate still holds samples.
    const std::string shortest = dir.file("shortest.wav");
    ASSERT_EQ(run("--render-audio " + shortest + " --seconds 0.001 --rate 8000").exit_code, 0);
    SF_INFO info{};
    SNDFILE* file = sf_open(shortest.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    // 0.001 seconds at 8000 samples a second is 8 frames, the least a permitted run can come to.
    EXPECT_GE(info.frames, 8);
    sf_close(file);

    const Result help = run("--help");
    EXPECT_NE(help.out.find("-h, --help"), std::string::npos);
    EXPECT_NE(help.out.find("--audio-format"), std::string::npos);
    EXPECT_NE(help.out.find("'-' writes it to stdout"), std::string::npos) << "--screenshot -";
    // The short form must print the very same text, so the checks on the help text hold for both.
    EXPECT_EQ(run("-h").out, help.out);
}

}  // namespace
}  // namespace bbsad
