// Any terminal input through InputParser::feed, in any chunking: the input is
// a run of chunks, each a length byte L and the L bytes of one read (L = 0 is
// a poll that found nothing). Besides not crashing, the parser may latch Esc's
// make code 01h only for what the keyboard protocols call Esc: a lone ESC (one
// that ends a read and is followed by an empty poll, or is followed by another
// ESC), the quit keys q and Q, or a kitty key event for key 27 (or q, Q),
// "CSI 27 ... u" as a press or repeat or xterm's "CSI 27 ; m ; 27 ~". An ESC that ends a read must
// read as Esc at the next empty poll, the protocol, once decided, never changes, and after any
// input a lone Esc and then a key still read as such.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fuzz_check.h"
#include "host/ansi/input_parser.h"
#include "platform/keyboard_latch.h"

namespace bbsad::fuzz {
namespace {

constexpr char escape = 0x1B;
// A code the parser never latches, put in the latch before every feed.
constexpr uint8_t no_event = 0xFF;

// The numbers of a CSI body "a:b;c:d": field, then subfield; empty where absent.
std::optional<uint64_t> body_number(std::string_view body, size_t field, size_t sub) {
    for (size_t i = 0; i < field; ++i) {
        const size_t at = body.find(';');
        if (at == std::string_view::npos) return std::nullopt;
        body.remove_prefix(at + 1);
    }
    body = body.substr(0, body.find(';'));
    for (size_t i = 0; i < sub; ++i) {
        const size_t at = body.find(':');
        if (at == std::string_view::npos) return std::nullopt;
        body.remove_prefix(at + 1);
    }
    uint64_t value = 0;
    bool any = false;
    for (char c : body) {
        if (c < '0' || c > '9') break;
        value = value > 1'000'000'000 ? value : value * 10 + uint64_t(c - '0');
        any = true;
    }
    if (!any) return std::nullopt;
    return value;
}

// Whether the CSI sequence with this body and final byte is a kitty (or xterm
// modifyOtherKeys) report of the Esc key going down or repeating.
bool is_kitty_esc_press(std::string_view body, char final_byte) {
    for (char c : body) {
        if (!((c >= '0' && c <= '9') || c == ':' || c == ';')) return false;
    }
    const uint64_t key = body_number(body, 0, 0).value_or(0);
    if (key != 27 && key != 'q' && key != 'Q') return false;
    if (final_byte == 'u') {
        const uint64_t event = body_number(body, 1, 1).value_or(1);
        return event == 1 || event == 2;
    }
    const uint64_t code = body_number(body, 2, 0).value_or(0);
    return final_byte == '~' && (code == 27 || code == 'q' || code == 'Q');
}

// Whether the byte at `at` of the stream completes something that stands for Esc.
bool completes_esc(std::string_view stream, size_t at) {
    const char byte = stream[at];
    if (byte == escape) return at > 0 && stream[at - 1] == escape;
    if (byte == 'q' || byte == 'Q') return true;
    if (byte != 'u' && byte != '~') return false;
    const size_t csi = stream.rfind("\x1b[", at);
    if (csi == std::string_view::npos) return false;
    // DEL is no part of a sequence: a terminal's parser ignores it there.
    std::string body(stream.substr(csi + 2, at - csi - 2));
    std::erase(body, '\x7f');
    return is_kitty_esc_press(body, byte);
}

void feed_chunks(const uint8_t* data, size_t size) {
    InputParser parser;
    KeyboardLatch latch;
    std::string stream;  // every byte fed so far
    bool last_feed_ended_in_escape = false;
    KeyboardProtocol protocol = parser.protocol();

    size_t at = 0;
    while (at < size) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        const std::string_view chunk(reinterpret_cast<const char*>(data + at + 1), length);
        at += 1 + length;

        const size_t chunk_start = stream.size();
        stream.append(chunk);
        latch.key_event(no_event);
        parser.feed(chunk, latch);
        const uint8_t latched = latch.read();

        if (latched == KeyboardLatch::esc_make) {
            bool justified = chunk.empty() && last_feed_ended_in_escape;
            for (size_t i = chunk_start; i < stream.size() && !justified; ++i) {
                justified = completes_esc(stream, i);
            }
            require(justified, "Esc latched for input that holds no Esc");
        }
        if (chunk.empty() && last_feed_ended_in_escape) {
            require(latched == KeyboardLatch::esc_make, "a lone ESC before an empty poll was lost");
        }
        if (!chunk.empty()) last_feed_ended_in_escape = chunk.back() == escape;
        if (chunk.empty()) last_feed_ended_in_escape = false;

        const InputEvents events = parser.take_events();
        if (protocol != KeyboardProtocol::unknown) {
            require(parser.protocol() == protocol, "the keyboard protocol changed once decided");
        }
        require(events.kitty_detected == (protocol == KeyboardProtocol::unknown &&
                                          parser.protocol() == KeyboardProtocol::kitty),
                "kitty_detected without the protocol becoming kitty");
        protocol = parser.protocol();
    }

    // Whatever state the bytes left the parser in, a lone Esc is Esc and the next key replaces it.
    parser.feed("\x1b", latch);
    parser.feed("", latch);
    require(latch.read() == KeyboardLatch::esc_make, "a lone Esc after the input was lost");
    parser.feed("a", latch);
    require(latch.read() == 0x1E, "the key after a lone Esc was lost");
}

}  // namespace
}  // namespace bbsad::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bbsad::fuzz::feed_chunks(data, size);
    return 0;
}
