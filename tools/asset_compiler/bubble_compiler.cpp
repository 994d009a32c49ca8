// A bubble image: eight rows of 80 Cells, of which only the 30-Cell window at
// columns 49-78 is ever shown. The window is drawn at twice the Cell
// resolution both ways, so that the balloon's outline steps by half Cells; each
// Cell's four quarters must split into halves (upper/lower or left/right).
#include "cell_art.h"
#include "screen_assets.h"

namespace bbsad::asset_tools {

namespace {

constexpr int window_columns = 30;
constexpr int window_rows = 8;
constexpr int window_first_column = 49;
constexpr int image_columns = 80;
constexpr int green = 2;
constexpr int grey = 7;
constexpr int text_first_row = 2, text_last_row = 4;
constexpr int text_first_column = 4, text_last_column = 27;
constexpr Cell text_cell{space_char, 0x78};
constexpr Cell balloon_fill{space_char, 0x77};
constexpr Cell tail_fill{full_block, 0x27};

// The Cell for four quarters (top-left, top-right, bottom-left, bottom-right).
// Rows 0-6 draw green on light grey (72h), the tail row light grey on green (27h).
std::optional<Cell> window_cell(int tl, int tr, int bl, int br, bool tail_row) {
    const bool all_green = tl == green && tr == green && bl == green && br == green;
    const bool all_grey = tl == grey && tr == grey && bl == grey && br == grey;
    if (all_green) return background_cell;
    if (all_grey) return tail_row ? tail_fill : balloon_fill;
    const uint8_t attribute = tail_row ? 0x27 : 0x72;
    const int ink = tail_row ? grey : green;  // the foreground colour of the attribute
    if (tl == tr && bl == br) return Cell{tl == ink ? upper_half : lower_half, attribute};
    if (tl == bl && tr == br) return Cell{tl == ink ? left_half : right_half, attribute};
    return std::nullopt;
}

}  // namespace

std::optional<ArtFault> window_fault(BubbleSide side, const PixelGrid& px) {
    const BubbleShape shape = side == BubbleSide::a ? bubble_shape_a : bubble_shape_b;
    const auto fault = [](int row, int column, const std::string& message) {
        return ArtFault{row, "window row " + std::to_string(row) + ", column " +
                                 std::to_string(column) + ": " + message};
    };
    for (int row = 0; row < window_rows; ++row) {
        for (int column = 0; column < window_columns; ++column) {
            const int tl = px[2 * row][2 * column], tr = px[2 * row][2 * column + 1];
            const int bl = px[2 * row + 1][2 * column], br = px[2 * row + 1][2 * column + 1];
            for (int c : {tl, tr, bl, br}) {
                if (c != green && c != grey) {
                    return fault(row, column, "a balloon is only green and light grey");
                }
            }
            const bool plain = tl == green && tr == green && bl == green && br == green;
            const bool text = row >= text_first_row && row <= text_last_row &&
                              column >= text_first_column && column <= text_last_column;
            if (text && !(tl == grey && tr == grey && bl == grey && br == grey)) {
                return fault(row, column, "the text area must be light grey");
            }
            if (row == 0 && (tl != green || tr != green)) {
                return fault(row, column, "the balloon starts at half height");
            }
            if (row == window_rows - 1 && !plain &&
                (column < shape.tail_first_column || column > shape.tail_last_column)) {
                return fault(row, column,
                             "the tail must stay in columns " +
                                 std::to_string(shape.tail_first_column) + "-" +
                                 std::to_string(shape.tail_last_column));
            }
            if (row >= 5 && !plain && column >= shape.clear_first_column &&
                column <= shape.clear_last_column) {
                return fault(row, column, "must be plain green, over the figure's block");
            }
            if (!window_cell(tl, tr, bl, br, row == window_rows - 1)) {
                return fault(row, column, "its quarters do not split into two halves");
            }
        }
    }
    return std::nullopt;
}

std::vector<uint8_t> compile_bubble_image(const SourceFile& source, BubbleSide side) {
    LineCursor cursor(source);
    Legend legend;
    legend.read(cursor);
    const SourceLine& header = cursor.take("the window header");
    if (split_words(header.text) != std::vector<std::u32string>{U"window"}) {
        source.fail(header, "expected \"window\"");
    }
    const PixelGrid px = read_pixels(cursor, legend, 2 * window_columns, 2 * window_rows, "window");
    if (!cursor.at_end()) source.fail(cursor.peek(), "unexpected line after the window");
    if (const auto fault = window_fault(side, px)) {
        source.fail(header.number + 1 + 2 * fault->row, fault->message);
    }

    std::vector<Cell> image(window_rows * image_columns, background_cell);
    for (int row = 0; row < window_rows; ++row) {
        for (int column = 0; column < window_columns; ++column) {
            const int tl = px[2 * row][2 * column], tr = px[2 * row][2 * column + 1];
            const int bl = px[2 * row + 1][2 * column], br = px[2 * row + 1][2 * column + 1];
            const bool text = row >= text_first_row && row <= text_last_row &&
                              column >= text_first_column && column <= text_last_column;
            image[row * image_columns + window_first_column + column] =
                text ? text_cell : *window_cell(tl, tr, bl, br, row == window_rows - 1);
        }
    }

    std::vector<uint8_t> bytes;
    for (const Cell& c : image) {
        bytes.push_back(c.character);
        bytes.push_back(c.attribute);
    }
    if (side == BubbleSide::b) bytes.pop_back();  // its last attribute would lie on page_counter
    return bytes;
}

}  // namespace bbsad::asset_tools
