// asset-preview, which runs the real show: each bubble shows its own page,
// the closing screen the closing asset, and bad requests get the usage.
#include <gtest/gtest.h>

#include <string>

#include "assets/asset_block.h"
#include "cp437/cp437.h"
#include "support/command.h"

namespace bbsad {
namespace {

CommandResult preview(const std::string& arguments) {
    return run_command(std::string(BBSAD_BUILD_DIR) + "/asset-preview " + arguments +
                       " 2>&1 </dev/null");
}

// `count` bytes of the built asset block at `offset`, as the terminal shows them.
std::string glyphs(uint16_t offset, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += cp437_utf8(built_asset_block()[offset + i]);
    return out;
}

std::string page_line(int page) {
    return glyphs(uint16_t(text_pages_offset + text_page_size * page), 24);
}

TEST(AssetPreview, EachBubbleShowsItsOwnPage) {
    for (int page : {1, 2, 9, 16}) {
        SCOPED_TRACE(page);
        const CommandResult r = preview("bubble " + std::to_string(page));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(page_line(page)), std::string::npos);
        if (page_line(page) != page_line(page + 1)) {
            EXPECT_EQ(r.output.find(page_line(page + 1)), std::string::npos);
        }
    }
}

TEST(AssetPreview, TheClosingScreenIsTheClosingAsset) {
    const CommandResult r = preview("closing");
    ASSERT_EQ(r.status, 0) << r.output;
    // The closing asset's first row, cell by cell: only the characters.
    std::string row;
    for (int column = 0; column < 80; ++column) {
        row += cp437_utf8(built_asset_block()[closing_screen_offset + 2 * column]);
    }
    std::string shown;
    for (size_t i = 0; i < r.output.size();) {  // drop the colour sequences
        if (r.output[i] == '\x1b') {
            i = r.output.find('m', i) + 1;
        } else if (r.output[i] == '\n') {
            break;
        } else {
            shown += r.output[i++];
        }
    }
    EXPECT_EQ(shown, row);
}

TEST(AssetPreview, BadRequestsGetTheUsage) {
    for (const char* arguments : {"", "bubble 0", "bubble 17", "bubble", "nonsense"}) {
        SCOPED_TRACE(arguments);
        const CommandResult r = preview(arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.output.find("usage: asset-preview"), std::string::npos);
    }
}

}  // namespace
}  // namespace bbsad
