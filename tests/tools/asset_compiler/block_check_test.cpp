// Checking a compiled asset block from outside: the built block passes, and
// each kind of damage to a region is refused with a message naming it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "advert.h"
#include "assets/asset_block.h"

namespace bbsad::asset_tools {
namespace {

// A new copy at each call, so a test can damage its block without touching the built one.
std::vector<uint8_t> built() {
    return std::vector<uint8_t>(built_asset_block(), built_asset_block() + asset_block_size);
}

// One fault a line and an empty string for none, so a failed comparison prints the faults
// themselves.
std::string joined(const std::vector<std::string>& faults) {
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    return all;
}

// Copies the characters without the closing zero, leaving the bytes after them as they were. The
// caller makes sure that the text fits.
void put(std::vector<uint8_t>& b, size_t offset, const char* text) {
    std::memcpy(b.data() + offset, text, std::strlen(text));
}

TEST(BlockCheck, TheBuiltBlockPasses) {
    EXPECT_EQ(joined(asset_block_faults(built())), "");
}

TEST(BlockCheck, RefusesEachKindOfDamage) {
    // 326 + 4096 = 4422, where pattern 00 starts. At 1024 bytes a pattern, pattern 07 ends at 4422
    // + 8 x 1024 = 12614, the byte named in the message for order position 200.
    const size_t pattern_data = 326 + 64 * 64;  // the built song: 64 instrument records
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // Offsets follow the layout of each region. A pattern has 16 bytes a row and 4 a cell, so 3 x
    // 1024 + 16 x 5 + 4 x 2 + 1 is the second byte of cell 2 in row 5 of pattern 03; 41h there is
    // 65, one past the 64 instruments. Figures, the closing screen and bubble windows have 160
    // bytes a row and 2 a Cell, character first, so a final + 1 changes the attribute. Header
    // fields are hex text: the x of "0x" is reported as 78h.
    const Case cases[] = {
        {"truncated", [](auto& b) { b.resize(b.size() - 1); }, "the block is 21087 bytes"},
        {"one byte long", [](auto& b) { b.push_back(0); }, "the block is 21089 bytes"},
        {"empty", [](auto& b) { b.clear(); }, "the block is 0 bytes"},
        {"channels not hex", [](auto& b) { put(b, 10, "0x"); },
         "header byte 11: the channel field holds 78h"},
        {"lower-case divisor", [](auto& b) { put(b, 28, "428f"); },
         "the timer divisor field holds 66h"},
        {"no channels", [](auto& b) { put(b, 10, "FF"); }, "channel field FF gives no channels"},
        {"divisor too fast", [](auto& b) { put(b, 28, "01FF"); }, "timer divisor 01FF is too fast"},
        {"instruments past the image", [](auto& b) { put(b, 22, "C0"); },
         "192 instruments end at byte"},
        {"pattern past the image", [](auto& b) { b[70 + 200] = 7; },
         "order position 200 names pattern 07, which ends at byte 12614, past the image's 11590"},
        {"instrument past the count",
         [&](auto& b) { b[pattern_data + 3 * 1024 + 16 * 5 + 4 * 2 + 1] = 0x41; },
         "pattern 03, row 5, cell 2: instrument 41 is past the header's 64"},
        {"frame A drawn in column 0", [](auto& b) { b[frame_a + 160 * 4 + 1] = 0x05; },
         "figure sheet, Cell row 4: frame A: the figure must stay within columns 1-18"},
        {"frame C not mirrorable", [](auto& b) { b[frame_c + 160 * 7 + 2 * 10] = 0xDD; },
         "frame C: row 7, column 10: character DDh"},
        {"frame B blinks", [](auto& b) { b[frame_b + 160 * 2 + 2 * 5 + 1] |= 0x80; },
         "frame B: row 2, column 5: the blink bit is set"},
        {"frame A under the bubble", [](auto& b) { b[frame_a + 2 * 18 + 1] = 0x55; },
         "column 18 must be background in pixel rows 0-5"},
        {"credit blinks", [](auto& b) { b[credit_line_offset + 2 * 10 + 1] = 0xAA; },
         "credit line: Cell 10 has the blink bit set"},
        {"closing attribute",
         [](auto& b) { b[closing_screen_offset + 160 * 12 + 2 * 3 + 1] = 0x07; },
         "closing screen: row 12, column 3: attribute 07h is not among"},
        {"bubble text area",
         [](auto& b) { b[bubble_image_a_offset + 98 + 160 * 3 + 2 * 10 + 1] = 0x77; },
         "bubble image A: window row 3, column 10: the text area must be spaces in 78h"},
        {"bubble tail out of place",
         [](auto& b) { b[bubble_image_b_offset + 98 + 160 * 7 + 2 * 10 + 1] = 0x77; },
         "bubble image B: window row 7, column 10: the tail must stay in columns 24-27"},
        {"bubble colour",
         [](auto& b) { b[bubble_image_a_offset + 98 + 160 * 6 + 2 * 15 + 1] = 0x14; },
         "bubble image A: window row 6, column 15: a balloon is only green and light grey"},
        {"bubble glyph", [](auto& b) { b[bubble_image_b_offset + 98 + 160 * 1 + 2 * 15] = 'x'; },
         "bubble image B: window row 1, column 15: character 78h is not part of a balloon"},
        {"page counter", [](auto& b) { b[page_counter_offset + 1] = 1; },
         "page_counter: it must start at 0"},
    };
    for (const Case& c : cases) {
        // Damage never adds up: each case starts from the good block.
        std::vector<uint8_t> block = built();
        c.damage(block);
        const std::string faults = joined(asset_block_faults(block));
        // Looks for the message anywhere among the faults, so a case may bring others along
        // without failing.
        EXPECT_NE(faults.find(c.message), std::string::npos) << c.name << ":\n" << faults;
    }
}

// Damages three regions at once and expects one fault from each, which shows that checking does
// not stop at the first bad region.
TEST(BlockCheck, ReportsAFaultOfEveryDamagedRegion) {
    std::vector<uint8_t> block = built();
    put(block, 28, "0001");
    // The attribute of the Cell in row 0, column 0 of frame B, outside the columns a figure may
    // use.
    block[frame_b + 1] = 0x0F;
    // The first byte of the counter; the table above changes the second, so between them both are
    // checked.
    block[page_counter_offset] = 72;
    const auto faults = asset_block_faults(block);
    ASSERT_EQ(faults.size(), 3u) << joined(faults);
    // Faults come in the order song, figure, counter, and each is compared only up to the part
    // that names its region.
    EXPECT_EQ(faults[0].rfind("module image: header: timer divisor 0001", 0), 0u) << faults[0];
    EXPECT_EQ(faults[1].rfind("figure sheet, Cell row 0: frame B:", 0), 0u) << faults[1];
    EXPECT_EQ(faults[2].rfind("page_counter:", 0), 0u) << faults[2];
}

}  // namespace
}  // namespace bbsad::asset_tools
