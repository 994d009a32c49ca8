// asset-preview: shows the built asset block in a 24-bit colour terminal, each
// screen as the show draws it: the frames plain and mirrored, the opening
// screen with both figures, every bubble with its page, the closing screen,
// and the walk as an animation.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "assets/asset_block.h"
#include "cp437/cp437.h"
#include "platform/vga/palette.h"

namespace {

using bbsad::built_asset_block;

constexpr int screen_bytes = 4000;

struct Screen {
    uint8_t bytes[screen_bytes];

    void fill(int first_cell, int count, uint8_t character, uint8_t attribute) {
        for (int i = first_cell; i < first_cell + count; ++i) {
            bytes[2 * i] = character;
            bytes[2 * i + 1] = attribute;
        }
    }
    void copy(int position, int asset_offset, int count) {
        std::memcpy(bytes + position, built_asset_block() + asset_offset, count);
    }
    void text(int row, int column, const std::string& s, uint8_t attribute) {
        for (size_t i = 0; i < s.size() && column + static_cast<int>(i) < 80; ++i) {
            bytes[row * 160 + (column + i) * 2] = static_cast<uint8_t>(s[i]);
            bytes[row * 160 + (column + i) * 2 + 1] = attribute;
        }
    }
};

void colour(std::string& out, bool background, bbsad::Rgb rgb) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[%d;2;%u;%u;%um", background ? 48 : 38, rgb.r, rgb.g,
                  rgb.b);
    out += buf;
}

// Rows [first_row, first_row + rows) of the screen, `cells` Cells wide.
std::string render(const uint8_t* bytes, int rows, int cells_per_row = 80) {
    std::string out;
    for (int row = 0; row < rows; ++row) {
        int fg = -1, bg = -1;
        for (int column = 0; column < cells_per_row; ++column) {
            const uint8_t ch = bytes[row * 160 + column * 2];
            const uint8_t attribute = bytes[row * 160 + column * 2 + 1];
            if ((attribute & 0x0F) != fg) {
                fg = attribute & 0x0F;
                colour(out, false, bbsad::vga_palette[size_t(fg)]);
            }
            if (((attribute >> 4) & 0x07) != bg) {
                bg = (attribute >> 4) & 0x07;
                colour(out, true, bbsad::vga_palette[size_t(bg)]);
            }
            out += bbsad::cp437_utf8(ch);
        }
        out += "\x1b[0m\n";
    }
    return out;
}

void blit(Screen& s, uint16_t frame, int position, bool mirrored) {
    for (int r = 0; r < bbsad::frame_rows; ++r) {
        for (int c = 0; c < bbsad::frame_columns; ++c) {
            const int source = frame + r * bbsad::sheet_row_bytes + 2 * c;
            const int target = position + r * 160 + (mirrored ? 42 - 2 * c : 2 * c);
            std::memcpy(s.bytes + target, built_asset_block() + source, 2);
        }
    }
}

Screen opening_screen() {
    Screen s{};
    s.fill(0, 400, 0xDB, 0x0B);
    s.fill(400, 1600, 0xDB, 0x02);
    s.copy(3840, bbsad::credit_line_offset, bbsad::credit_line_size);
    return s;
}

Screen after_walk() {
    Screen s = opening_screen();
    blit(s, bbsad::frame_a, 1602, false);
    blit(s, bbsad::frame_a, 1698, true);
    return s;
}

void bubble(Screen& s, int page) {
    const bool a = page % 2 == 1;
    const int image = a ? bbsad::bubble_image_a_offset : bbsad::bubble_image_b_offset;
    const int position = a ? 838 : 844;
    for (int r = 0; r < bbsad::bubble_window_rows; ++r) {
        s.copy(position + 160 * r, image + bbsad::bubble_window_skip + bbsad::image_row_bytes * r,
               bbsad::bubble_window_bytes);
    }
    const uint8_t* text = built_asset_block() + bbsad::text_pages_offset + 72 * page;
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 24; ++i) s.bytes[position + 328 + 160 * k + 2 * i] = text[24 * k + i];
    }
}

