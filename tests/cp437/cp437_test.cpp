// Code page 437 as Unicode: the glyph of every code, the way back, and UTF-8.
#include "cp437/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace bbsad {
namespace {

TEST(Cp437, GlyphsOfTheDisplay) {
    struct Case {
        uint8_t code;
        char32_t glyph;
        const char* utf8;
    };
    const Case cases[] = {
        {0x00, U' ', " "},           {0x01, U'☺', "\u263A"}, {0x03, U'♥', "\u2665"},
        {0x1B, U'←', "\u2190"},      {0x20, U' ', " "},      {0x41, U'A', "A"},
        {0x7F, U'⌂', "\u2302"},      {0x80, U'Ç', "\u00C7"}, {0x9E, U'₧', "\u20A7"},
        {0xB0, U'░', "\u2591"},      {0xC9, U'╔', "\u2554"}, {0xDB, U'█', "\u2588"},
        {0xDC, U'▄', "\u2584"},      {0xDD, U'▌', "\u258C"}, {0xDE, U'▐', "\u2590"},
        {0xDF, U'▀', "\u2580"},      {0xE1, U'ß', "\u00DF"}, {0xFE, U'■', "\u25A0"},
        {0xFF, U'\u00A0', "\u00A0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp437_to_unicode(c.code), c.glyph) << int(c.code);
        EXPECT_EQ(cp437_utf8(c.code), c.utf8) << int(c.code);
    }
}

TEST(Cp437, EveryCodeIsAPrintableGlyphAndOnlyBlanksShare) {
    std::set<char32_t> seen;
    for (int code = 0; code < 256; ++code) {
        const char32_t glyph = cp437_to_unicode(uint8_t(code));
        EXPECT_GE(glyph, U' ') << code;
        EXPECT_FALSE(glyph == 0x7F || (glyph >= 0x80 && glyph < 0xA0)) << code;
        EXPECT_EQ(glyph == U' ' || glyph == U'\u00A0', cp437_is_blank(uint8_t(code))) << code;
        if (glyph != U' ') {
            EXPECT_TRUE(seen.insert(glyph).second) << "duplicate at " << code;
        }
        EXPECT_EQ(cp437_utf8(uint8_t(code)), utf8(glyph)) << code;
    }
}

TEST(Cp437, EveryGlyphLeadsBackToItsCode) {
    for (int code = 1; code < 256; ++code) {
        EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(uint8_t(code))), uint8_t(code)) << code;
    }
    EXPECT_EQ(unicode_to_cp437(U' '), 0x20);  // not 00h, which also shows a space
    EXPECT_EQ(unicode_to_cp437(U'\u00A0'), 0xFF);
    EXPECT_EQ(unicode_to_cp437(U'\u20AC'), std::nullopt);  // the euro sign came later
    EXPECT_EQ(unicode_to_cp437(U'\t'), std::nullopt);
}

TEST(Cp437, Utf8OfEveryLength) {
    struct Case {
        char32_t code_point;
        const char* bytes;
    };
    const Case cases[] = {
        {U'A', "A"},
        {U'\u007F', "\x7F"},
        {U'\u0080', "\xC2\x80"},
        {U'\u07FF', "\xDF\xBF"},
        {U'\u0800', "\xE0\xA0\x80"},
        {U'\uFFFD', "\xEF\xBF\xBD"},
        {U'\U00010000', "\xF0\x90\x80\x80"},
        {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8(c.code_point), c.bytes) << uint32_t(c.code_point);
}

}  // namespace
}  // namespace bbsad
