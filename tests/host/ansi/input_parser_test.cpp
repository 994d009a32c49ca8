// The input parser on a table of byte sequences: what the keyboard latch
// holds after each read, which protocol the replies settle on, and which
// requests (interrupt, suspend) the bytes carried.
#include "host/ansi/input_parser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace bbsad {
namespace {

// The value has to differ from what any step expects of a real key, because the latch is all the
// test looks at. A row that expected 0xAA from a key could not be told from a row where no key
// event came.
constexpr int untouched = 0xAA;  // latched before each case; "no key event came"

// The bytes come from plain string literals, which end at the first zero byte, so a step cannot
// carry a 0x00 this way.
struct Step {
    std::string bytes;  // one read; empty: a poll that found nothing
    int latch;          // the latch afterwards
};

// The latch is checked after each step, but the protocol and the flags once, after the last. Rows
// fill the fields by position, so swapping two of the bool fields would still compile and quietly
// change what the rows demand.
struct Case {
    const char* name;
    std::vector<Step> steps;
    KeyboardProtocol protocol = KeyboardProtocol::unknown;
    bool interrupt = false;
    bool suspend = false;
    bool kitty_detected = false;
    bool palette_detected = false;
};

// A release is the press code with the top bit set: CSI 27;1:3u is key 27 with event type 3, so
// the latch goes from 0x01 to 0x81. A plain 0x03 byte asks for an interrupt and leaves the latch
// alone, while the kitty form also latches 0x2E. In the DEL row the literals are split after \x7f,
// since a digit straight after it would be read as part of the hex escape.
const std::vector<Case> cases = {
    {"lone ESC, then a poll with nothing", {{"\x1b", untouched}, {"", 0x01}}},
    {"ESC at the end of a read waits for the next poll", {{"\x1b", untouched}}},
    {"Esc, then another key replaces it", {{"\x1b", untouched}, {"", 0x01}, {"a", 0x1E}}},
    {"ESC ESC: the first is a key", {{"\x1b\x1b", 0x01}, {"", 0x01}}},
    {"arrow up (CSI A)", {{"\x1b[A", 0x48}, {"", 0x48}}},
    {"arrow left in application mode (SS3 D)", {{"\x1bOD", 0x4B}}},
    {"F1 (SS3 P)", {{"\x1bOP", 0x3B}}},
    {"F5 (CSI 15 ~)", {{"\x1b[15~", 0x3F}}},
    {"Page Down (CSI 6 ~)", {{"\x1b[6~", 0x51}}},
    {"arrow split across two reads is never Esc", {{"\x1b", untouched}, {"[B", 0x50}, {"", 0x50}}},
    {"CSI split inside its parameters", {{"\x1b[27;1", untouched}, {":3u", 0x81}}},
    {"kitty Esc press", {{"\x1b[27u", 0x01}}},
    {"kitty Esc press, repeat, release",
     {{"\x1b[27u", 0x01}, {"\x1b[27;1:2u", 0x01}, {"\x1b[27;1:3u", 0x81}}},
    {"kitty Shift+Esc still Esc", {{"\x1b[27;2u", 0x01}}},
    {"kitty event types other than press, repeat, release are no keys",
     {{"\x1b[27;1:6u", untouched}, {"\x1b[27;1:0u", untouched}, {"\x1b[97;5:4u", untouched}}},
    {"kitty Esc, then a key while held", {{"\x1b[27u", 0x01}, {"x", 0x2D}}},
    {"kitty key press and release", {{"\x1b[97u", 0x1E}, {"\x1b[97;1:3u", 0x9E}}},
    {"kitty arrow release", {{"\x1b[1;1:3A", 0xC8}}},
    {"kitty keypad key has no PC code, is not Esc", {{"\x1b[57399u", 0x00}}},
    {"xterm modifyOtherKeys Shift+Esc", {{"\x1b[27;2;27~", 0x01}}},
    {"kitty reply before the device attributes",
     {{"\x1b[?0u\x1b[?62;22c", untouched}},
     KeyboardProtocol::kitty,
     false,
     false,
     true},
    {"device attributes only", {{"\x1b[?62;22c", untouched}}, KeyboardProtocol::legacy},
    {"a kitty reply after the device attributes is too late",
     {{"\x1b[?64;1c", untouched}, {"\x1b[?1u", untouched}},
     KeyboardProtocol::legacy},
    {"a reply does not disturb a held Esc",
     {{"\x1b[27u", 0x01}, {"\x1b[?0u\x1b[?6c", 0x01}},
     KeyboardProtocol::kitty,
     false,
     false,
     true},
    {"cursor report, focus, paste marks and SGR mouse are no keys",
     {{"\x1b[I\x1b[O\x1b[200~\x1b[201~\x1b[<0;3;4M\x1b[>1;10;0c", untouched}}},
    {"OSC reply ended by ST", {{"\x1b]11;rgb:0000/0000/0000\x1b\\", untouched}, {"", untouched}}},
    {"OSC reply ended by BEL", {{"\x1b]10;rgb:ffff/ffff/ffff\x07", untouched}}},
    {"Esc pressed inside an unfinished string",
     {{"\x1b]11;rgb", untouched}, {"\x1b", untouched}, {"", 0x01}}},
    {"Ctrl-C byte", {{"\x03", untouched}}, KeyboardProtocol::unknown, true},
    {"kitty Ctrl-C", {{"\x1b[99;5u", 0x2E}}, KeyboardProtocol::unknown, true},
    {"kitty Ctrl-C release alone asks nothing", {{"\x1b[99;5:3u", 0xAE}}},
    {"Ctrl-Z byte", {{"\x1a", untouched}}, KeyboardProtocol::unknown, false, true},
    {"kitty Ctrl-Z", {{"\x1b[122;5u", 0x2C}}, KeyboardProtocol::unknown, false, true},
    {"Ctrl-C breaks into a sequence",
     {{"\x1b[12\x03", untouched}},
     KeyboardProtocol::unknown,
     true},
    {"Alt+x is not Esc", {{"\x1bx", 0x2D}, {"", 0x2D}}},
    {"Alt+x split across reads is not Esc", {{"\x1b", untouched}, {"x", 0x2D}}},
    {"Esc, then Ctrl-C after a pause",
     {{"\x1b", untouched}, {"", 0x01}, {"\x03", 0x01}},
     KeyboardProtocol::unknown,
     true},
    {"typed text", {{"Hi 1!", 0x02}, {"\r", 0x1C}, {"\x7f", 0x0E}, {"\t", 0x0F}}},
    {"Ctrl-A", {{"\x01", 0x1E}}},
    {"a UTF-8 character is one key with no PC code", {{"\xc3\xa9", 0x00}}},
    {"overlong CSI is dropped, the next key counts",
     {{"\x1b[" + std::string(200, '1') + "A", untouched}, {"a", 0x1E}}},
    {"a sequence broken off by ESC", {{"\x1b[12\x1b", untouched}, {"", 0x01}}},
    {"CSI with intermediates is no key", {{"\x1b[1 q", untouched}}},
    {"DEL inside a sequence is ignored",
     {{"\x1b[2\x7f"
       "7u",
       0x01},
      {"\x1b[27;5;27\x7f"
       "28~",
       0x00}}},
    {"unknown CSI final is no key", {{"\x1b[5n", untouched}}},
    {"q is Esc, held until another key", {{"q", 0x01}, {"", 0x01}, {"a", 0x1E}}},
    {"Q is Esc", {{"Q", 0x01}}},
    {"kitty q press and release are Esc's", {{"\x1b[113u", 0x01}, {"\x1b[113;1:3u", 0x81}}},
    {"kitty Shift+q is Esc", {{"\x1b[113;2u", 0x01}}},
    {"kitty Ctrl+q, Alt+q and Super+q are the q key",
     {{"\x1b[113;5u", 0x10}, {"\x1b[113;3u", 0x10}, {"\x1b[113;9u", 0x10}}},
    {"Alt+q and Ctrl-Q bytes are the q key", {{"\x1bq", 0x10}, {"\x11", 0x10}}},
    {"palette colour answer before the device attributes",
     {{"\x1b]4;3;rgb:cdcd/cdcd/0000\x1b\\\x1b[?62;22c", untouched}},
     KeyboardProtocol::legacy,
     false,
     false,
     false,
     true},
    {"palette colour answer ended by BEL, split across reads",
     {{"\x1b]4;3;rgb:cd", untouched}, {"cd/cdcd/0000\x07", untouched}},
     KeyboardProtocol::unknown,
     false,
     false,
     false,
     true},
    {"palette colour answer after the device attributes is too late",
     {{"\x1b[?62;22c\x1b]4;3;rgb:cdcd/cdcd/0000\x1b\\", untouched}},
     KeyboardProtocol::legacy},
    {"other colour answers are not the palette's",
     {{"\x1b]10;rgb:ffff/ffff/ffff\x1b\\\x1b]104\x07\x1bP4;3\x1b\\", untouched}}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The fixture holds no state: parser and latch are made in the test body, so no case can inherit a
// half-read sequence from another.
class InputParserTable : public testing::TestWithParam<Case> {};

// One parser goes through all steps of a case, which is what lets a sequence begin in one read and
// end in the next.
TEST_P(InputParserTable, LatchEventsAndProtocol) {
    const Case& c = GetParam();
    InputParser parser;
    KeyboardLatch latch;
    latch.key_event(untouched);
    InputEvents events;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        // Empty steps are fed too, since the poll that finds nothing is what turns a waiting ESC
        // into the Esc key: the latch goes from 0xAA to 0x01 there.
        parser.feed(c.steps[i].bytes, latch);
        // Taking the events clears them in the parser, so they are gathered over the steps. In the
        // row with Ctrl-C after a pause the interrupt comes with the third read.
        const InputEvents e = parser.take_events();
        events.interrupt |= e.interrupt;
        events.suspend |= e.suspend;
        events.kitty_detected |= e.kitty_detected;
        events.palette_detected |= e.palette_detected;
        // A mismatch does not end the case, so a failure lists each step that went wrong.
        EXPECT_EQ(int(latch.read()), c.steps[i].latch) << "after read " << i;
    }
    EXPECT_EQ(parser.protocol(), c.protocol);
    EXPECT_EQ(events.interrupt, c.interrupt);
    EXPECT_EQ(events.suspend, c.suspend);
    EXPECT_EQ(events.kitty_detected, c.kitty_detected);
    EXPECT_EQ(events.palette_detected, c.palette_detected);
    // The events have been taken by now, so this also checks that the parser still remembers the
    // palette answer afterwards.
    EXPECT_EQ(parser.palette_answered(), c.palette_detected);
}

// GoogleTest wants test names of letters, digits and underscores, with no two alike. "Ctrl-C byte"
// becomes Ctrl_C_byte, so two rows whose names differ in punctuation alone would collide.
INSTANTIATE_TEST_SUITE_P(Bytes, InputParserTable, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& param_info) {
                             std::string name;
                             for (const char* p = param_info.param.name; *p != 0; ++p) {
                                 // The cast matters because isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 name += std::isalnum(uint8_t(*p)) != 0 ? *p : '_';
                             }
                             return name;
                         });

// A kitty reply alone does not end the wait. Terminals without that protocol answer the device
// attributes alone, so those serve as the end mark for both kinds.
TEST(InputParser, RepliesAreCompleteWithTheDeviceAttributes) {
    InputParser parser;
    KeyboardLatch latch;
    parser.feed("\x1b[?1u", latch);
    EXPECT_FALSE(parser.replies_complete()) << "the device attributes are still to come";
    parser.feed("\x1b[?62;22c", latch);
    EXPECT_TRUE(parser.replies_complete());
}

// If taking did not clear the event, one Ctrl-C would be reported again at the next poll.
TEST(InputParser, EventsAreTakenOnce) {
    InputParser parser;
    KeyboardLatch latch;
    parser.feed("\x03", latch);
    EXPECT_TRUE(parser.take_events().interrupt);
    EXPECT_FALSE(parser.take_events().interrupt);
}

// Whatever garbage came before, a lone ESC is Esc again and a key after it
// replaces it: the parser never stays stuck in a sequence or a string.
TEST(InputParser, RecoversFromAnyGarbage) {
    // The seed is fixed, so the round number in a failure message is enough to get the same bytes
    // again.
    std::mt19937 random(20261218);
    for (int round = 0; round < 2000; ++round) {
        InputParser parser;
        KeyboardLatch latch;
        // The length runs from 0 to 63, so a round may also begin with no garbage at all.
        std::string garbage(random() % 64, '\0');
        for (char& c : garbage) c = char(random() % 256);
        parser.feed(garbage, latch);
        // The garbage may end in an ESC that is still waiting. This poll settles it before the
        // test sends its own.
        parser.feed("", latch);
        parser.feed("\x1b", latch);
        parser.feed("", latch);
        ASSERT_EQ(latch.read(), KeyboardLatch::esc_make) << "round " << round;
        parser.feed("a", latch);
        // The latch has just been seen to hold Esc, so 0x1E can come from this key alone and not
        // from the garbage.
        ASSERT_EQ(latch.read(), 0x1E) << "round " << round;
    }
}

}  // namespace
}  // namespace bbsad
