// The terminal's input bytes turned into PC keyboard events: every key the
// terminal reports becomes the scan code the PC's keyboard would have sent,
// and the terminal's replies to the keyboard-protocol query and the device
// attributes request are recognised and never taken for keys. Pure: bytes in,
// latch updates and protocol events out, no I/O and no clock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/keyboard_latch.h"
#include "platform/vga/palette.h"

namespace bbsad {

// How the terminal reports keys, as far as its replies have told so far.
enum class KeyboardProtocol {
    unknown,  // no reply yet: legacy bytes, and a kitty reply may still come
    kitty,    // the kitty protocol's reply came before the device attributes
    legacy,   // the device attributes came first (or alone)
};

// What the last feeds brought besides key events.
struct InputEvents {
    bool kitty_detected = false;    // the protocol just became KeyboardProtocol::kitty
    bool interrupt = false;         // Ctrl-C
    bool suspend = false;           // Ctrl-Z
    bool palette_detected = false;  // a palette colour query was answered in time
};

// The code latched for a key that has no place on the PC keyboard (a
// non-ASCII character, a keypad or media key of the kitty protocol). It is
// the keyboard's own "no key" byte and never reads as Esc.
inline constexpr uint8_t unmapped_key_make = 0x00;

// q and Q (without Ctrl or Alt) end the show as Esc does: the show sees
// Esc's make code on their press and its release code on their release.
constexpr bool is_quit_key(uint32_t character) {
    return character == 'q' || character == 'Q';
}

class InputParser {
public:
    // Takes the bytes one read of the terminal gave. An empty feed means a
    // poll found nothing: an ESC that ended the previous feed was then a lone
    // Esc key press, since terminals send every sequence in one write.
    void feed(std::string_view bytes, KeyboardLatch& latch);

    // The events since the last call, which clears them.
    InputEvents take_events();

    KeyboardProtocol protocol() const { return protocol_; }
    // True once the device attributes, the last of the replies, have come.
    bool replies_complete() const { return attributes_seen_; }
    // True when the terminal answered the palette colour query (OSC 4) before
    // the device attributes: it takes palette changes.
    bool palette_answered() const { return palette_answered_; }
    // The terminal's own sixteen colours (entry n is what SGR 30+n, or 90+n-8,
    // shows), once it has answered the query of every one of them.
    std::optional<std::array<Rgb, 16>> terminal_colours() const;

    // Longest control sequence kept; longer ones are read to their end and dropped.
    static constexpr int max_sequence = 32;
    // Longest string (OSC, DCS, APC, PM) waited through before giving up on it.
    static constexpr int max_string = 512;

private:
    enum class State { ground, escape, csi, ss3, string };

    void ground_byte(uint8_t byte, KeyboardLatch& latch);
    void escape_byte(uint8_t byte, KeyboardLatch& latch);
    void sequence_byte(uint8_t byte, KeyboardLatch& latch);
    void string_byte(uint8_t byte, KeyboardLatch& latch);
    void dispatch_csi(uint8_t final_byte, KeyboardLatch& latch);
    void dispatch_ss3(uint8_t final_byte, KeyboardLatch& latch);
    void dispatch_string();
    void kitty_key(int code, int modifiers, int event, KeyboardLatch& latch);
    void start_sequence(State state);

    State state_ = State::ground;
    bool escape_in_string_ = false;  // the ESC may begin the string terminator ESC '\'
    std::array<char, max_sequence> sequence_{};
    int sequence_length_ = 0;
    bool sequence_overflow_ = false;
    int string_length_ = 0;
    char string_kind_ = 0;                // ']' OSC, 'P' DCS, '_' APC, '^' PM
    std::array<char, 32> string_head_{};  // the string's first bytes
    std::array<std::optional<Rgb>, 16> palette_colours_{};
    KeyboardProtocol protocol_ = KeyboardProtocol::unknown;
    bool attributes_seen_ = false;
    bool palette_answered_ = false;
    InputEvents events_;
};

}  // namespace bbsad
