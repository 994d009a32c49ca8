// How many colours the terminal takes, and the SGR parameters that select a VGA
// colour in each case: 24-bit, the xterm 256-colour palette or the 16 ANSI
// colours. The mode is detected from the environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "result/result.h"

namespace bbsad {

// ansi_bbs is the 16 colours as terminals for code page 437 take them (ANSI.SYS
// and its heirs, SyncTERM): eight colour numbers, the foreground's intensity as
// bold (SGR 1, off only through SGR 0), and dark backgrounds. It is never
// detected: the door chooses it.
enum class ColorMode { ansi16, palette256, truecolor, ansi_bbs };

// The environment variables that tell the colour mode (null when unset).
struct ColorEnvironment {
    const char* bbsad_color = nullptr;  // BBSAD_COLOR: 16, 256 or truecolor, overrides
    const char* colorterm = nullptr;    // COLORTERM
    const char* term = nullptr;         // TERM
};

// Reads BBSAD_COLOR, COLORTERM and TERM from the process environment.
ColorEnvironment color_environment();

// BBSAD_COLOR's value as a mode: "16", "256", "truecolor" (or "24bit").
std::optional<ColorMode> parse_color_mode(std::string_view text);

// An Error of kind usage, naming the values BBSAD_COLOR takes, when it is set,
// not empty and holds no mode.
Status check_color_setting(const ColorEnvironment& env);

// BBSAD_COLOR when it names a mode; else COLORTERM truecolor or 24bit, or a
// TERM ending in "-direct", give 24-bit; a TERM containing "256color" gives
// 256 colours; anything else 16.
ColorMode detect_color_mode(const ColorEnvironment& env);

// Appends the SGR parameters (no CSI, no "m") that select VGA colour `colour`
// as the foreground, or as the background. In ansi_bbs only the colour number
// (30-37, 40-47): the intensity is the presenter's to set.
void append_foreground(ColorMode mode, uint8_t colour, std::string& out);
void append_background(ColorMode mode, uint8_t colour, std::string& out);

}  // namespace bbsad
