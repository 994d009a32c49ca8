// The checks of a compiled asset block that comes from outside (a file a
// sysop was sent): its size, its module image, and every screen asset turned
// back into pixels and held to the same rules the compiler applies to the
// sources, so that a block the show accepts plays as a built one would.
#include <array>
#include <optional>

#include "advert.h"
#include "assets/asset_block.h"
#include "screen_assets.h"

namespace bbsad::asset_tools {

namespace {

// Checks a block region by region and gathers the faults as text in one list that the helpers
// append to. The size is settled first, because everything after it reads at fixed offsets. Figure
// and balloon Cells are decoded into grids of colour numbers, and only a grid decoded without a
// fault goes on to frame_fault or window_fault for the rules of the drawing. Each helper stops
// early at a bad Cell, while the other regions are still checked.
constexpr uint8_t blink_bit = 0x80;
// In the order A, B, C: check_frames uses the index for the letter in its message and for
// frame_fault too.
constexpr std::array<uint16_t, 3> frame_offsets = {frame_a, frame_b, frame_c};
constexpr Cell text_area_cell{space_char, 0x78};

// Shows the low eight bits only, as two digits and an h: 0x78 gives "78h".
std::string hex_byte(unsigned value) {
    constexpr char digits[] = "0123456789ABCDEF";
    return {digits[(value >> 4) & 0xF], digits[value & 0xF], 'h'};
}

// The character byte comes first, then the attribute. The caller keeps offset + 1 inside the
// block.
Cell cell_at(std::span<const uint8_t> block, size_t offset) {
    return {block[offset], block[offset + 1]};
}

// The two pixels (top, bottom) of a figure Cell, or a fault.
std::optional<std::array<int, 2>> frame_pixels(Cell c, std::string& fault) {
    // The background has three bits, because the top bit is blink and the callers report it
    // themselves. Attribute 78h gives foreground 8 and background 7.
    const int fg = c.attribute & 0x0F, bg = (c.attribute >> 4) & 0x07;
    switch (c.character) {
        case space_char:
            return std::array{bg, bg};
        case full_block:
            return std::array{fg, fg};
        case lower_half:
            return std::array{bg, fg};
        case upper_half:
            return std::array{fg, bg};
        default:
            // An empty result always comes with a fault text, so callers test the text before they
            // use the pixels.
            fault = "character " + hex_byte(c.character) +
                    " (a frame holds only 20h, DBh, DCh and DFh, which mirror as themselves)";
            return std::nullopt;
    }
}

// The four quarters (top-left, top-right, bottom-left, bottom-right) of a
// balloon Cell, or a fault.
std::optional<std::array<int, 4>> window_quarters(Cell c, std::string& fault) {
    // For example, left_half in 78h gives 8, 7, 8, 7: foreground on the left of both rows,
    // background on the right.
    const int fg = c.attribute & 0x0F, bg = (c.attribute >> 4) & 0x07;
    switch (c.character) {
        case space_char:
            return std::array{bg, bg, bg, bg};
        case full_block:
            return std::array{fg, fg, fg, fg};
        case lower_half:
            return std::array{bg, bg, fg, fg};
        case upper_half:
            return std::array{fg, fg, bg, bg};
        case left_half:
            return std::array{fg, bg, fg, bg};
        case right_half:
            return std::array{bg, fg, bg, fg};
        default:
            fault = "character " + hex_byte(c.character) + " is not part of a balloon";
            return std::nullopt;
    }
}

// `offset` is in bytes but `cells` counts Cells of two bytes, so callers halve the region's size.
// Only the first blinking Cell is reported.
void check_no_blink(std::span<const uint8_t> block, uint16_t offset, size_t cells,
                    const std::string& region, std::vector<std::string>& faults) {
    for (size_t i = 0; i < cells; ++i) {
        if (block[offset + 2 * i + 1] & blink_bit) {
            faults.push_back(region + ": Cell " + std::to_string(i) +
                             " has the blink bit set in its attribute");
            return;
        }
    }
}

void check_frames(std::span<const uint8_t> block, std::vector<std::string>& faults) {
    for (int index = 0; index < 3; ++index) {
        const std::string name = std::string("figure sheet, frame ") + char('A' + index);
        // A Cell holds two pixels one above the other, so the grid has twice as many rows as the
        // frame and the same number of columns.
        PixelGrid pixels(2 * frame_rows, std::vector<int>(frame_columns));
        std::string fault;
        // The break below leaves only the inner loop; the test of `fault` here ends the outer one.
        for (int row = 0; row < frame_rows && fault.empty(); ++row) {
            for (int x = 0; x < frame_columns; ++x) {
                const Cell c = cell_at(block, frame_offsets[index] + sheet_row_bytes * row + 2 * x);
                const auto pair = frame_pixels(c, fault);
                // Comes after the decoding, so a Cell with both faults is reported for its blink
                // bit.
                if (c.attribute & blink_bit) fault = "the blink bit is set";
                if (!fault.empty()) {
                    fault = "row " + std::to_string(row) + ", column " + std::to_string(x) + ": " +
                            fault;
                    break;
                }
                pixels[2 * row][x] = (*pair)[0];
                pixels[2 * row + 1][x] = (*pair)[1];
            }
        }
        if (!fault.empty()) {
            faults.push_back(name + ": " + fault);
        } else if (const auto art = frame_fault(index, pixels)) {
            // The row counts pixels and is halved to name a Cell row: pixel row 13 is told as Cell
            // row 6.
            faults.push_back("figure sheet, Cell row " + std::to_string(art->row / 2) + ": " +
                             art->message);
        }
    }
}

// `image` is the byte offset of the whole bubble image; the window begins bubble_window_skip bytes
// into it, and its rows lie image_row_bytes apart.
void check_window(std::span<const uint8_t> block, uint16_t image, BubbleSide side,
                  std::vector<std::string>& faults) {
    const std::string name = std::string("bubble image ") + (side == BubbleSide::a ? "A" : "B");
    constexpr int columns = bubble_window_bytes / 2;
    PixelGrid quarters(2 * bubble_window_rows, std::vector<int>(2 * columns));
    for (int row = 0; row < bubble_window_rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const Cell c =
                cell_at(block, image + bubble_window_skip + image_row_bytes * row + 2 * column);
            const std::string where =
                name + ": window row " + std::to_string(row) + ", column " + std::to_string(column);
            std::string fault;
            const auto q = window_quarters(c, fault);
            if (c.attribute & blink_bit) fault = "the blink bit is set";
            // Three rows of 24 columns. The whole Cell is compared, so a space in another
            // attribute is a fault as well.
            const bool text = row >= 2 && row <= 4 && column >= 4 && column <= 27;
            if (fault.empty() && text && !(c == text_area_cell)) {
                fault = "the text area must be spaces in 78h, for the page text to fill";
            }
            if (!fault.empty()) {
                faults.push_back(where + ": " + fault);
                // Leaves at the first bad Cell, since window_fault needs the complete grid.
                return;
            }
            // The Cell at row 2, column 4 fills grid rows 4 and 5 at columns 8 and 9.
            quarters[2 * row][2 * column] = (*q)[0];
            quarters[2 * row][2 * column + 1] = (*q)[1];
            quarters[2 * row + 1][2 * column] = (*q)[2];
            quarters[2 * row + 1][2 * column + 1] = (*q)[3];
        }
    }
    if (const auto art = window_fault(side, quarters)) faults.push_back(name + ": " + art->message);
}

// Looks at attributes only, not characters. With 80 Cells to a row, Cell 165 is told as row 2,
// column 5.
void check_closing(std::span<const uint8_t> block, std::vector<std::string>& faults) {
    for (size_t i = 0; i < closing_screen_size / 2; ++i) {
        const uint8_t attribute = block[closing_screen_offset + 2 * i + 1];
        if (!closing_attribute_allowed(attribute)) {
            faults.push_back("closing screen: row " + std::to_string(i / 80) + ", column " +
                             std::to_string(i % 80) + ": attribute " + hex_byte(attribute) +
                             " is not among " + closing_attribute_list());
            return;
        }
    }
}

}  // namespace

