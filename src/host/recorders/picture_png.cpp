// libpng reports errors by longjmp: everything that lives across the setjmp
// is plain data owned outside it, and the rows are built before writing.
#include "host/recorders/picture_png.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "host/vga/presentation.h"
#include "platform/vga/palette.h"

namespace bbsad {
namespace {

// Writes one picture as a PNG in one of two forms: the dots themselves as palette indices with
// non-square pixels, or a scaled RGB image with square ones. Either builder completes a PngImage,
// write_picture_png points a row table into its bytes, and write_png hands both to libpng. The
// image, the rows and the error string belong to write_picture_png, so they outlive a longjmp out
// of libpng and are freed normally.
struct PngImage {
    int width = 0;
    int height = 0;
    bool indexed = false;        // 4-bit palette indices, else 8-bit RGB
    std::vector<uint8_t> bytes;  // packed rows
    size_t row_bytes = 0;
    png_uint_32 pixels_per_unit_x = 1;
    png_uint_32 pixels_per_unit_y = 1;
};

PngImage dots_image(const vga::Picture& picture) {
    PngImage image;
    image.width = vga::picture_width;
    image.height = vga::picture_height;
    image.indexed = true;
    image.row_bytes = size_t(image.width) / 2;
    image.bytes.resize(image.row_bytes * size_t(image.height));
    // Two dots share a byte, the left one in the high half as PNG orders them: 0Ah and 03h give
    // A3h. The width is even, so no row needs padding and the loop can run across row ends. An
    // index above 15 would spill into its neighbour.
    for (size_t i = 0; i < picture.size(); i += 2)
        image.bytes[i / 2] = uint8_t(picture[i] << 4 | picture[i + 1]);
    // 720 dots across 4 units of width, 400 down 3 of height: 540:400 = 27:20.
    image.pixels_per_unit_x = 27;
    image.pixels_per_unit_y = 20;
    return image;
}

PngImage presented_image(const vga::Picture& picture, int scale) {
    vga::Scaler scaler(scale);
    PngImage image;
    image.width = scaler.width();
    image.height = scaler.height();
    image.row_bytes = size_t(image.width) * 3;
    std::vector<uint32_t> pixels(size_t(image.width) * size_t(image.height));
    scaler.present(picture, pixels.data(), size_t(image.width));
    image.bytes.resize(image.row_bytes * size_t(image.height));
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 00AA5500h gives AAh, 55h,
        // 00h.
        image.bytes[3 * i] = uint8_t(pixels[i] >> 16);
        image.bytes[3 * i + 1] = uint8_t(pixels[i] >> 8);
        image.bytes[3 * i + 2] = uint8_t(pixels[i]);
    }
    return image;
}

void on_png_error(png_structp png, png_const_charp message) {
    // The message is copied before the jump, and the handler must not return: libpng cannot go on
    // after an error.
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

// Passing an empty handler keeps libpng from printing warnings to stderr.
void on_png_warning(png_structp, png_const_charp) {}

// Returns false with `error` set; no C++ object is created between setjmp
// and the calls that may longjmp.
bool write_png(std::FILE* out, const PngImage& image, std::vector<png_bytep>& rows,
               std::string& error) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
    if (png == nullptr) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        // Reached with no message when the info struct could not be made; after a jump the handler
        // has already set one. `info` is not changed after setjmp, so it still holds its value
        // here.
        if (error.empty()) error = "out of memory";
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height),
                 image.indexed ? 4 : 8, image.indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i)
        palette[i] = {vga_palette[size_t(i)].r, vga_palette[size_t(i)].g, vga_palette[size_t(i)].b};
    if (image.indexed) png_set_PLTE(png, info, palette, 16);
    // With the unit unknown only the ratio counts: 27 dots across are as long as 20 down.
    png_set_pHYs(png, info, image.pixels_per_unit_x, image.pixels_per_unit_y,
                 PNG_RESOLUTION_UNKNOWN);
    // libpng keeps this pointer and does not copy the rows, so they must stay alive until the
    // write below is over.
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Status write_picture_png(std::FILE* out, const vga::Picture& picture, int scale) {
    const PngImage image = scale <= 0 ? dots_image(picture) : presented_image(picture, scale);
    std::vector<png_bytep> rows(size_t(image.height));
    // The cast is needed because libpng's row type is not const; writing only reads the rows.
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<png_bytep>(&image.bytes[y * image.row_bytes]);
    std::string error;
    if (!write_png(out, image, rows, error)) return Error{error};
    return {};
}

}  // namespace bbsad
