// The closing screen fitted to the palette it is left on. The show runs in
// the VGA's own colours where the terminal lets its palette be set; at the
// end the terminal gets its own palette back, and the closing screen, which
// stays, is drawn in the nearest of the terminal's own sixteen colours, with
// foreground and background kept apart where the VGA kept them apart.
#pragma once

#include <array>
#include <cstdint>

#include "platform/vga/palette.h"

namespace bbsad {

// The terminal's sixteen colours: entry n is what SGR 30+n (90+n-8) shows.
using TerminalColours = std::array<Rgb, 16>;

// The least contrast (WCAG's ratio of relative luminances) that text keeps
// on its background, where the VGA's own pair has at least as much.
inline constexpr double least_text_contrast = 2.0;

// The contrast ratio of two colours: 1 (none) to 21 (black and white).
double contrast_ratio(Rgb a, Rgb b);

// The attribute that shows `attribute` best in the terminal's colours, as
// VGA colour numbers that the 16-colour presenter sends as the entries
// chosen: the foreground any of the sixteen, the background one of the
// first eight (SGR 40-47). The pair nearest to the VGA's colours among those
// where two different VGA colours stay two different colours and, for text
// (`text`), the contrast stays at least the lesser of least_text_contrast
// and the VGA pair's own. Blink is kept.
uint8_t fitted_attribute(uint8_t attribute, bool text, const TerminalColours& colours);

// Every Cell of a 4000-byte screen fitted so; block and blank Cells are
// pictures, the others text.
void fit_screen(uint8_t* screen, const TerminalColours& colours);

}  // namespace bbsad
