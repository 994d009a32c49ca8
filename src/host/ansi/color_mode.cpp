// Colour mode detection and the SGR parameters of each colour mode. Bright VGA
// colours (08h-0Fh) use the aixterm codes 90-97 in the 16-colour mode.
#include "host/ansi/color_mode.h"

#include <cstdlib>

#include "host/ansi/vga_palette.h"

namespace bbsad {
namespace {

// Turns environment strings into a ColorMode, and a ColorMode plus a VGA colour into SGR parameter
// text. The environment is read once into a ColorEnvironment, which check_color_setting and
// detect_color_mode then judge without touching the process, so either can be given made-up
// values. The append functions share no state: they add to the caller's string, which must supply
// the CSI, separators and final "m".
void append_number(int n, std::string& out) {
    out += std::to_string(n);
}

void append_rgb(Rgb c, std::string& out) {
    append_number(c.r, out);
    out += ';';
    append_number(c.g, out);
    out += ';';
    append_number(c.b, out);
}

}  // namespace

ColorEnvironment color_environment() {
    // These pointers refer to the environment itself, not to copies, so a later setenv or putenv
    // can invalidate them.
    return {std::getenv("BBSAD_COLOR"), std::getenv("COLORTERM"), std::getenv("TERM")};
}

std::optional<ColorMode> parse_color_mode(std::string_view text) {
    // Matching is exact and case-sensitive: "TrueColor" gives no mode.
    if (text == "16") return ColorMode::ansi16;
    if (text == "256") return ColorMode::palette256;
    if (text == "truecolor" || text == "24bit") return ColorMode::truecolor;
    return std::nullopt;
}

Status check_color_setting(const ColorEnvironment& env) {
    if (env.bbsad_color == nullptr || *env.bbsad_color == 0) return {};
    if (parse_color_mode(env.bbsad_color)) return {};
    std::string shown;
    for (const char* p = env.bbsad_color; *p != 0 && shown.size() < 40; ++p) {
        // Whether char is signed or not, bytes from 80h up fail one of the two tests and become
        // '?'.
        shown += (*p >= 0x20 && *p < 0x7F) ? *p : '?';  // nothing that could steer the terminal
    }
    return Error{"BBSAD_COLOR=" + shown + " is no colour mode: use 16, 256, truecolor or 24bit",
                 Error::Kind::usage};
}

ColorMode detect_color_mode(const ColorEnvironment& env) {
    if (env.bbsad_color != nullptr) {
        // An unknown value falls through to detection here; only check_color_setting reports it.
        if (auto mode = parse_color_mode(env.bbsad_color)) return *mode;
    }
    const std::string_view colorterm = env.colorterm != nullptr ? env.colorterm : "";
    const std::string_view term = env.term != nullptr ? env.term : "";
    // Tested before "256color", so COLORTERM=truecolor wins over TERM=xterm-256color.
    if (colorterm == "truecolor" || colorterm == "24bit" || term.ends_with("-direct")) {
        return ColorMode::truecolor;
    }
    if (term.find("256color") != std::string_view::npos) return ColorMode::palette256;
    return ColorMode::ansi16;
}

void append_foreground(ColorMode mode, uint8_t colour, std::string& out) {
    // Keeps the palette index within 0-15: 1Ch selects 0Ch.
    colour &= 0x0F;
    switch (mode) {
        case ColorMode::truecolor:
            out += "38;2;";
            append_rgb(vga_palette[colour], out);
            break;
        case ColorMode::palette256:
            out += "38;5;";
            append_number(xterm256_of_vga(colour), out);
            break;
        case ColorMode::ansi16:
            append_number((vga_is_bright(colour) ? 90 : 30) + ansi_of_vga(colour), out);
            break;
        case ColorMode::ansi_bbs:
            // Intensity is dropped, so 0Ch and 04h give the same number.
            append_number(30 + ansi_of_vga(colour & 7), out);
            break;
    }
}

void append_background(ColorMode mode, uint8_t colour, std::string& out) {
    colour &= 0x0F;
    switch (mode) {
        case ColorMode::truecolor:
            out += "48;2;";
            append_rgb(vga_palette[colour], out);
            break;
        case ColorMode::palette256:
            out += "48;5;";
            append_number(xterm256_of_vga(colour), out);
            break;
        case ColorMode::ansi16:
            // Bright backgrounds start at 100: 0Ch counts from 100, 04h from 40.
            append_number((vga_is_bright(colour) ? 100 : 40) + ansi_of_vga(colour), out);
            break;
        case ColorMode::ansi_bbs:
            append_number(40 + ansi_of_vga(colour & 7), out);
            break;
    }
}

}  // namespace bbsad
