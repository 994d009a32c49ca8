// The compilers of the screen assets: each turns one readable source into the
// bytes of its region of the asset block, or throws AssetError naming the file
// and line of the first fault.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cell_art.h"
#include "source_file.h"

namespace bbsad::asset_tools {

enum class BubbleSide { a, b };  // A: the left figure speaks; B: the right one answers

// Facts about the frames and balloons that the show's drawing relies on.
struct FrameExtent {
    int first_column;  // the figure's pixels lie in these frame columns
    int last_column;
};
inline constexpr FrameExtent frame_extents[3] = {{1, 18}, {3, 19}, {2, 19}};

struct BubbleShape {
    int tail_first_column;  // window row 7 shows balloon only in these columns
    int tail_last_column;
    int clear_first_column;  // window rows 5-7 are plain green in these columns,
    int clear_last_column;   // where they lie over the figures' blocks
};
inline constexpr BubbleShape bubble_shape_a{3, 6, 0, 2};
inline constexpr BubbleShape bubble_shape_b{24, 27, 28, 29};

// A broken rule of a frame or a window, and the pixel row (frames) or window
// row (balloons) where it shows first.
struct ArtFault {
    int row;
    std::string message;
};

// The rules of frame `index` (0-2: A, B, C), on its 21 x 22 pixels.
std::optional<ArtFault> frame_fault(int index, const PixelGrid& pixels);

// The rules of a balloon window, on its 60 x 16 quarter-Cell pixels.
std::optional<ArtFault> window_fault(BubbleSide side, const PixelGrid& quarters);

// The attributes the closing screen may use, and their list as text.
bool closing_attribute_allowed(uint8_t attribute);
std::string closing_attribute_list();

std::vector<uint8_t> compile_figure_sheet(const SourceFile& source);  // 1,760 bytes
std::vector<uint8_t> compile_bubble_image(const SourceFile& source, BubbleSide side);
std::vector<uint8_t> compile_text_pages(const SourceFile& source);      // 1,224 bytes
std::vector<uint8_t> compile_credit_line(const SourceFile& source);     // 156 bytes
std::vector<uint8_t> compile_closing_screen(const SourceFile& source);  // 3,676 bytes

// The whole block from the sources in `source_dir` (figure.txt, bubble_a.txt,
// bubble_b.txt, pages.txt, credit.txt, closing.txt and, if present, song.txt).
std::vector<uint8_t> build_asset_block(const std::filesystem::path& source_dir);

}  // namespace bbsad::asset_tools
