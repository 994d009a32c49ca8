// The few TrueType tables a pixel font needs: head (em size, offset format),
// hhea (ascender, the top of the cell), maxp (glyph count), cmap format 4
// (Unicode BMP to glyph), loca and glyf (simple glyphs of straight edges).
#include "truetype_bitmap.h"

#include <cstring>

namespace bbsad::font_tools {

// Reads once the grid, the offset format and the table positions that `glyph_index` and `outline`
// start from. `rows` divides the em, so it must not be 0.
TrueTypeBitmapFont::TrueTypeBitmapFont(std::vector<uint8_t> file, int rows)
    : file_(std::move(file)), rows_(rows) {
    const size_t head = table("head");
    const int units_per_em = u16(head + 18);
    long_offsets_ = s16(head + 50) != 0;
    if (units_per_em % rows_ != 0)
        throw FontError("the em (" + std::to_string(units_per_em) + " units) is not " +
                        std::to_string(rows_) + " whole dots");
    units_per_dot_ = units_per_em / rows_;
    ascender_ = s16(table("hhea") + 4);
    if (ascender_ % units_per_dot_ != 0) throw FontError("the ascender is not on the dot grid");
    glyph_count_ = u16(table("maxp") + 4);
    loca_ = table("loca");
    glyf_ = table("glyf");

    const size_t cmap = table("cmap");
    const uint16_t subtables = u16(cmap + 2);
    for (uint16_t i = 0; i < subtables; ++i) {
        // Records of 8 bytes follow a 4-byte header, and their offsets count from the start of
        // `cmap`. If several match, the last wins; 0 means none was found.
        const size_t record = cmap + 4 + 8 * size_t(i);
        const uint16_t platform = u16(record);
        const uint16_t encoding = u16(record + 2);
        const size_t subtable = cmap + u32(record + 4);
        if (platform == 3 && encoding == 1 && u16(subtable) == 4) cmap_subtable_ = subtable;
    }
    if (cmap_subtable_ == 0) throw FontError("no Unicode (3, 1) character map of format 4");
}

uint16_t TrueTypeBitmapFont::u16(size_t offset) const {
    // Font words are big-endian, so 0x12 0x34 reads as 0x1234. The signed and 32-bit reads come
    // through here and share this bounds check.
    if (offset + 2 > file_.size()) throw FontError("truncated at offset " + std::to_string(offset));
    return uint16_t(file_[offset] << 8 | file_[offset + 1]);
}

int16_t TrueTypeBitmapFont::s16(size_t offset) const {
    return int16_t(u16(offset));
}

uint32_t TrueTypeBitmapFont::u32(size_t offset) const {
    return uint32_t(u16(offset)) << 16 | u16(offset + 2);
}

size_t TrueTypeBitmapFont::table(const char* tag) const {
    const uint16_t tables = u16(4);
    for (uint16_t i = 0; i < tables; ++i) {
        const size_t record = 12 + 16 * size_t(i);
        if (record + 16 <= file_.size() && std::memcmp(&file_[record], tag, 4) == 0)
            return u32(record + 8);
    }
    throw FontError(std::string("no '") + tag + "' table");
}

// Searches parallel arrays of segments sorted by end code; the 2 added to `starts` skips a padding
// word. Returns 0, the missing glyph, when no segment holds the code point.
uint16_t TrueTypeBitmapFont::glyph_index(char32_t code_point) const {
    const size_t map = cmap_subtable_;
    const size_t segments = u16(map + 6) / 2;
    const size_t ends = map + 14;
    const size_t starts = ends + 2 * segments + 2;
    const size_t deltas = starts + 2 * segments;
    const size_t range_offsets = deltas + 2 * segments;
    for (size_t s = 0; s < segments; ++s) {
        // The first segment ending at or after the code point is the only one that can hold it, so
        // a later start ends the search.
        if (code_point > u16(ends + 2 * s)) continue;
        const uint16_t start = u16(starts + 2 * s);
        if (code_point < start) break;
        const uint16_t delta = u16(deltas + 2 * s);
        const uint16_t range_offset = u16(range_offsets + 2 * s);
        // The sum wraps at 16 bits, which lets a delta lower a code: 65 + 65500 is 65565, kept as
        // 29.
        if (range_offset == 0) return uint16_t(code_point + delta);
        // The range offset counts bytes from its own place in the array, so a code 3 past `start`
        // lies 6 bytes beyond that target.
        const uint16_t glyph = u16(range_offsets + 2 * s + range_offset + 2 * (code_point - start));
        return glyph == 0 ? 0 : uint16_t(glyph + delta);
    }
    return 0;
}

// Walks one glyph record with the cursor `at`: contour ends, instructions, flags, all x steps,
// then all y steps. Each part must be consumed exactly, since nothing else says where the next
// begins.
std::vector<TrueTypeBitmapFont::Contour> TrueTypeBitmapFont::outline(uint16_t glyph) const {
    if (glyph >= glyph_count_) throw FontError("glyph index out of range");
    const auto offset = [&](uint16_t index) -> size_t {
        // Short offsets are stored halved: 50 means byte 100.
        return long_offsets_ ? u32(loca_ + 4 * size_t(index))
                             : size_t(u16(loca_ + 2 * size_t(index))) * 2;
    };
    const size_t begin = offset(glyph);
    // The table holds one entry more than there are glyphs, so the last glyph has an end too.
    if (offset(uint16_t(glyph + 1)) == begin) return {};  // an empty glyph, such as the space
    size_t at = glyf_ + begin;
    const int16_t contour_count = s16(at);
    if (contour_count < 0) throw FontError("composite glyphs are not a pixel font's");
    std::vector<uint16_t> contour_ends;
    for (int16_t c = 0; c < contour_count; ++c)
        contour_ends.push_back(u16(at + 10 + 2 * size_t(c)));
    at += 10 + 2 * size_t(contour_count);
    at += 2 + u16(at);  // instructions
    const size_t point_count = contour_ends.empty() ? 0 : size_t(contour_ends.back()) + 1;

    std::vector<uint8_t> flags;
    while (flags.size() < point_count) {
        const uint8_t flag = uint8_t(u16(at) >> 8);
        ++at;
        flags.push_back(flag);
        // The next byte counts extra copies: a count of 3 makes four points with this flag.
        if (flag & 0x08) {
            const uint8_t repeats = uint8_t(u16(at) >> 8);
            ++at;
            flags.insert(flags.end(), repeats, flag);
        }
    }
    if (flags.size() != point_count) throw FontError("flag repeats run past the last point");
    for (uint8_t flag : flags)
        if ((flag & 0x01) == 0) throw FontError("curved outlines are not a pixel font's");

    // x coordinates, then y: short (one byte, sign in the "same" bit) or long, or unchanged.
    std::vector<Point> points(point_count);
    // Coordinates are stored as steps from the previous point, starting at 0: steps of 100, none
    // and -40 give 100, 100 and 60.
    const auto read_axis = [&](uint8_t short_bit, uint8_t same_bit, int32_t Point::*axis) {
        int32_t value = 0;
        for (size_t p = 0; p < point_count; ++p) {
            if (flags[p] & short_bit) {
                const int32_t step = u16(at) >> 8;
                ++at;
                value += (flags[p] & same_bit) ? step : -step;
            } else if ((flags[p] & same_bit) == 0) {
                value += s16(at);
                at += 2;
            }
            points[p].*axis = value;
        }
    };
    read_axis(0x02, 0x10, &Point::x);
    read_axis(0x04, 0x20, &Point::y);

    std::vector<Contour> contours;
    size_t first = 0;
    for (uint16_t end : contour_ends) {
        // Only the last end sized `points`, so an earlier one could reach past it; this check
        // keeps both iterators in range and refuses a repeated end.
        if (end < first || end >= point_count) throw FontError("contour ends out of order");
        contours.emplace_back(points.begin() + std::ptrdiff_t(first),
                              points.begin() + std::ptrdiff_t(end) + 1);
        first = size_t(end) + 1;
    }
    return contours;
}

std::vector<uint8_t> TrueTypeBitmapFont::glyph_rows(char32_t code_point, int width) const {
    const uint16_t glyph = glyph_index(code_point);
    if (glyph == 0) throw FontError("the font has no glyph for U+" + std::to_string(code_point));
    const std::vector<Contour> contours = outline(glyph);
    const int32_t dot = units_per_dot_;
    for (const Contour& contour : contours) {
        for (const Point& point : contour) {
            if (point.x % dot != 0 || point.y % dot != 0)
                throw FontError("an outline of U+" + std::to_string(code_point) +
                                " is off the dot grid");
            // The limits themselves are allowed because points are dot corners: 8 columns of 100
            // units reach x = 800.
            if (point.x < 0 || point.x > width * dot || point.y > ascender_ ||
                point.y < ascender_ - rows_ * dot)
                throw FontError("an outline of U+" + std::to_string(code_point) +
                                " leaves the cell");
        }
    }

    // A dot is set where the non-zero winding number at its centre is not 0.
    std::vector<uint8_t> rows(size_t(rows_), 0);
    for (int row = 0; row < rows_; ++row) {
        // Doubling keeps centres whole even for an odd dot size: ascender 1200 and dot 100 put row
        // 0 at 2300, which is 1150 units.
        const int64_t y = 2 * int64_t(ascender_) - (2 * row + 1) * int64_t(dot);  // doubled units
        for (int column = 0; column < width; ++column) {
            const int64_t x = (2 * column + 1) * int64_t(dot);
            int winding = 0;
            for (const Contour& contour : contours) {
                for (size_t i = 0; i < contour.size(); ++i) {
                    const Point a = contour[i];
                    // The modulo joins the last point to the first, closing the contour.
                    const Point b = contour[(i + 1) % contour.size()];
                    const int64_t ay = 2 * int64_t(a.y);
                    const int64_t by = 2 * int64_t(b.y);
                    // Skips edges that do not cross the centre's height, horizontal ones included.
                    // Corners double to even multiples of the dot and centres are odd ones, so no
                    // corner ties.
                    if ((ay <= y) == (by <= y)) continue;
                    // x of the edge at y, compared with the centre without division.
                    const int64_t ax = 2 * int64_t(a.x);
                    const int64_t bx = 2 * int64_t(b.x);
                    // Only edges passing right of the centre count: the sign is then positive for
                    // a rising edge and negative for a falling one. A rising edge at x = 200 from
                    // y = 0 to 400 gives 40,000 for a centre at (100, 100). An inner contour
                    // running the other way cancels the outer one, leaving a hole.
                    const int64_t cross = (bx - ax) * (y - ay) - (x - ax) * (by - ay);
                    if ((by > ay) ? cross > 0 : cross < 0) winding += (by > ay) ? 1 : -1;
                }
            }
            if (winding != 0) rows[size_t(row)] |= uint8_t(0x80 >> column);
        }
    }
    return rows;
}

}  // namespace bbsad::font_tools
