// FreeType opens the face and renders each glyph unhinted at one pixel per
// dot. A pixel font's outline is made of straight edges on the dot grid, so
// its unhinted points are whole pixels and its anti-aliased rendering has
// only full and empty pixels; anything else is a font this compiler refuses.
#include "pixel_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>

namespace bbsad::font_tools {

namespace {

// FreeType's own wording for its error codes (Debian builds it without them).
std::string error_text(FT_Error error) {
#undef FTERRORS_H_
// Undefining the guard lets the error header be included again, inside this function, where the
// macros turn its list into a switch. A code without an entry reaches the numbered message below.
#define FT_ERRORDEF(e, v, s) \
    case v:                  \
        return s;
#define FT_ERROR_START_LIST switch (error) {
#define FT_ERROR_END_LIST }
#include FT_ERRORS_H
    return "FreeType error " + std::to_string(error);
}

std::string code_point_name(char32_t code_point) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", unsigned(code_point));
    return name;
}

}  // namespace

// The face is released before the library that owns it, and the null checks cover a constructor
// that stopped halfway.
struct PixelFont::Library {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Library() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

PixelFont::PixelFont(std::vector<uint8_t> file, int rows)
    : file_(std::move(file)), rows_(rows), freetype_(new Library) {
    // A constructor that throws never runs its own destructor, so the catch below must delete
    // `freetype_` itself.
    try {
        if (file_.empty()) throw FontError("the file is empty");
        if (const FT_Error e = FT_Init_FreeType(&freetype_->library))
            throw FontError("FreeType cannot start: " + error_text(e));
        // FreeType keeps using this buffer in place, so `file_` must stay unchanged until the face
        // is released.
        if (const FT_Error e = FT_New_Memory_Face(freetype_->library, file_.data(),
                                                  FT_Long(file_.size()), 0, &freetype_->face))
            throw FontError("not a font FreeType can read (" + error_text(e) + ")");
        const FT_Face face = freetype_->face;
        if (!FT_IS_SCALABLE(face)) throw FontError("not an outline font");
        if (face->units_per_EM % rows_ != 0)
            throw FontError("the em (" + std::to_string(face->units_per_EM) + " units) is not " +
                            std::to_string(rows_) + " whole dots");
        // An em of 1600 units over 16 rows gives 100 units per dot; an ascender of 1200 then puts
        // 12 rows above the baseline.
        const int units_per_dot = face->units_per_EM / rows_;
        if (face->ascender % units_per_dot != 0)
            throw FontError("the ascender is not on the dot grid");
        ascender_dots_ = face->ascender / units_per_dot;
        if (const FT_Error e = FT_Select_Charmap(face, FT_ENCODING_UNICODE))
            throw FontError("no Unicode character map (" + error_text(e) + ")");
        // Width 0 means the same as the height. The em becomes `rows_` pixels tall, which makes
        // one dot one pixel.
        if (const FT_Error e = FT_Set_Pixel_Sizes(face, 0, FT_UInt(rows_)))
            throw FontError("cannot be set to " + std::to_string(rows_) +
                            " pixels: " + error_text(e));
    } catch (...) {
        delete freetype_;
        throw;
    }
}

PixelFont::~PixelFont() {
    delete freetype_;
}

std::vector<uint8_t> PixelFont::glyph_rows(char32_t code_point, int width) const {
    // Each load overwrites the face's single glyph slot, so this const method still changes shared
    // state.
    const FT_Face face = freetype_->face;
    const std::string name = code_point_name(code_point);
    const FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(code_point));
    if (glyph == 0) throw FontError("the font has no glyph for " + name);
    // Hinting could move points off the grid, and an embedded bitmap would bring no outline to
    // check.
    if (const FT_Error e = FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
        throw FontError("the glyph of " + name + " cannot be loaded: " + error_text(e));
    const FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        throw FontError("the glyph of " + name + " is not an outline");

    // Every point on a whole pixel (26.6 fixed point) and on the curve.
    const FT_Outline& outline = slot->outline;
    // 64 units make a pixel: 128 is pixel 2, while 96 is one and a half and is refused.
    for (int p = 0; p < outline.n_points; ++p) {
        if (outline.points[p].x % 64 != 0 || outline.points[p].y % 64 != 0)
            throw FontError("an outline of " + name + " is off the dot grid");
        if (FT_CURVE_TAG(outline.tags[p]) != FT_CURVE_TAG_ON)
            throw FontError("the outline of " + name + " is curved, not a pixel font's");
    }

    std::vector<uint8_t> rows(size_t(rows_), 0);
    if (outline.n_points == 0) return rows;  // an empty glyph, such as the space
    if (const FT_Error e = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL))
        throw FontError("the glyph of " + name + " cannot be rendered: " + error_text(e));
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        // The pitch can be negative, so the product is taken in a signed type; an unsigned one
        // would wrap.
        const unsigned char* line = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
        for (unsigned x = 0; x < bitmap.width; ++x) {
            if (line[x] == 0) continue;
            if (line[x] != 255)
                throw FontError("a dot of " + name + " only partly covers its pixel");
            const int row = ascender_dots_ - slot->bitmap_top + int(y);
            const int column = slot->bitmap_left + int(x);
            if (row < 0 || row >= rows_ || column < 0 || column >= width)
                throw FontError("an outline of " + name + " leaves the cell");
            // Column 0 sets 0x80 and column 7 sets 0x01; a `width` above 8 would shift dots out of
            // the byte.
            rows[size_t(row)] |= uint8_t(0x80 >> column);
        }
    }
    return rows;
}

}  // namespace bbsad::font_tools
