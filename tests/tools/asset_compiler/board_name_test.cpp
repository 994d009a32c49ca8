// A board's name in the built-in advert's sources: drawn in the logo's own
// letters, in its text and its credit line, and refused where it cannot be.
#include "board_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "advert.h"
#include "assets/advert_sources.h"
#include "support/scratch_dir.h"

namespace bbsad::asset_tools {
namespace {

std::string_view built_in(std::string_view name) {
    for (const AdvertSourceFile& source : built_advert_sources()) {
        if (source.name == name) return source.text;
    }
    return {};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The 16 logo rows of a closing.txt.
std::vector<std::string> logo_of(const std::string& closing) {
    const std::vector<std::string> lines = lines_of(closing);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "logo") return {lines.begin() + long(i) + 1, lines.begin() + long(i) + 17};
    }
    return {};
}

// The letters are the logo's own: its name, written as text, gives back the
// built-in sources byte for byte.
TEST(BoardName, TheBuiltInNameGivesTheBuiltInSources) {
    for (const char* name : {"BYTE MEADOW", "Byte Meadow", "  Byte   Meadow "}) {
        SCOPED_TRACE(name);
        const Result<NamedSources> named =
            name_the_board(name, built_in("closing.txt"), built_in("credit.txt"));
        ASSERT_TRUE(named) << named.error().message;
        EXPECT_EQ(logo_of(named->closing), logo_of(std::string(built_in("closing.txt"))));
    }
    const Result<NamedSources> named =
        name_the_board("Byte Meadow", built_in("closing.txt"), built_in("credit.txt"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->closing, built_in("closing.txt"));
    EXPECT_EQ(named->credit, built_in("credit.txt"));
}

// Names of every length that fits: each compiles into a good advert (the
// compiler's own rules for the logo hold: legend pixels only, no two bright
// colours in a Cell), its letters in the logo, centred, and the name in the
// closing screen's last row and in the credit line.
TEST(BoardName, NamesThatFitMakeAGoodAdvert) {
    struct Case {
        const char* name;
        int letter_rows;  // pixel rows the letters take: 10 big, 8 small
        const char* text;
    };
    const Case cases[] = {
        {"ZX", 10, "ZX BBS"},
        {"Pixel Pasture", 8, "Pixel Pasture BBS"},
        {"PIXEL PASTURE", 8, "PIXEL PASTURE BBS"},
        {"QUICK FOX", 10, "QUICK FOX BBS"},
        {"JIGSAW-KV 0123", 8, "JIGSAW-KV 0123 BBS"},
        {"456789 NY!", 10, "456789 NY! BBS"},
        {"BO'S B.B.", 10, "BO'S B.B. BBS"},
    };
    const ScratchDir scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<NamedSources> named =
            name_the_board(c.name, built_in("closing.txt"), built_in("credit.txt"));
        ASSERT_TRUE(named) << named.error().message;
        const std::filesystem::path dir = scratch.file(std::to_string(&c - cases));
        std::filesystem::create_directory(dir);
        for (const AdvertSourceFile& source : built_advert_sources()) {
            std::ofstream(dir / source.name, std::ios::binary)
                << (source.name == std::string_view("closing.txt")  ? named->closing
                    : source.name == std::string_view("credit.txt") ? named->credit
                                                                    : std::string(source.text));
        }
        const AdvertBuild build = compile_advert(dir);
        EXPECT_TRUE(build.faults.empty()) << build.faults.front();

        const std::vector<std::string> logo = logo_of(named->closing);
        const std::vector<std::string> frame = logo_of(std::string(built_in("closing.txt")));
        ASSERT_EQ(logo.size(), 16u);
        int first = 80, last = -1, rows = 0;
        for (size_t row = 0; row < 16; ++row) {
            EXPECT_EQ(logo[row].substr(0, 3), frame[row].substr(0, 3));
            EXPECT_EQ(logo[row].substr(77), frame[row].substr(77));
            const size_t a = logo[row].find_first_of("gG"), b = logo[row].find_last_of("gG");
            if (a == std::string::npos) continue;
            ++rows;
            first = std::min(first, int(a));
            last = std::max(last, int(b));
        }
        EXPECT_EQ(rows, c.letter_rows);
        EXPECT_LE(std::abs((first - 3) - (76 - last)), 1) << "centred: " << first << ".." << last;
        EXPECT_NE(named->closing.find(std::string(c.text) + " {0B}"), std::string::npos);
        EXPECT_EQ(named->credit.find('|' + std::string(c.text) + " ∙"),
                  named->credit.find("\n|") + 1);
    }
}

TEST(BoardName, ANameThatCannotBeDrawnIsRefusedSayingWhy) {
    struct Case {
        const char* name;
        const char* said;
    };
    const Case cases[] = {
        {"THE VERY LONG BOARD NAME",
         "'THE VERY LONG BOARD NAME' is too long for the logo even in its smaller letters (133 "
         "pixels of 74): 13 of its 24 characters fit ('THE VERY LONG')"},
        {"MMMMMMMMMMMM",
         "'MMMMMMMMMMMM' is too long for the logo even in its smaller letters (95 pixels of 74): "
         "9 of its 12 characters fit ('MMMMMMMMM')"},
        {"CATS & DOGS",
         "the logo's letters have no '&': a board's name is drawn from A-Z, 0-9, space and - . ! "
         "'"},
        {"CAFÉ",
         "the logo's letters have no 'É': a board's name is drawn from A-Z, 0-9, space "
         "and - . ! '"},
        {"   ", "a board's name needs a letter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<NamedSources> named =
            name_the_board(c.name, built_in("closing.txt"), built_in("credit.txt"));
        ASSERT_FALSE(named);
        EXPECT_EQ(named.error().message, c.said);
        EXPECT_EQ(named.error().kind, Error::Kind::usage);
    }
    // The longest start said to fit does fit.
    EXPECT_TRUE(name_the_board("THE VERY LONG", built_in("closing.txt"), built_in("credit.txt")));
    EXPECT_TRUE(name_the_board("MMMMMMMMM", built_in("closing.txt"), built_in("credit.txt")));
}

}  // namespace
}  // namespace bbsad::asset_tools