Screen frames_screen() {
    Screen s{};
    s.fill(0, 2000, 0xDB, 0x02);
    s.fill(0, 80, ' ', 0x0F);
    s.fill(960, 80, ' ', 0x0F);
    s.text(0, 1, "frame A", 0x0F);
    s.text(0, 25, "frame B", 0x0F);
    s.text(0, 49, "frame C", 0x0F);
    s.text(12, 1, "mirrored A", 0x0F);
    s.text(12, 25, "mirrored B", 0x0F);
    s.text(12, 49, "mirrored C", 0x0F);
    const uint16_t frames[3] = {bbsad::frame_a, bbsad::frame_b, bbsad::frame_c};
    for (int i = 0; i < 3; ++i) {
        blit(s, frames[i], 160 + 2 * (1 + 24 * i), false);
        blit(s, frames[i], 13 * 160 + 2 * (24 * i), true);
    }
    return s;
}

Screen closing_screen() {
    Screen s{};
    s.fill(0, 2000, ' ', 0x07);
    s.copy(0, bbsad::closing_screen_offset, bbsad::closing_screen_size);
    return s;
}

void walk() {
    Screen s = opening_screen();
    const auto show = [&](uint16_t frame, int cursor, bool mirrored) {
        blit(s, frame, cursor, mirrored);
        std::cout << "\x1b[H" << render(s.bytes, 25) << std::flush;
        std::this_thread::sleep_for(std::chrono::milliseconds(285));
    };
    const auto left_cycle = [&](int& cursor) {
        for (uint16_t f : {bbsad::frame_c, bbsad::frame_a, bbsad::frame_b, bbsad::frame_a}) {
            show(f, cursor, true);
            cursor -= 2;
        }
    };
    std::cout << "\x1b[2J";
    int cursor = 1602;
    for (int i = 0; i < 4; ++i) {
        for (uint16_t f : {bbsad::frame_a, bbsad::frame_b, bbsad::frame_a, bbsad::frame_c}) {
            show(f, cursor, false);
            cursor += 2;
        }
    }
    show(bbsad::frame_a, cursor, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * 285));
    cursor -= 2;
    show(bbsad::frame_a, cursor, true);
    for (int i = 0; i < 4; ++i) left_cycle(cursor);
    cursor += 2;
    show(bbsad::frame_a, cursor, true);
    show(bbsad::frame_a, cursor, false);
    cursor += 110;
    left_cycle(cursor);
    left_cycle(cursor);
}

int usage() {
    std::cerr << "usage: asset-preview frames | opening | bubble N (1-16) | bubbles | closing | "
                 "walk | all\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string what = argv[1];
    if (what == "frames") {
        std::cout << render(frames_screen().bytes, 24);
    } else if (what == "opening") {
        std::cout << render(after_walk().bytes, 25);
    } else if (what == "bubble" && argc == 3) {
        const int page = std::atoi(argv[2]);
        if (page < 1 || page > 16) return usage();
        Screen s = after_walk();
        bubble(s, page);
        std::cout << render(s.bytes, 25);
    } else if (what == "bubbles") {
        for (int page = 1; page <= 16; ++page) {
            Screen s = after_walk();
            bubble(s, page);
            std::cout << "page " << page << "\n" << render(s.bytes + 5 * 160, 8);
        }
    } else if (what == "closing") {
        std::cout << render(closing_screen().bytes, 23);
    } else if (what == "walk") {
        walk();
    } else if (what == "all") {
        std::cout << render(frames_screen().bytes, 24) << render(after_walk().bytes, 25);
        for (int page = 1; page <= 16; ++page) {
            Screen s = after_walk();
            bubble(s, page);
            std::cout << "page " << page << "\n" << render(s.bytes + 5 * 160, 8);
        }
        std::cout << render(closing_screen().bytes, 23);
    } else {
        return usage();
    }
    return 0;
}
