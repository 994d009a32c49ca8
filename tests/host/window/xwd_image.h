// Reading what `xwd` writes (X Window Dump, version 7, a true-colour
// ZPixmap): the window's pixels as 0xFFRRGGBB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bbsad {

struct XwdImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Width 0 when `bytes` is not such a dump.
XwdImage parse_xwd(const std::string& bytes);

}  // namespace bbsad
