// The VGA picture as a PNG file. Unscaled it is the 720×400 dots as 4-bit
// palette indices into the 16 VGA colours, with a pHYs chunk that makes each
// dot 1.35 times as tall as wide (27:20), as a 4:3 monitor showed them.
// Scaled it is the picture as the window presents it (platform/vga/
// presentation.h), 8-bit RGB with square pixels. No time or text chunks: the
// same picture gives the same bytes.
#pragma once

#include <cstdio>
#include <string>

#include "platform/vga/rasterizer.h"
#include "result/result.h"

namespace bbsad {

// scale 0: the dots; 1 or more: the 4:3 presentation at that whole scale.
// An Error with libpng's reason when writing fails.
Status write_picture_png(std::FILE* out, const vga::Picture& picture, int scale);

}  // namespace bbsad
