// The input state machine: ground bytes, ESC, CSI and SS3 sequences and the
// strings some terminals reply with. Keys map to scan code set 1 of a US
// keyboard; releases (kitty protocol only) add 80h to the make code.
#include "host/ansi/input_parser.h"

#include <algorithm>
#include <utility>

namespace bbsad {
namespace {

constexpr uint8_t key_backspace = 0x0E;
constexpr uint8_t key_tab = 0x0F;
constexpr uint8_t key_enter = 0x1C;
constexpr uint8_t key_space = 0x39;
constexpr uint8_t key_f1 = 0x3B;
constexpr uint8_t key_home = 0x47;
constexpr uint8_t key_up = 0x48;
constexpr uint8_t key_page_up = 0x49;
constexpr uint8_t key_left = 0x4B;
constexpr uint8_t key_centre = 0x4C;
constexpr uint8_t key_right = 0x4D;
constexpr uint8_t key_end = 0x4F;
constexpr uint8_t key_down = 0x50;
constexpr uint8_t key_page_down = 0x51;
constexpr uint8_t key_insert = 0x52;
constexpr uint8_t key_delete = 0x53;
constexpr uint8_t key_f11 = 0x57;
constexpr uint8_t key_f12 = 0x58;

constexpr uint8_t byte_escape = 0x1B;
constexpr uint8_t byte_ctrl_c = 0x03;
constexpr uint8_t byte_ctrl_z = 0x1A;

constexpr int kitty_escape = 27;
constexpr int kitty_modifier_alt = 2;
constexpr int kitty_modifier_ctrl = 4;
constexpr int kitty_modifier_super = 8;
constexpr int kitty_event_press = 1;
constexpr int kitty_event_release = 3;

// The make code of the key that types `c` on a US keyboard (shifted or not),
// or unmapped_key_make.
constexpr uint8_t ascii_key(uint8_t c) {
    constexpr std::string_view rows[] = {
        "1234567890-=",  // 02h..0Dh
        "qwertyuiop[]",  // 10h..1Bh
        "asdfghjkl;'`",  // 1Eh..29h
        "\\zxcvbnm,./",  // 2Bh..35h
    };
    constexpr std::string_view shifted[] = {
        "!@#$%^&*()_+",
        "QWERTYUIOP{}",
        "ASDFGHJKL:\"~",
        "|ZXCVBNM<>?",
    };
    constexpr uint8_t row_start[] = {0x02, 0x10, 0x1E, 0x2B};
    if (c == ' ') return key_space;
    for (int r = 0; r < 4; ++r) {
        for (size_t i = 0; i < rows[r].size(); ++i) {
            if (rows[r][i] == char(c) || shifted[r][i] == char(c)) {
                return uint8_t(row_start[r] + i);
            }
        }
    }
    return unmapped_key_make;
}

// The key behind a byte of legacy input: printable ASCII, or a control code
// typed with Ctrl (Ctrl-A is 01h, and so on).
constexpr uint8_t byte_key(uint8_t byte) {
    switch (byte) {
        case '\r':
        case '\n':
            return key_enter;
        case '\t':
            return key_tab;
        case 0x08:
        case 0x7F:
            return key_backspace;
        case 0x00:
            return ascii_key('2');  // Ctrl-@
        case 0x1C:
            return ascii_key('\\');
        case 0x1D:
            return ascii_key(']');
        case 0x1E:
            return ascii_key('6');
        case 0x1F:
            return ascii_key('-');
        default:
            break;
    }
    if (byte >= 0x01 && byte <= 0x1A) return ascii_key(uint8_t('a' + byte - 1));
    if (byte < 0x80) return ascii_key(byte);
    return unmapped_key_make;
}

// Field `index` of a parameter string "a:b;c:d", subfield `sub`; `fallback`
// where it is absent or empty.
int parameter(std::string_view params, int index, int sub, int fallback) {
    size_t pos = 0;
    for (int i = 0; i < index; ++i) {
        pos = params.find(';', pos);
        if (pos == std::string_view::npos) return fallback;
        ++pos;
    }
    std::string_view field = params.substr(pos, params.find(';', pos) - pos);
    pos = 0;
    for (int i = 0; i < sub; ++i) {
        pos = field.find(':', pos);
        if (pos == std::string_view::npos) return fallback;
        ++pos;
    }
    int value = 0;
    bool any = false;
    for (; pos < field.size() && field[pos] >= '0' && field[pos] <= '9'; ++pos) {
        if (value < 1'000'000) value = value * 10 + (field[pos] - '0');
        any = true;
    }
    return any ? value : fallback;
}

// The key of a CSI sequence that ends in '~' ("CSI 5 ~" is Page Up).
uint8_t tilde_key(int number) {
    switch (number) {
        case 1:
        case 7:
            return key_home;
        case 2:
            return key_insert;
        case 3:
            return key_delete;
        case 4:
        case 8:
            return key_end;
        case 5:
            return key_page_up;
        case 6:
            return key_page_down;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return uint8_t(key_f1 + number - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return uint8_t(key_f1 + 5 + number - 17);
        case 23:
            return key_f11;
        case 24:
            return key_f12;
        default:
            return unmapped_key_make;
    }
}

// The key of a sequence that ends in a letter (CSI A, SS3 P, "CSI 1;5 A").
uint8_t letter_key(uint8_t final_byte) {
    switch (final_byte) {
        case 'A':
            return key_up;
        case 'B':
            return key_down;
        case 'C':
            return key_right;
        case 'D':
            return key_left;
        case 'E':
            return key_centre;
        case 'H':
            return key_home;
        case 'F':
            return key_end;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return uint8_t(key_f1 + final_byte - 'P');
        case 'Z':
            return key_tab;  // Shift-Tab
        case 'M':
            return key_enter;  // keypad Enter in application mode
        default:
            return unmapped_key_make;
    }
}

bool is_final(uint8_t byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

}  // namespace

void InputParser::feed(std::string_view bytes, KeyboardLatch& latch) {
    if (bytes.empty()) {
        if (state_ == State::escape) {
            // Nothing followed the ESC: the Esc key itself.
            latch.key_event(KeyboardLatch::esc_make);
            state_ = State::ground;
            escape_in_string_ = false;
        }
        return;
    }
    for (char c : bytes) {
        const auto byte = uint8_t(c);
        switch (state_) {
            case State::ground:
                ground_byte(byte, latch);
                break;
            case State::escape:
                escape_byte(byte, latch);
                break;
            case State::csi:
            case State::ss3:
                sequence_byte(byte, latch);
                break;
            case State::string:
                string_byte(byte, latch);
                break;
        }
    }
}

InputEvents InputParser::take_events() {
    const InputEvents events = events_;
    events_ = {};
    return events;
}

void InputParser::ground_byte(uint8_t byte, KeyboardLatch& latch) {
    if (byte == byte_escape) {
        state_ = State::escape;
        escape_in_string_ = false;
    } else if (byte == byte_ctrl_c) {
        events_.interrupt = true;
    } else if (byte == byte_ctrl_z) {
        events_.suspend = true;
    } else if (byte >= 0x80 && byte < 0xC0) {
        // The rest of a UTF-8 character whose first byte was the key.
    } else if (is_quit_key(byte)) {
        latch.key_event(KeyboardLatch::esc_make);  // held until another key, as a lone Esc
    } else {
        latch.key_event(byte_key(byte));
    }
}

void InputParser::escape_byte(uint8_t byte, KeyboardLatch& latch) {
    const bool after_string = escape_in_string_;
    escape_in_string_ = false;
    switch (byte) {
        case '[':
            start_sequence(State::csi);
            return;
        case 'O':
            start_sequence(State::ss3);
            return;
        case ']':
        case 'P':
        case '_':
        case '^':
            state_ = State::string;
            string_kind_ = char(byte);
            string_length_ = 0;
            string_head_ = {};
            return;
        case byte_escape:
            // ESC ESC: the first was a key of its own; the second may begin a sequence.
            if (!after_string) latch.key_event(KeyboardLatch::esc_make);
            return;
        default:
            break;
    }
    state_ = State::ground;
    if (after_string && byte == '\\') {  // the string terminator
        dispatch_string();
        return;
    }
    if (byte < 0x20) {
        // ESC then a control byte: Alt with a Ctrl key, or Ctrl-C and Ctrl-Z
        // straight after a lone Esc; the control keeps its meaning.
        ground_byte(byte, latch);
        return;
    }
    latch.key_event(byte_key(byte));  // Alt + key
}

void InputParser::start_sequence(State state) {
    state_ = state;
    sequence_length_ = 0;
    sequence_overflow_ = false;
}

void InputParser::sequence_byte(uint8_t byte, KeyboardLatch& latch) {
    if (byte == byte_escape) {
        // A sequence broken off by a new ESC: drop it and start over.
        state_ = State::escape;
        return;
    }
    if (byte == 0x7F) return;  // DEL is ignored inside a sequence, as on a VT
    if (byte < 0x20 || byte >= 0x80) {
        // Not part of any sequence: drop the sequence, keep the byte.
        state_ = State::ground;
        ground_byte(byte, latch);
        return;
    }
    if (is_final(byte)) {
        const State kind = state_;
        state_ = State::ground;
        if (sequence_overflow_) return;
        if (kind == State::csi) {
            dispatch_csi(byte, latch);
        } else {
            dispatch_ss3(byte, latch);
        }
        return;
    }
    if (sequence_length_ < max_sequence) {
        sequence_[sequence_length_++] = char(byte);
    } else {
        sequence_overflow_ = true;
    }
}

void InputParser::string_byte(uint8_t byte, KeyboardLatch& latch) {
    if (byte == byte_escape) {
        state_ = State::escape;
        escape_in_string_ = true;
        return;
    }
    if (byte == 0x07) {  // BEL ends an OSC string
        state_ = State::ground;
        dispatch_string();
        return;
    }
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
        // Cancelled, or keys typed into a string that never ends.
        state_ = State::ground;
        ground_byte(byte, latch);
        return;
    }
    if (size_t(string_length_) < string_head_.size())
        string_head_[size_t(string_length_)] = char(byte);
    if (++string_length_ > max_string) state_ = State::ground;
}

namespace {

// One channel of an X colour value (rgb:RRRR/GGGG/BBBB): 1 to 4 hex digits, scaled to 8 bits.
std::optional<uint8_t> colour_channel(std::string_view digits) {
    if (digits.empty() || digits.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) return std::nullopt;
        value = value * 16 + unsigned(d);
    }
    const unsigned top = (1u << (4 * digits.size())) - 1;
    return uint8_t((value * 255 + top / 2) / top);
}

// "4;N;rgb:R/G/B", a palette entry's answer: N and its colour.
std::optional<std::pair<int, Rgb>> palette_answer(std::string_view text) {
    if (!text.starts_with("4;")) return std::nullopt;
    text.remove_prefix(2);
    const size_t semicolon = text.find(';');
    if (semicolon == std::string_view::npos || semicolon == 0 || semicolon > 2) {
        return std::nullopt;
    }
    int entry = 0;
    for (char c : text.substr(0, semicolon)) {
        if (c < '0' || c > '9') return std::nullopt;
        entry = entry * 10 + (c - '0');
    }
    text.remove_prefix(semicolon + 1);
    if (entry > 15 || !text.starts_with("rgb:")) return std::nullopt;
    text.remove_prefix(4);
    std::array<uint8_t, 3> channels{};
    for (size_t i = 0; i < 3; ++i) {
        const size_t slash = i < 2 ? text.find('/') : text.size();
        if (slash == std::string_view::npos) return std::nullopt;
        const std::optional<uint8_t> channel = colour_channel(text.substr(0, slash));
        if (!channel) return std::nullopt;
        channels[i] = *channel;
        text.remove_prefix(std::min(slash + 1, text.size()));
    }
    return std::pair{entry, Rgb{channels[0], channels[1], channels[2]}};
}

}  // namespace

void InputParser::dispatch_string() {
    // A colour of the palette, as asked for ("OSC 4 ; n ; ?"): the terminal
    // keeps a palette that can be set. Only an answer before the device
    // attributes counts, as for the keyboard protocol.
    const std::string_view head(string_head_.data(),
                                std::min<size_t>(size_t(string_length_), string_head_.size()));
    if (string_kind_ != ']' || !head.starts_with("4;") || attributes_seen_) return;
    if (string_length_ <= int(string_head_.size())) {
        if (const auto answer = palette_answer(head)) {
            palette_colours_[size_t(answer->first)] = answer->second;
        }
    }
    if (!palette_answered_) {
        palette_answered_ = true;
        events_.palette_detected = true;
    }
}

std::optional<std::array<Rgb, 16>> InputParser::terminal_colours() const {
    std::array<Rgb, 16> colours{};
    for (size_t i = 0; i < colours.size(); ++i) {
        if (!palette_colours_[i]) return std::nullopt;
        colours[i] = *palette_colours_[i];
    }
    return colours;
}

void InputParser::dispatch_csi(uint8_t final_byte, KeyboardLatch& latch) {
    std::string_view body(sequence_.data(), size_t(sequence_length_));
    char marker = 0;
    if (!body.empty() && body.front() >= '<' && body.front() <= '?') {
        marker = body.front();
        body.remove_prefix(1);
    }
    for (char c : body) {
        // Intermediates or a second marker: nothing a keyboard sends.
        if (uint8_t(c) < 0x30 || (c >= '<' && c <= '?')) return;
    }
    if (marker == '?') {
        if (final_byte == 'u') {
            // The kitty protocol's flags: its answer came before the device attributes.
            if (protocol_ == KeyboardProtocol::unknown) {
                protocol_ = KeyboardProtocol::kitty;
                events_.kitty_detected = true;
            }
        } else if (final_byte == 'c') {
            attributes_seen_ = true;
            if (protocol_ == KeyboardProtocol::unknown) protocol_ = KeyboardProtocol::legacy;
        }
        return;  // every other private reply is no key
    }
    if (marker != 0) return;  // mouse reports, secondary attributes, ...

    const int modifiers = parameter(body, 1, 0, 1);
    const int event = parameter(body, 1, 1, 1);
    if (final_byte == 'u') {
        kitty_key(parameter(body, 0, 0, 0), modifiers, event, latch);
        return;
    }
    uint8_t make = unmapped_key_make;
    if (final_byte == '~') {
        const int number = parameter(body, 0, 0, 0);
        if (number == 27) {
            // xterm's modifyOtherKeys form: CSI 27 ; modifiers ; code ~
            kitty_key(parameter(body, 2, 0, 0), modifiers, 1, latch);
            return;
        }
        if (number == 200 || number == 201) return;  // bracketed paste marks
        make = tilde_key(number);
        if (make == unmapped_key_make && number == 0) return;
    } else if (final_byte == 'I' || final_byte == 'O') {
        return;  // focus in, focus out
    } else {
        make = letter_key(final_byte);
        if (make == unmapped_key_make) return;  // a reply, or nothing known
    }
    latch.key_event(event == kitty_event_release ? uint8_t(make | 0x80) : make);
}

void InputParser::dispatch_ss3(uint8_t final_byte, KeyboardLatch& latch) {
    latch.key_event(letter_key(final_byte));
}

void InputParser::kitty_key(int code, int modifiers, int event, KeyboardLatch& latch) {
    // The protocol's event types are press, repeat and release; any other is no key.
    if (event < kitty_event_press || event > kitty_event_release) return;
    const bool release = event == kitty_event_release;
    const bool ctrl = ((modifiers - 1) & kitty_modifier_ctrl) != 0;
    if (ctrl && !release) {
        if (code == 'c') events_.interrupt = true;
        if (code == 'z') events_.suspend = true;
    }
    const bool plain =
        ((modifiers - 1) & (kitty_modifier_alt | kitty_modifier_ctrl | kitty_modifier_super)) == 0;
    uint8_t make = unmapped_key_make;
    if (code == kitty_escape || (plain && is_quit_key(uint32_t(code)))) {
        make = KeyboardLatch::esc_make;
    } else if (code == '\r') {
        make = key_enter;
    } else if (code == '\t') {
        make = key_tab;
    } else if (code == 0x7F || code == 0x08) {
        make = key_backspace;
    } else if (code >= 0x20 && code < 0x7F) {
        make = ascii_key(uint8_t(code));
    }
    latch.key_event(release ? uint8_t(make | 0x80) : make);
}

}  // namespace bbsad
