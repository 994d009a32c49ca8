// The embedded song, read from the module region of the asset block: the
// shape of its module image (header, order list, instruments, patterns) and
// its first row, which the player's first tick is known to play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "asset_compiler/song_compiler.h"
#include "assets/asset_block.h"
#include "support/read_file.h"

namespace bbsad {
namespace {

// Copies the module region out of the asset block once and checks it from two sides: against a
// fresh compile of the song source, and against fixed facts about its layout and music. The layout
// tests find their bytes through the offsets below and the fixture's two pointer helpers. The
// musical tests read the 4-byte cells, either pattern by pattern or in playing order through the
// order list. Nothing bounds-checks those reads, so the tests that use them assert the image size
// first.
constexpr size_t order_offset = 70;
constexpr size_t instruments_offset = 326;
constexpr size_t patterns_offset = 326 + 64 * 64;
constexpr size_t pattern_size = 1024;

class EmbeddedSong : public ::testing::Test {
protected:
    // Runs once before the suite's first test; the tests share the copy and only read it.
    static void SetUpTestSuite() {
        image_.assign(asset_block + module_image_offset,
                      asset_block + module_image_offset + module_image_size);
    }
    static const uint8_t* instrument(size_t n) {
        // Instruments count from 1, so number 1 sits at 326 and number 8 at 326 + 448 = 774.
        return image_.data() + instruments_offset + 64 * (n - 1);
    }
    static const uint8_t* pattern(size_t p) {
        // Patterns count from 0, unlike instruments. The pointer stays good as long as image_ is
        // not changed.
        return image_.data() + patterns_offset + pattern_size * p;
    }
    static inline std::vector<uint8_t> image_;
};

TEST_F(EmbeddedSong, IsTheCompiledSongSource) {
    const std::string text = read_file(BBSAD_SONG_SOURCE);
    ASSERT_FALSE(text.empty()) << "cannot read " << BBSAD_SONG_SOURCE;
    const auto compiled = compile_song(text);
    ASSERT_TRUE(compiled.ok()) << compiled.error().message;
    EXPECT_EQ(*compiled, image_);
}

TEST_F(EmbeddedSong, HeaderIsTheModuleHeaderByteForByte) {
    ASSERT_EQ(image_.size(), 11'590u);
    // 41 characters of text, 8 spaces and 1Ah make 50 bytes; the 20 zeros appended next complete
    // the 70.
    std::string expected = "QUAVER NC 03 00 06 08 40 00 428F 00002D1F        \x1A";
    expected.append(20, '\0');
    EXPECT_EQ(std::string(image_.begin(), image_.begin() + 70), expected);
}

TEST_F(EmbeddedSong, OrderListHoldsNinePatternNumbersThenZeros) {
    ASSERT_EQ(image_.size(), 11'590u);
    std::set<uint8_t> played;
    for (size_t p = 0; p < 9; ++p) {
        uint8_t number = image_[order_offset + p];
        // Other tests use these numbers to index patterns unchecked, so a value of 7 or more would
        // send them past the end of the image.
        EXPECT_LT(number, 7) << "position " << p;
        played.insert(number);
    }
    EXPECT_EQ(played.size(), 7u) << "every pattern is played";
    EXPECT_EQ(image_[order_offset], 0) << "the loop lands on pattern 0 twice";
    EXPECT_TRUE(std::all_of(image_.begin() + order_offset + 9, image_.begin() + instruments_offset,
                            [](uint8_t b) { return b == 0; }));
}

TEST_F(EmbeddedSong, SixInstrumentsOfTypeTwoAndTheRestEmpty) {
    ASSERT_EQ(image_.size(), 11'590u);
    size_t filled = 0;
    for (size_t n = 1; n <= 64; ++n) {
        const uint8_t* record = instrument(n);
        // An all-zero record counts as an empty slot.
        if (std::all_of(record, record + 64, [](uint8_t b) { return b == 0; })) continue;
        ++filled;
        EXPECT_EQ(record[20], 2) << "instrument " << n;
    }
    EXPECT_EQ(filled, 6u);
}

TEST_F(EmbeddedSong, InstrumentEightHoldsTheFirstNotesRegisters) {
    ASSERT_EQ(image_.size(), 11'590u);
    const uint8_t* record = instrument(8);
    struct Byte {
        size_t index;
        uint8_t value;
    };
    // Byte 20 is the type. Bytes 21 to 24 are the modulator's registers and 27 to 30 the
    // carrier's, here equal pair by pair; 25 is feedback and connection, 26 and 32 the two waves.
    // Byte 31, unused in the layout, is not checked.
    const Byte bytes[] = {{20, 0x02}, {21, 0x04}, {27, 0x04}, {22, 0x10}, {28, 0x10}, {23, 0xF0},
                          {29, 0xF0}, {24, 0x77}, {30, 0x77}, {25, 0x0F}, {26, 0x00}, {32, 0x00}};
    for (const Byte& b : bytes) EXPECT_EQ(record[b.index], b.value) << "byte " << b.index;
}

TEST_F(EmbeddedSong, FirstRowSetsTheSpeedAndKeysTheOtherChannelsOff) {
    ASSERT_EQ(image_.size(), 11'590u);
    // Goes through the order list, so this is the first row played, whichever pattern holds it.
    // Its first cell is D-2 (1 + 32 + 2 = 35) with instrument 8 and effect B09.
    const uint8_t* row = pattern(image_[order_offset]);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 4), (std::vector<uint8_t>{35, 8, 0x0B, 0x09}));
    for (size_t cell = 1; cell < 4; ++cell) {
        EXPECT_EQ(std::vector<uint8_t>(row + 4 * cell, row + 4 * cell + 4),
                  (std::vector<uint8_t>{0, 0, 0x0F, 0x02}))
            << "cell " << cell;
    }
}

TEST_F(EmbeddedSong, SevenDistinctPatternsFillTheImage) {
    ASSERT_EQ(image_.size(), patterns_offset + 7 * pattern_size);
    std::set<std::vector<uint8_t>> distinct;
    // A set keeps one of several equal patterns, so a repeated pattern would bring the count below
    // 7.
    for (size_t p = 0; p < 7; ++p) distinct.emplace(pattern(p), pattern(p) + pattern_size);
    EXPECT_EQ(distinct.size(), 7u);
}

// The song as it is played: positions 0 to 9 (9 plays pattern 0 from the
// zeros after the order list), then position 0 again.
std::vector<const uint8_t*> played_rows(const std::vector<uint8_t>& image) {
    std::vector<const uint8_t*> rows;
    // Eleven positions of 64 rows make 704. Position 10 wraps to 0, so that notes still sounding
    // at the end of position 9 are followed across the loop.
    for (size_t position = 0; position <= 10; ++position) {
        const uint8_t* start =
            image.data() + patterns_offset + pattern_size * image[order_offset + position % 10];
        for (size_t row = 0; row < 64; ++row) rows.push_back(start + 16 * row);
    }
    return rows;
}

TEST_F(EmbeddedSong, BassArpeggioAndLeadStayInDMinor) {
    ASSERT_EQ(image_.size(), 11'590u);
    const std::set<int> d_minor = {2, 4, 5, 7, 9, 10, 0};  // D E F G A Bb C
    for (size_t p = 0; p < 7; ++p) {
        for (size_t row = 0; row < 64; ++row) {
            // Cell 0 is left out: the key is checked for the other three channels.
            for (size_t cell = 1; cell < 4; ++cell) {
                uint8_t note = pattern(p)[16 * row + 4 * cell];
                if (note == 0) continue;
                // Undoes 1 + 16 x block + semitone: A-4 is 74, and 73 % 16 = 9, which is A in any
                // octave.
                EXPECT_TRUE(d_minor.contains((note - 1) % 16))
                    << "pattern " << p << " row " << row << " cell " << cell << " note " << +note;
            }
        }
    }
}

TEST_F(EmbeddedSong, NoPitchedNoteHangsLongerThanABar) {
    ASSERT_EQ(image_.size(), 11'590u);
    auto rows = played_rows(image_);
    for (size_t cell = 1; cell < 4; ++cell) {
        // Row 0 is a valid start of a note, so "no note" needs a value no row can have.
        constexpr size_t silent = SIZE_MAX;
        size_t sounding_since = silent;
        for (size_t r = 0; r < rows.size(); ++r) {
            const uint8_t* c = rows[r] + 4 * cell;
            bool key_off = (c[2] & 0x0F) == 0x0F && c[3] == 0x02;
            // A row with neither a note nor a key-off lets the current note sound on.
            if (c[0] == 0 && !key_off) continue;
            if (sounding_since != silent) {
                // A note begun at played row 10 may end at row 26 but not at 27. One still
                // sounding after the last row is not measured.
                EXPECT_LE(r - sounding_since, 16u)
                    << "cell " << cell << ": the note of played row " << sounding_since;
            }
            // A new note both ends the previous one and starts its own count; a key-off leaves the
            // channel silent, even when its cell also holds a note.
            sounding_since = c[0] != 0 && !key_off ? r : silent;
        }
    }
}

}  // namespace
}  // namespace bbsad
