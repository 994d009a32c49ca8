// The figure sheet: three frames of the walking figure, each 21 pixels wide
// and 22 high, packed two pixel rows to a Cell row and laid side by side in
// eleven rows of 80 Cells. Everything outside the frames is background.
#include <array>

#include "cell_art.h"
#include "screen_assets.h"

namespace bbsad::asset_tools {

namespace {

constexpr int frame_width = 21;
constexpr int frame_pixel_rows = 22;
constexpr int sheet_rows = 11;
constexpr int sheet_columns = 80;
constexpr int green = 2;
constexpr std::array<int, 3> frame_sheet_column = {0, 24, 48};
constexpr std::array<char32_t, 3> frame_names = {U'A', U'B', U'C'};

}  // namespace

std::optional<ArtFault> frame_fault(int index, const PixelGrid& pixels) {
    const std::string name = std::string("frame ") + static_cast<char>(frame_names[index]);
    const FrameExtent extent = frame_extents[index];
    for (int y = 0; y < frame_pixel_rows; ++y) {
        for (int x = 0; x < frame_width; ++x) {
            if (pixels[y][x] == green) continue;
            if (x < extent.first_column || x > extent.last_column) {
                return ArtFault{y, name + ": the figure must stay within columns " +
                                       std::to_string(extent.first_column) + "-" +
                                       std::to_string(extent.last_column) + ", but column " +
                                       std::to_string(x) + " is drawn"};
            }
            // Under the left bubble's window, beside the antenna.
            if (index == 0 && x == 18 && y < 6) {
                return ArtFault{y, name + ": column 18 must be background in pixel rows 0-5"};
            }
        }
    }
    return std::nullopt;
}

std::vector<uint8_t> compile_figure_sheet(const SourceFile& source) {
    LineCursor cursor(source);
    Legend legend;
    legend.read(cursor);

    std::vector<Cell> sheet(sheet_rows * sheet_columns, background_cell);
    const PackRules rules{};  // green background, stored as the background Cell
    for (int index = 0; index < 3; ++index) {
        const SourceLine& header = cursor.take("a frame header");
        const std::u32string expected = std::u32string(U"frame ") + frame_names[index];
        if (split_words(header.text) != split_words(expected)) {
            source.fail(header, "expected \"" + narrow(expected) + "\"");
        }
        const PixelGrid pixels =
            read_pixels(cursor, legend, frame_width, frame_pixel_rows, narrow(expected));
        if (const auto fault = frame_fault(index, pixels)) {
            source.fail(header.number + 1 + fault->row, fault->message);
        }
        for (int row = 0; row < sheet_rows; ++row) {
            for (int x = 0; x < frame_width; ++x) {
                const auto cell = pack_pixels(pixels[2 * row][x], pixels[2 * row + 1][x], rules);
                if (!cell) {
                    source.fail(header.number + 1 + 2 * row,
                                narrow(expected) + ": column " + std::to_string(x) +
                                    ": two bright colours cannot share a Cell");
                }
                sheet[row * sheet_columns + frame_sheet_column[index] + x] = *cell;
            }
        }
    }
    if (!cursor.at_end()) source.fail(cursor.peek(), "unexpected line after frame C");

    std::vector<uint8_t> bytes;
    for (const Cell& c : sheet) {
        bytes.push_back(c.character);
        bytes.push_back(c.attribute);
    }
    return bytes;
}

}  // namespace bbsad::asset_tools