std::vector<std::string> asset_block_faults(std::span<const uint8_t> block) {
    std::vector<std::string> faults;
    // Must return at once: the checks below take subspans and index the block without testing its
    // length.
    if (block.size() != asset_block_size) {
        faults.push_back("the block is " + std::to_string(block.size()) +
                         (block.size() == 1 ? " byte" : " bytes") + "; an asset block is " +
                         std::to_string(asset_block_size) + " bytes");
        return faults;
    }
    for (std::string& fault :
         module_image_faults(block.subspan(module_image_offset, module_image_size))) {
        faults.push_back("module image: " + fault);
    }
    check_frames(block, faults);
    check_no_blink(block, credit_line_offset, credit_line_size / 2, "credit line", faults);
    check_closing(block, faults);
    check_window(block, bubble_image_a_offset, BubbleSide::a, faults);
    check_window(block, bubble_image_b_offset, BubbleSide::b, faults);
    // Both bytes of the counter must be zero.
    if (block[page_counter_offset] != 0 || block[page_counter_offset + 1] != 0) {
        faults.push_back("page_counter: it must start at 0, so that the bubbles show pages 1-16");
    }
    return faults;
}

std::vector<std::string> block_file_faults(const std::string& name, std::span<const uint8_t> bytes,
                                           uint64_t file_size) {
    // Decided by the file's size, since `bytes` may hold only its beginning. A file that is too
    // short goes on and gets its size fault from asset_block_faults.
    if (file_size > asset_block_size) {
        return {name + ": longer than an asset block (21,088 bytes)"};
    }
    // Ties the number written out in the message above to the constant: if the block's size
    // changes, the build stops here.
    static_assert(asset_block_size == 21'088);
    std::vector<std::string> faults = asset_block_faults(bytes);
    for (std::string& fault : faults) fault = name + ": " + fault;
    return faults;
}

}  // namespace bbsad::asset_tools
