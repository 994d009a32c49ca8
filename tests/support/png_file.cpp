// libpng's read path with palette and bit-depth expansion to 8-bit RGB(A).
#include "support/png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace bbsad::testing_png {

namespace {

// libpng reports errors by longjmp, so nothing with a destructor lives in this frame.
bool read_whole(png_structp png, png_infop info, std::FILE* in) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, in);
    png_read_png(png, info, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16, nullptr);
    return true;
}

}  // namespace

PngFile read_png(const std::string& path) {
    PngFile file;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) return file;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!read_whole(png, info, in.get())) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngFile{};
    }
    file.width = int(png_get_image_width(png, info));
    file.height = int(png_get_image_height(png, info));
    file.indexed = png_get_valid(png, info, PNG_INFO_PLTE) != 0;
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit) != 0) file.pixels_per_unit = {x, y};
    const int channels = png_get_channels(png, info);
    png_bytepp rows = png_get_rows(png, info);
    file.pixels.resize(size_t(file.width) * size_t(file.height));
    for (int r = 0; r < file.height; ++r) {
        for (int c = 0; c < file.width; ++c) {
            const png_bytep p = rows[r] + c * channels;
            const uint32_t alpha = channels == 4 ? p[3] : 0xFF;
            file.pixels[size_t(r) * size_t(file.width) + size_t(c)] =
                alpha << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return file;
}

}  // namespace bbsad::testing_png
