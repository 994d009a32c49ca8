// bbsad --export-page as a command: one file with the advert's block inside,
// the same bytes every run, nothing written on a fault.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/bbsad_command.h"
#include "support/one_line_exit.h"
#include "support/scratch_dir.h"

namespace bbsad {
namespace {

namespace fs = std::filesystem;

// The bytes of the base64 text that stands after `key: '` in `page`.
std::string decoded(const std::string& page, const std::string& key) {
    // The key is followed by a colon, a space and a quote, the three characters added to its size
    // below. For "block" the text begins 8 characters after the match.
    const size_t begin = page.find(key + ": '");
    // A missing key gives a text that cannot be taken for a block, instead of decoding from a
    // wrong place.
    if (begin == std::string::npos) return "(no " + key + ")";
    const size_t from = begin + key.size() + 3;
    const std::string text = page.substr(from, page.find('\'', from) - from);
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        group = group << 6 | uint32_t(digits.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((group >> bits) & 0xFF);
        }
    }
    return out;
}

class ExportPage : public testing::Test {
protected:
    const ScratchDir scratch_{"page"};
    // Set from scratch_, so it must be declared after it: members are initialised in the order
    // they are declared. googletest builds a new fixture for each test, so neither test sees the
    // other's files.
    const fs::path dir_ = scratch_.path();
};

TEST_F(ExportPage, OneFileWithTheAdvertsBlockTheSameBytesEveryRun) {
    // Tried first, since a build may lack the page. In that case the refusal is checked and the
    // rest skipped, but a wrong refusal still fails the test.
    const Result probe = run("--export-page " + (dir_ / "probe.html").string());
    if (probe.exit_code != 0) {
        // This build was made before the web page: it says how to get one.
        EXPECT_EQ(probe.exit_code, 1);
        EXPECT_EQ(probe.out.rfind("bbsad: this bbsad was built without the web page", 0), 0u)
            << probe.out;
        EXPECT_FALSE(fs::exists(dir_ / "probe.html"));
        GTEST_SKIP() << "built without the web page (./web --build-only, then build again)";
    }
    const fs::path advert = dir_ / "own";
    ASSERT_EQ(run("--new-advert " + advert.string()).exit_code, 0);
    { std::ofstream(advert / "credit.txt", std::ios::app) << "\n"; }
    const std::string pages = read_file(advert / "pages.txt");
    const size_t at = pages.find("|   BYTE MEADOW BBS?");
    ASSERT_NE(at, std::string::npos);
    // The old line and its replacement are both 20 characters, which is the 20 skipped here. The
    // text was read into memory before this reopens and empties the file, and the stream closes at
    // the end of the statement, so bbsad later reads a finished file.
    std::ofstream(advert / "pages.txt", std::ios::trunc)
        << pages.substr(0, at) << "|   RUSTY MODEM BBS?" << pages.substr(at + 20);

    struct Case {
        std::string options;
        std::string block_file;
    };
    // Empty options play the built-in advert; the second case is the edited copy. Each exports its
    // block as a file first, to be held against the one inside the page.
    const Case cases[] = {{"", "built.bin"}, {"--advert " + advert.string(), "own.bin"}};
    std::vector<std::string> pages_written;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(run(c.options + " --export-block " + (dir_ / c.block_file).string()).exit_code,
                  0);
        const fs::path first = dir_ / "first.html", second = dir_ / "second.html";
        const Result written = run(c.options + " --export-page " + first.string());
        ASSERT_EQ(written.exit_code, 0) << written.out;
        EXPECT_EQ(written.out, "");
        ASSERT_EQ(run(c.options + " --export-page " + second.string()).exit_code, 0);
        const std::string page = read_file(first);
        EXPECT_EQ(page, read_file(second));
        EXPECT_TRUE(decoded(page, "block") == read_file(dir_ / c.block_file));
        EXPECT_EQ(page.find("src="), std::string::npos) << "nothing loaded from elsewhere";
        // Both cases write to the same two names, so the page is kept in memory for the comparison
        // after the loop.
        pages_written.push_back(page);
    }
    // If --advert were ignored by both exports, each page would still match its block; only this
    // comparison would notice.
    EXPECT_NE(pages_written[0], pages_written[1]);
}

TEST_F(ExportPage, UnwritableTargetsAndFaultyAdvertsWriteNothing) {
    const Result unwritable = run("--export-page " + (dir_ / "no/such/folder.html").string());
    EXPECT_TRUE(exits_with_one_line(unwritable.exit_code, unwritable.out, 1, "bbsad: "));
    std::ofstream(dir_ / "short.bin") << "too short";
    const Result faulty = run("--advert " + (dir_ / "short.bin").string() + " --export-page " +
                              (dir_ / "page.html").string());
    // A faulty advert is a fault in what was asked for, so it gives 2, where the unwritable target
    // above gives 1.
    EXPECT_EQ(faulty.exit_code, 2) << faulty.out;
    EXPECT_FALSE(fs::exists(dir_ / "page.html"));
}

}  // namespace
}  // namespace bbsad
