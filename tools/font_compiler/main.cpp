// font-compiler: reads the 8×16 VGA font from a pixel TrueType font at build
// time and writes it as a C++ source: 256 glyphs in code page 437 order, 16
// bytes each, bit 7 the leftmost dot. The font is never drawn by hand.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "cp437/cp437.h"
#include "pixel_font.h"

namespace {

constexpr int glyph_width = 8;
constexpr int glyph_height = 16;

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw bbsad::font_tools::FontError(path.string() + ": cannot be read");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string font_source(const bbsad::font_tools::PixelFont& font, const std::string& font_name) {
    std::string out =
        "// The VGA's 8x16 text font, read by font-compiler from " + font_name +
        "\n"
        "// (fonts-pc: The Ultimate Oldschool PC Font Pack by VileR, https://int10h.org/,\n"
        "// CC BY-SA 4.0). Generated at build time: do not edit.\n"
        "#include \"platform/vga/font.h\"\n\n"
        "namespace bbsad::vga {\n\n"
        "const std::array<uint8_t, font_bytes> font = {{\n";
    char hex[8];
    for (int code = 0; code < 256; ++code) {
        const char32_t glyph = bbsad::cp437_to_unicode(uint8_t(code));
        const std::vector<uint8_t> rows = font.glyph_rows(glyph, glyph_width);
        out += "    ";
        for (uint8_t row : rows) {
            std::snprintf(hex, sizeof hex, "0x%02X,", row);
            out += hex;
        }
        char name[24];
        std::snprintf(name, sizeof name, "  // %02Xh U+%04X\n", code, unsigned(glyph));
        out += name;
    }
    out += "}};\n\n}  // namespace bbsad::vga\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: font-compiler FONT.ttf OUTPUT.cpp\n";
        return 2;
    }
    const std::filesystem::path font_path = argv[1];
    const std::filesystem::path out_path = argv[2];
    try {
        const bbsad::font_tools::PixelFont font(read_file(font_path), glyph_height);
        const std::string source = font_source(font, font_path.filename().string());
        const std::filesystem::path temporary = out_path.string() + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << source;
            out.close();
            if (!out)
                throw bbsad::font_tools::FontError(temporary.string() + ": cannot be written");
        }
        std::filesystem::rename(temporary, out_path);
    } catch (const std::exception& error) {
        std::cerr << "font-compiler: " << font_path.string() << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
