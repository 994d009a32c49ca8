// Readers of SAUCE, XBin and ANSI-BBS screens for the tests.
#include "art_readers.h"

namespace bbsad::test {

namespace {

uint16_t u16_at(std::string_view bytes, size_t at) {
    // The low byte comes first: 50h 00h is 80. The casts to uint8_t keep bytes from 80h up from
    // being sign-extended where char is signed. Nothing is bounds-checked, so callers test the
    // size first.
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

uint32_t u32_at(std::string_view bytes, size_t at) {
    // A0h 0Fh 00h 00h gives 4000. The high half is widened before the shift, as a uint16_t would
    // be promoted to int and could overflow.
    return uint32_t(u16_at(bytes, at)) | uint32_t(u16_at(bytes, at + 2)) << 16;
}

// The VGA colour of an ANSI colour number (ANSI counts red as 1, the VGA blue).
uint8_t vga_color(int ansi) {
    // Swaps bits 0 and 2 and keeps bit 1: 1 becomes 4, 3 becomes 6, and 2 stays 2.
    return uint8_t(((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2));
}

}  // namespace

Sauce read_sauce(std::string_view file) {
    Sauce s;
    if (file.size() < 128) return s;
    const std::string_view r = file.substr(file.size() - 128);
    if (r.substr(0, 5) != "SAUCE") return s;
    s.found = true;
    s.version = std::string(r.substr(5, 2));
    s.title = std::string(r.substr(7, 35));
    s.author = std::string(r.substr(42, 20));
    s.group = std::string(r.substr(62, 20));
    s.date = std::string(r.substr(82, 8));
    s.file_size = u32_at(r, 90);
    s.data_type = uint8_t(r[94]);
    s.file_type = uint8_t(r[95]);
    for (size_t i = 0; i < 4; ++i) s.type_info[i] = u16_at(r, 96 + 2 * i);
    s.comments = uint8_t(r[104]);
    s.flags = uint8_t(r[105]);
    const std::string_view font = r.substr(106, 22);
    // With no NUL, find gives npos and substr keeps all 22 characters.
    s.font = std::string(font.substr(0, font.find('\0')));
    // Wraps around for a file of exactly 128 bytes, but is used only once the size is known to be
    // larger.
    const size_t eof_at = file.size() - 129;
    s.eof_before = file.size() > 128 && file[eof_at] == '\x1A';
    s.data = std::string(file.substr(0, s.eof_before ? eof_at : file.size() - 128));
    return s;
}

XBin read_xbin(std::string_view data) {
    XBin x;
    if (data.size() < 11 || data.substr(0, 5) != "XBIN\x1A") {
        x.error = "no XBin header";
        return x;
    }
    x.width = u16_at(data, 5);
    x.height = u16_at(data, 7);
    x.font_height = uint8_t(data[9]);
    x.flags = uint8_t(data[10]);
    size_t at = 11;
    auto take = [&](size_t n, std::vector<uint8_t>& into, const char* what) {
        // The subtraction cannot wrap: at starts at 11, which the header check covers, and grows
        // only by lengths that passed this test.
        if (data.size() - at < n) {
            x.error = std::string("cut off in the ") + what;
            return false;
        }
        into.assign(data.begin() + long(at), data.begin() + long(at + n));
        at += n;
        return true;
    };
    // The parts are taken in file order, each moving at past itself. A part whose flag is clear
    // takes no bytes and leaves its vector empty.
    if ((x.flags & 0x01) && !take(48, x.palette, "palette")) return x;
    const size_t glyphs = (x.flags & 0x10) ? 512 : 256;
    if ((x.flags & 0x02) && !take(glyphs * size_t(x.font_height), x.font, "font")) return x;
    if (x.flags & 0x04) {
        x.error = "compressed (this reader takes uncompressed Cells only)";
        return x;
    }
    if (!take(size_t(x.width) * size_t(x.height) * 2, x.cells, "image")) return x;
    // The caller must strip the EOF byte and SAUCE record first, as read_sauce does for its data;
    // otherwise they count as extra bytes here.
    if (at != data.size()) x.error = "bytes after the image";
    return x;
}

AnsiScreen read_ansi_screen(std::string_view data) {
    AnsiScreen screen;
    for (size_t i = 0; i < screen.memory.size(); i += 2) {
        screen.memory[i] = ' ';
        screen.memory[i + 1] = 0x07;
    }
    // The saved position starts at the top left, so a restore with no earlier save goes there.
    int row = 0, column = 0, saved_row = 0, saved_column = 0;
    int foreground = 7, background = 0;
    bool bold = false, blink = false;
    auto error = [&screen](std::string message) { screen.errors.push_back(std::move(message)); };
    for (size_t i = 0; i < data.size(); ++i) {
        const uint8_t b = uint8_t(data[i]);
        if (b == 0x1B) {
            if (i + 1 >= data.size() || data[i + 1] != '[') {
                error("ESC not followed by [");
                continue;
            }
            size_t j = i + 2;
            while (j < data.size() && ((data[j] >= '0' && data[j] <= '9') || data[j] == ';')) ++j;
            if (j >= data.size()) {
                error("control sequence cut off");
                break;
            }
            const std::string params(data.substr(i + 2, j - i - 2));
            const char final = data[j];
            // Leaves i on the final byte; the loop's own ++i steps past it.
            i = j;
            if (final == 's' && params.empty()) {
                saved_row = row;
                saved_column = column;
            } else if (final == 'u' && params.empty()) {
                row = saved_row;
                column = saved_column;
            } else if (final == 'm') {
                size_t start = 0;
                // The <= lets an empty list run once as SGR 0. For "1;33", start goes 0, 2, 5: it
                // sets bold, then foreground 3, and stops as 5 is past the size of 4.
                while (start <= params.size()) {
                    size_t end = params.find(';', start);
                    if (end == std::string::npos) end = params.size();
                    const int n = end == start ? 0 : std::stoi(params.substr(start, end - start));
                    if (n == 0) {
                        foreground = 7, background = 0, bold = false, blink = false;
                    } else if (n == 1) {
                        bold = true;
                    } else if (n == 5) {
                        blink = true;
                    } else if (n >= 30 && n <= 37) {
                        foreground = n - 30;
                    } else if (n >= 40 && n <= 47) {
                        background = n - 40;
                    } else {
                        error("SGR " + std::to_string(n));
                    }
                    start = end + 1;
                }
            } else {
                error("control sequence " + params + final);
            }
        } else if (b == '\r') {
            column = 0;
        } else if (b == '\n') {
            // Moving below row 24 is no error until a glyph is drawn there, so a CR LF after the
            // last row is accepted.
            ++row;
        } else if (b == 0x00 || b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0C || b == 0x1A ||
                   b == 0x7F) {
            error("control byte " + std::to_string(b));
        } else {
            if (row < 25 && column < 80) {
                const size_t cell = size_t(row * 80 + column) * 2;
                screen.memory[cell] = b;
                // Bright red on blue with blink set, SGR 1, 5, 31 and 44, gives 4 | 8 | 10h | 80h
                // = 9Ch.
                screen.memory[cell + 1] = uint8_t(vga_color(foreground) | (bold ? 0x08 : 0) |
                                                  vga_color(background) << 4 | (blink ? 0x80 : 0));
                screen.rows_used = std::max(screen.rows_used, row + 1);
            } else {
                error("a glyph outside 80x25 at row " + std::to_string(row));
            }
            // Runs for glyphs outside the screen too. After 80 glyphs the cursor is already on the
            // next row, so a plain CR LF then skips a row, unless the cursor was saved and
            // restored around the last glyph.
            if (++column == 80) {
                column = 0;
                ++row;
            }
        }
    }
    return screen;
}

}  // namespace bbsad::test
