// A board's own advert: made from the template with --new-advert, edited,
// checked, played offline and in a terminal; faulty sources and damaged
// blocks refused before anything is shown or written.
#include "app/advert.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "assets/asset_block.h"
#include "host/offline.h"
#include "support/bbsad_command.h"
#include "support/one_line_exit.h"
#include "support/scratch_dir.h"
#include "support/tmux_pane.h"

namespace bbsad {
namespace {

namespace fs = std::filesystem;

const std::string built_block = std::string(BBSAD_BUILD_DIR) + "/assets/asset_block.bin";

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Replaces the first `find` in `file` and returns the line number it was on.
int edit(const fs::path& file, const std::string& find, const std::string& replace) {
    std::string text = read_file(file);
    const size_t at = text.find(find);
    if (at == std::string::npos) return -1;
    text.replace(at, find.size(), replace);
    write_file(file, text);
    return 1 + int(std::count(text.begin(), text.begin() + long(at), '\n'));
}

class Advert : public testing::Test {
protected:
    const ScratchDir scratch_{"advert"};
    const fs::path dir_ = scratch_.path();

    // A new advert from the template, with the sysop's three edits: the
    // board's name in the closing screen, a page of dialogue, the tempo.
    fs::path make_own_advert() {
        const fs::path advert = dir_ / "rusty";
        const Result made = run("--new-advert " + advert.string());
        EXPECT_EQ(made.exit_code, 0) << made.out;
        EXPECT_GT(edit(advert / "closing.txt", "Byte Meadow BBS {0B}", "Rusty Modem BBS {0B}"), 0);
        EXPECT_GT(edit(advert / "pages.txt", "|   BYTE MEADOW BBS?", "|   RUSTY MODEM BBS?"), 0);
        EXPECT_GT(edit(advert / "song.txt", "  00  D-2 08 B09", "  00  D-2 08 B07"), 0);
        return advert;
    }
};

TEST_F(Advert, TheTemplateIsTheBuiltInAdvert) {
    const fs::path advert = dir_ / "new";
    const Result made = run("--new-advert " + advert.string());
    ASSERT_EQ(made.exit_code, 0) << made.out;
    for (const char* name : {"README.md", "song.txt", "figure.txt", "credit.txt", "closing.txt",
                             "pages.txt", "bubble_a.txt", "bubble_b.txt"}) {
        EXPECT_EQ(read_file(advert / name),
                  read_file(fs::path(BBSAD_SOURCE_DIR) / "src/assets" / name))
            << name;
    }
    // Compiled in the program, it is the block the build made, and plays the same bytes.
    const fs::path exported = dir_ / "new.bin";
    const Result export_run =
        run("--advert " + advert.string() + " --export-block " + exported.string());
    ASSERT_EQ(export_run.exit_code, 0) << export_run.out;
    EXPECT_EQ(read_file(exported), read_file(built_block));
    const Result built_export = run("--export-block " + (dir_ / "built.bin").string());
    ASSERT_EQ(built_export.exit_code, 0) << built_export.out;
    EXPECT_EQ(read_file(dir_ / "built.bin"), read_file(built_block));
    ASSERT_EQ(run("--opl-log " + (dir_ / "a.opl").string()).exit_code, 0);
    ASSERT_EQ(
        run("--advert " + exported.string() + " --opl-log " + (dir_ / "b.opl").string()).exit_code,
        0);
    EXPECT_EQ(read_file(dir_ / "a.opl"), read_file(dir_ / "b.opl"));
}

TEST_F(Advert, UnwritableTargetsGetOneLineAndExit1) {
    for (const std::string& arguments : {"--export-block " + (dir_ / "no/such/folder.bin").string(),
                                         std::string("--new-advert /proc/bbsad-advert")}) {
        SCOPED_TRACE(arguments);
        const Result r = run(arguments);
        EXPECT_TRUE(exits_with_one_line(r.exit_code, r.out, 1, "bbsad: "));
    }
}

TEST_F(Advert, NewAdvertRefusesAFolderInUse) {
    fs::create_directories(dir_ / "used");
    write_file(dir_ / "used" / "notes.txt", "mine\n");
    write_file(dir_ / "file", "x");
    for (const fs::path& target : {dir_ / "used", dir_ / "file"}) {
        const Result r = run("--new-advert " + target.string());
        EXPECT_EQ(r.exit_code, 2) << target;
        EXPECT_EQ(r.out.rfind("bbsad: " + target.string() + ": exists and is not", 0), 0u) << r.out;
    }
    EXPECT_EQ(read_file(dir_ / "used" / "notes.txt"), "mine\n");
    EXPECT_FALSE(fs::exists(dir_ / "used" / "pages.txt"));
    fs::create_directories(dir_ / "empty");
    EXPECT_EQ(run("--new-advert " + (dir_ / "empty").string()).exit_code, 0);
    EXPECT_TRUE(fs::exists(dir_ / "empty" / "pages.txt"));
}

// --board-name: the sources carry the name (logo, last row, credit line),
// stay the built-in ones otherwise, and make a good advert whose recording
// shows the name and whose closing screen is not the built-in one.
TEST_F(Advert, ANewAdvertWithTheBoardsName) {
    const fs::path advert = dir_ / "pixel";
    const Result made = run("--new-advert " + advert.string() + " --board-name 'PIXEL PASTURE'");
    ASSERT_EQ(made.exit_code, 0) << made.out;
    for (const char* name :
         {"README.md", "song.txt", "figure.txt", "pages.txt", "bubble_a.txt", "bubble_b.txt"}) {
        EXPECT_EQ(read_file(advert / name),
                  read_file(fs::path(BBSAD_SOURCE_DIR) / "src/assets" / name))
            << name;
    }
    EXPECT_NE(read_file(advert / "closing.txt").find("PIXEL PASTURE BBS {0B}"), std::string::npos);
    EXPECT_NE(read_file(advert / "credit.txt").find("|PIXEL PASTURE BBS"), std::string::npos);
    const Result check = run("--check-advert " + advert.string());
    EXPECT_EQ(check.exit_code, 0) << check.out;

    const fs::path cast = dir_ / "pixel.cast";
    ASSERT_EQ(run("--advert " + advert.string() + " --record " + cast.string()).exit_code, 0);
    EXPECT_NE(read_file(cast).find("PIXEL PASTURE BBS"), std::string::npos);
    const fs::path mine = dir_ / "mine.png", built = dir_ / "built.png";
    ASSERT_EQ(run("--advert " + advert.string() + " --screenshot " + mine.string()).exit_code, 0);
    ASSERT_EQ(run("--screenshot " + built.string()).exit_code, 0);
    EXPECT_NE(read_file(mine), read_file(built));
}

TEST_F(Advert, AnEditedAdvertPlaysAndRecords) {
    const fs::path advert = make_own_advert();
    const Result built = run("--check-advert " + built_block);
    const Result check = run("--check-advert " + advert.string());
    ASSERT_EQ(check.exit_code, 0) << check.out;
    EXPECT_NE(check.out.find("pages: 16, 150 words"), std::string::npos) << check.out;
    std::istringstream lines(check.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    // Seven ticks a row instead of nine: the song is 7/9 as long.
    const auto seconds = [](const std::string& out) {
        return std::atof(out.c_str() + out.find("song length: ") + 13);
    };
    EXPECT_NEAR(seconds(check.out), seconds(built.out) * 7 / 9, 0.1) << check.out << built.out;

    // The show itself, on the virtual clock, with the advert chosen as bbsad chooses it.
    const LoadedAdvert loaded = load_advert(advert.string());
    ASSERT_TRUE(loaded.faults.empty()) << loaded.faults[0];
    uint8_t block[asset_block_size];
    std::memcpy(block, loaded.block.data(), asset_block_size);
    select_asset_block(block);
    std::string page_row, closing_row;
    const auto row_text = [](const Machine& machine, int row, int first, int last) {
        std::string text;
        for (int column = first; column <= last; ++column) {
            text += char(machine.display.memory()[row * 160 + 2 * column]);
        }
        return text;
    };
    {
        OfflineRun run(16.0);  // page 1 is up from 13.4 s to 17.7 s
        run.run();
        page_row = row_text(run.machine(), 9, 23, 46);
    }
    {
        OfflineRun run;
        EXPECT_TRUE(run.run().finished);
        closing_row = row_text(run.machine(), 22, 7, 21);
    }
    select_asset_block(*reinterpret_cast<const uint8_t(*)[asset_block_size]>(built_asset_block()));
    EXPECT_EQ(page_row, "   RUSTY MODEM BBS?     ");
    EXPECT_EQ(closing_row, "Rusty Modem BBS");

    // And as a command: the recording holds both, the register log differs from the built-in one.
    const fs::path cast = dir_ / "rusty.cast";
    const Result record = run("--advert " + advert.string() + " --record " + cast.string());
    ASSERT_EQ(record.exit_code, 0) << record.out;
    const std::string recording = read_file(cast);
    EXPECT_NE(recording.find("RUSTY MODEM BBS?"), std::string::npos);
    EXPECT_NE(recording.find("Rusty Modem BBS"), std::string::npos);
    EXPECT_EQ(recording.find("Byte Meadow BBS \\u001b"), std::string::npos);
    ASSERT_EQ(run("--opl-log " + (dir_ / "a.opl").string()).exit_code, 0);
    ASSERT_EQ(
        run("--advert " + advert.string() + " --opl-log " + (dir_ / "b.opl").string()).exit_code,
        0);
    EXPECT_NE(read_file(dir_ / "a.opl"), read_file(dir_ / "b.opl"));
}

TEST_F(Advert, FaultySourcesAreRefusedBeforeAnythingIsWritten) {
    const fs::path advert = dir_ / "bad";
    ASSERT_EQ(run("--new-advert " + advert.string()).exit_code, 0);
    const int page_line =
        edit(advert / "pages.txt", "page 3\n", "page 3\n|This line is far too long!\n");
    const int credit_line = edit(advert / "credit.txt", "\n|", "\n|{0A}\\q");
    const fs::path out = dir_ / "out.cast";
    for (const std::string& mode : {"--record " + out.string(), std::string("--check-advert"),
                                    "--export-block " + out.string(), std::string("--no-sound")}) {
        SCOPED_TRACE(mode);
        const Result r = mode == "--check-advert" ? run(mode + " " + advert.string())
                                                  : run("--advert " + advert.string() + " " + mode);
        EXPECT_EQ(r.exit_code, 2) << r.out;
        EXPECT_EQ(r.out.rfind((advert / "credit.txt").string() + ":" +
                                  std::to_string(credit_line + 1) + ": a backslash",
                              0),
                  0u)
            << r.out;
        EXPECT_NE(r.out.find("\n" + (advert / "pages.txt").string() + ":" +
                             std::to_string(page_line + 1) + ": a page line holds at most 24"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("\x1b"), std::string::npos) << "the terminal was touched";
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(Advert, DamagedBlocksAreRefused) {
    const std::string block = read_file(built_block);
    ASSERT_EQ(block.size(), 21'088u);
    std::string bad_header = block;
    bad_header.replace(28, 4, "0010");
    std::string bad_order = block;
    bad_order[70 + 3] = char(0x30);
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"truncated", block.substr(0, 20'000), "the block is 20000 bytes; an asset block is 21088"},
        {"empty", "", "the block is 0 bytes"},
        {"too long", block + "x", "longer than an asset block (21,088 bytes)"},
        {"text instead", std::string(21'088, 'a'), "module image: header byte 10"},
        {"timer divisor", bad_header, "module image: header: timer divisor 0010 is too fast"},
        {"order table", bad_order, "module image: order position 3 names pattern 30"},
    };
    const fs::path out = dir_ / "out.wav";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir_ / "advert.bin";
        write_file(path, c.bytes);
        const Result r = run("--advert " + path.string() + " --render-audio " + out.string());
        EXPECT_EQ(r.exit_code, 2) << r.out;
        EXPECT_EQ(r.out.rfind(path.string() + ": ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("bbsad: " + path.string() + ": not an asset block the show can play"),
                  std::string::npos)
            << r.out;
        EXPECT_FALSE(fs::exists(out));
    }
    for (const char* mode : {"--advert ", "--check-advert "}) {
        const Result missing = run(mode + (dir_ / "nothing").string());
        EXPECT_EQ(missing.exit_code, 2) << mode;
        EXPECT_EQ(missing.out,
                  "bbsad: " + (dir_ / "nothing").string() + ": no such folder or file\n")
            << mode;
    }
}

// Through a board's door: q ends the show on the advert's own closing screen.
TEST_F(Advert, PlaysThroughTheDoor) {
    const fs::path advert = make_own_advert();
    for (const std::string& choice : {std::string(), "--advert " + advert.string()}) {
        SCOPED_TRACE(choice);
        const Result r = run_shell("(printf q; sleep 2) | " + bbsad + " --door " + choice);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out.find("Rusty Modem BBS") != std::string::npos, !choice.empty());
        EXPECT_EQ(r.out.find("Byte Meadow BBS \x1b") != std::string::npos, choice.empty());
    }
}

// In a real terminal: the show runs with the advert's pages and ends on its closing screen.
TEST_F(Advert, PlaysInTheTerminal) {
    if (!e2e::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    const fs::path advert = make_own_advert();
    e2e::TmuxPane pane(bbsad, "--no-sound --advert " + advert.string(), 80, 25);
    const auto shows = [&](const std::string& text, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const std::string& row : pane.capture()) {
                if (row.find(text) != std::string::npos) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    EXPECT_TRUE(shows("RUSTY MODEM BBS?", 25)) << "page 1 never appeared";
    pane.send_keys("Escape");
    ASSERT_TRUE(pane.wait_until_done(20));
    EXPECT_EQ(pane.exit_code(), "0");
    const auto rows = pane.capture();
    ASSERT_GT(rows.size(), 22u);
    EXPECT_NE(rows[22].find("Rusty Modem BBS"), std::string::npos) << rows[22];
}

}  // namespace
}  // namespace bbsad
