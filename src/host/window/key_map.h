// SDL's key events as the PC keyboard sends them: the scan code set 1 make
// code on a press and make + 80h on the release. Keys that the keyboard sends
// with an E0h prefix (arrows, the right Ctrl and Alt, the keypad's Enter and
// slash, the editing block) leave their second byte in the data port, so that
// is their code. `q` counts as Esc, as in the terminal.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "platform/keyboard_latch.h"

namespace bbsad {

// The set 1 make code of a key, if the PC keyboard has it.
std::optional<uint8_t> make_code_of(SDL_Scancode key);

// The byte the data port holds after a key event: make or break code.
std::optional<uint8_t> scan_code_of(const SDL_KeyboardEvent& event);

// Alt+Enter or F11 pressed: the window's fullscreen switch, not a key for the show.
bool is_fullscreen_toggle(const SDL_KeyboardEvent& event);

// One key event of the window during the show. The fullscreen switch is the
// window's, not the show's: true, and the latch is left alone. Any other key
// the PC keyboard has goes into the latch; keys it lacks are dropped.
bool deliver_key(const SDL_KeyboardEvent& event, KeyboardLatch& latch);

}  // namespace bbsad
