// Reading PNG files back in the tests: every pixel as 0xAARRGGBB, whatever
// the file's colour type, and its pHYs chunk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bbsad::testing_png {

struct PngFile {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, row by row
    bool indexed = false;
    std::optional<std::pair<uint32_t, uint32_t>> pixels_per_unit;  // pHYs x, y
};

// Empty (width 0) if the file cannot be read as a PNG.
PngFile read_png(const std::string& path);

}  // namespace bbsad::testing_png
