// The art scene's files: ANSI, BIN and XBin screens and ANSImations, each
// with its SAUCE record.
#include "host/recorders/art_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/ansi/presenter.h"
#include "platform/vga/font.h"
#include "platform/vga/palette.h"

namespace bbsad {

namespace {

// SAUCE's numbers are little-endian.
void put_u16(std::string& out, uint16_t value) {
    out += char(value & 0xFF);
    out += char(value >> 8);
}

void put_u32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += char((value >> shift) & 0xFF);
}

// A character field: cut to `width`, padded with `pad`.
void put_field(std::string& out, std::string_view text, size_t width, char pad) {
    const std::string_view cut = text.substr(0, std::min(text.size(), width));
    out += cut;
    out.append(width - cut.size(), pad);
}

// The ANSI colour number of a VGA colour (its low three bits): ANSI counts
// red as 1 and blue as 4, the VGA the other way round.
int ansi_color(uint8_t vga_color) {
    return ((vga_color & 1) << 2) | (vga_color & 2) | ((vga_color & 4) >> 2);
}

// The ANSI-BBS pen: colour numbers, bold (bright foreground) and blink
// (bright background with iCE colours).
struct BbsPen {
    int foreground = 7;
    int background = 0;
    bool bold = false;
    bool blink = false;
    friend bool operator==(const BbsPen&, const BbsPen&) = default;
};

BbsPen pen_of(uint8_t attribute) {
    return {ansi_color(attribute_foreground(attribute)),
            ansi_color(attribute_background(attribute)), (attribute & 0x08) != 0,
            attribute_blink(attribute)};
}

// Appends the SGR sequence that takes `pen` (none: unknown) to `want`.
void append_sgr(std::optional<BbsPen>& pen, const BbsPen& want, std::string& out) {
    if (pen && *pen == want) return;
    std::string params;
    auto add = [&params](int n) {
        if (!params.empty()) params += ';';
        params += std::to_string(n);
    };
    BbsPen from;
    if (!pen || (pen->bold && !want.bold) || (pen->blink && !want.blink)) {
        add(0);  // only a reset turns bold or blink off in ANSI-BBS
    } else {
        from = *pen;
    }
    if (want.bold && !from.bold) add(1);
    if (want.blink && !from.blink) add(5);
    if (want.foreground != from.foreground) add(30 + want.foreground);
    if (want.background != from.background) add(40 + want.background);
    out += "\x1b[";
    out += params;
    out += 'm';
    pen = want;
}

constexpr std::string_view save_cursor = "\x1b[s";
constexpr std::string_view restore_cursor = "\x1b[u";
constexpr std::string_view default_rendition = "\x1b[0m";

// XBin's header flags.
constexpr uint8_t xbin_palette = 0x01;
constexpr uint8_t xbin_font = 0x02;
constexpr uint8_t xbin_non_blink = 0x08;  // iCE colours

}  // namespace

std::optional<ArtFormat> art_format_of(std::string_view path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".ans") return ArtFormat::ans;
    if (extension == ".bin") return ArtFormat::bin;
    if (extension == ".xb") return ArtFormat::xb;
    return std::nullopt;
}

std::string sauce_bytes(const SauceRecord& record) {
    std::string out = "SAUCE00";
    put_field(out, record.credits.title, 35, ' ');
    put_field(out, record.credits.author, 20, ' ');
    put_field(out, record.credits.group, 20, ' ');
    put_field(out, record.credits.date, 8, ' ');
    put_u32(out, record.file_size);
    out += char(record.data_type);
    out += char(record.file_type);
    for (const uint16_t info : record.type_info) put_u16(out, info);
    out += '\0';  // no comment lines
    out += char(record.flags);
    put_field(out, record.font, 22, '\0');
    return out;
}

uint8_t ans_glyph_byte(uint8_t code) {
    // A viewer takes NUL and SUB (the end of the file) as controls too; the
    // rest as a terminal that draws the control range does.
    if (code == 0x00) return ' ';   // both are blank
    if (code == 0x1A) return 0x10;  // right arrow: right pointer
    return cp437_wire_byte(code);
}

std::string ans_screen(std::span<const uint8_t, screen_size> memory) {
    std::string out(default_rendition);
    std::optional<BbsPen> pen = BbsPen{};
    for (int row = 0; row < screen_rows; ++row) {
        for (int column = 0; column < screen_columns; ++column) {
            const size_t cell = size_t(row * screen_columns + column) * 2;
            if (column == screen_columns - 1) out += save_cursor;
            append_sgr(pen, pen_of(memory[cell + 1]), out);
            out += char(ans_glyph_byte(memory[cell]));
            if (column == screen_columns - 1) out += restore_cursor;
        }
        if (row == screen_rows - 1) out += default_rendition;
        out += "\r\n";
    }
    return out;
}

std::string xbin_screen(std::span<const uint8_t, screen_size> memory) {
    std::string out = "XBIN\x1A";
    put_u16(out, uint16_t(screen_columns));
    put_u16(out, uint16_t(screen_rows));
    out += char(vga::glyph_rows);
    out += char(xbin_palette | xbin_font | xbin_non_blink);
    // The DAC's registers hold six bits a component; mode 03h's colours are
    // the 8-bit ones with the low two bits dropped (AAh is 2Ah, FFh is 3Fh).
    for (const Rgb& color : vga_palette) {
        out += char(color.r >> 2);
        out += char(color.g >> 2);
        out += char(color.b >> 2);
    }
    out.append(reinterpret_cast<const char*>(vga::font.data()), vga::font.size());
    out.append(reinterpret_cast<const char*>(memory.data()), memory.size());
    return out;
}

std::string art_screen_file(ArtFormat format, std::span<const uint8_t, screen_size> memory,
                            const ArtCredits& credits) {
    std::string data;
    SauceRecord sauce;
    sauce.credits = credits;
    switch (format) {
        case ArtFormat::ans:
            data = ans_screen(memory);
            sauce.data_type = sauce_data_character;
            sauce.file_type = sauce_file_ansi;
            sauce.type_info = {uint16_t(screen_columns), uint16_t(screen_rows), 0, 0};
            sauce.flags = sauce_flags_ice_9px_legacy;
            sauce.font = sauce_font_vga;
            break;
        case ArtFormat::bin:
            data.assign(reinterpret_cast<const char*>(memory.data()), memory.size());
            // A BIN's file type is its width in Cells, halved.
            sauce.data_type = sauce_data_binary_text;
            sauce.file_type = uint8_t(screen_columns / 2);
            sauce.flags = sauce_flags_ice_9px_legacy;
            sauce.font = sauce_font_vga;
            break;
        case ArtFormat::xb:
            data = xbin_screen(memory);
            sauce.data_type = sauce_data_xbin;
            sauce.type_info = {uint16_t(screen_columns), uint16_t(screen_rows), 0, 0};
            break;
    }
    sauce.file_size = uint32_t(data.size());
    data += char(sauce_eof);
    data += sauce_bytes(sauce);
    return data;
}

std::string ansimation_file(std::string_view stream, const ArtCredits& credits) {
    SauceRecord sauce;
    sauce.credits = credits;
    sauce.data_type = sauce_data_character;
    sauce.file_type = sauce_file_ansimation;
    sauce.type_info = {uint16_t(screen_columns), uint16_t(screen_rows), 0, 0};
    sauce.flags = sauce_flags_ice_9px_legacy;
    sauce.font = sauce_font_vga;
    sauce.file_size = uint32_t(stream.size());
    std::string out(stream);
    out += char(sauce_eof);
    out += sauce_bytes(sauce);
    return out;
}

}  // namespace bbsad
