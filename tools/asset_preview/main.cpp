// asset-preview: shows the built asset block in a 24-bit colour terminal as
// the show itself draws it. The real show runs on the virtual clock and an
// observer keeps every screen it shows: the walk (replayed at its own pace),
// the opening screen with both figures, every bubble with its page and the
// closing screen. The frames, plain and mirrored, are drawn by the show's own
// figure blits.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "assets/asset_block.h"
#include "cp437/cp437.h"
#include "host/offline.h"
#include "platform/machine.h"
#include "platform/vga/palette.h"
#include "show/program_load.h"
#include "show/show.h"

namespace bbsad {
namespace {

constexpr int row_bytes = 2 * screen_columns;

// One screen the show showed: text memory, when it first showed, and the
// page of the dialogue it belongs to (0: before the first bubble).
struct ShownScreen {
    std::vector<uint8_t> memory;
    int64_t time_ns = 0;
    int page = 0;
};

// Keeps text memory at every retrace that finds it changed.
class ScreenLog final : public OfflineRun::Observer {
public:
    explicit ScreenLog(Clock& clock) : clock_(clock) {}

    void on_retrace_begin(const TextDisplay& display) override { keep(display); }

    void keep(const TextDisplay& display) {
        const uint8_t* memory = display.memory();
        if (!screens.empty() && std::memcmp(screens.back().memory.data(), memory, screen_size) == 0)
            return;
        const int counter = asset_block[page_counter_offset] | asset_block[page_counter_offset + 1]
                                                                   << 8;
        screens.push_back({std::vector<uint8_t>(memory, memory + screen_size), clock_.now_ns(),
                           counter / text_page_size});
    }

    std::vector<ShownScreen> screens;

private:
    Clock& clock_;
};

// Every screen of one whole show, the screen it leaves last.
std::vector<ShownScreen> shown_screens() {
    OfflineRun run;
    ScreenLog log(run.clock());
    run.add_observer(&log);
    run.run();
    log.keep(run.machine().display);
    return log.screens;
}

void colour(std::string& out, bool background, Rgb rgb) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[%d;2;%u;%u;%um", background ? 48 : 38, rgb.r, rgb.g,
                  rgb.b);
    out += buf;
}

// Rows [first_row, first_row + rows) of a screen.
std::string render(const uint8_t* memory, int first_row, int rows) {
    std::string out;
    for (int row = first_row; row < first_row + rows; ++row) {
        int fg = -1, bg = -1;
        for (int column = 0; column < screen_columns; ++column) {
            const uint8_t ch = memory[row * row_bytes + column * 2];
            const uint8_t attribute = memory[row * row_bytes + column * 2 + 1];
            if ((attribute & 0x0F) != fg) {
                fg = attribute & 0x0F;
                colour(out, false, vga_palette[size_t(fg)]);
            }
            if (((attribute >> 4) & 0x07) != bg) {
                bg = (attribute >> 4) & 0x07;
                colour(out, true, vga_palette[size_t(bg)]);
            }
            out += cp437_utf8(ch);
        }
        out += "\x1b[0m\n";
    }
    return out;
}

std::string render(const ShownScreen& s, int first_row = 0, int rows = screen_rows) {
    return render(s.memory.data(), first_row, rows);
}

// The last screen before the first bubble: the walk over, both figures standing.
const ShownScreen& opening(const std::vector<ShownScreen>& screens) {
    size_t i = 0;
    while (i + 1 < screens.size() && screens[i + 1].page == 0) ++i;
    return screens[i];
}

// The screen that first shows page `page`'s bubble, or null.
const ShownScreen* bubble(const std::vector<ShownScreen>& screens, int page) {
    for (const ShownScreen& s : screens) {
        if (s.page == page) return &s;
    }
    return nullptr;
}

// Bubble `page` as the show draws it: the rows it covers on the opening screen.
std::string bubble_rows(const std::vector<ShownScreen>& screens, int page) {
    const ShownScreen* s = bubble(screens, page);
    if (s == nullptr) return "page " + std::to_string(page) + " is never shown\n";
    const ShownScreen& before = opening(screens);
    int first = screen_rows, last = -1;
    for (int row = 0; row < screen_rows; ++row) {
        if (std::memcmp(s->memory.data() + row * row_bytes, before.memory.data() + row * row_bytes,
                        row_bytes) != 0) {
            first = std::min(first, row);
            last = row;
        }
    }
    if (last < 0) return "page " + std::to_string(page) + " changes nothing\n";
    return "page " + std::to_string(page) + "\n" + render(*s, first, last - first + 1);
}

// The closing screen: the rows the closing asset fills.
std::string closing(const std::vector<ShownScreen>& screens) {
    return render(screens.back(), 0, (closing_screen_size + row_bytes - 1) / row_bytes);
}

// The walk, from the first screen to the opening screen, each shown as long as the show shows it.
void walk(const std::vector<ShownScreen>& screens) {
    std::cout << "\x1b[2J";
    const ShownScreen& end = opening(screens);
    for (size_t i = 0; i < screens.size(); ++i) {
        std::cout << "\x1b[H" << render(screens[i]) << std::flush;
        if (&screens[i] == &end) break;
        std::this_thread::sleep_for(
            std::chrono::nanoseconds(screens[i + 1].time_ns - screens[i].time_ns));
    }
}

// The three frames, plain above and mirrored below, drawn by the show's blits.
std::string frames() {
    OfflineRun run;  // a machine for the blits to draw on; the show does not run
    load_program_image();
    uint8_t* s = screen();
    auto fill = [s](int first_row, int rows, CellValue cell) {
        for (int i = first_row * screen_columns; i < (first_row + rows) * screen_columns; ++i) {
            s[2 * i] = cell.character;
            s[2 * i + 1] = cell.attribute;
        }
    };
    auto label = [s](int row, int column, const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i) {
            s[row * row_bytes + (column + int(i)) * 2] = uint8_t(text[i]);
        }
    };
    fill(0, screen_rows, background_cell);
    fill(0, 1, {' ', 0x0F});
    fill(12, 1, {' ', 0x0F});
    const uint16_t sheet[3] = {frame_a, frame_b, frame_c};
    const char* names[3] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        const int column = 1 + 24 * i;
        label(0, column, std::string("frame ") + names[i]);
        label(12, column, std::string("mirrored ") + names[i]);
        blit_figure(sheet[i], uint16_t(1 * row_bytes + 2 * column));
        blit_figure_mirrored(sheet[i], uint16_t(13 * row_bytes + 2 * (column - 1)));
    }
    return render(s, 0, 24);
}

int usage() {
    std::cerr << "usage: asset-preview frames | opening | bubble N (1-16) | bubbles | closing | "
                 "walk | all\n";
    return 2;
}

int preview(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string what = argv[1];
    if (what == "frames") {
        std::cout << frames();
        return 0;
    }
    int page = 0;
    if (what == "bubble") {
        if (argc != 3) return usage();
        page = std::atoi(argv[2]);
        if (page < 1 || page > 16) return usage();
    } else if (what != "opening" && what != "bubbles" && what != "closing" && what != "walk" &&
               what != "all") {
        return usage();
    }
    const std::vector<ShownScreen> screens = shown_screens();
    if (what == "opening") {
        std::cout << render(opening(screens));
    } else if (what == "bubble") {
        const ShownScreen* s = bubble(screens, page);
        std::cout << (s ? render(*s) : bubble_rows(screens, page));
    } else if (what == "bubbles") {
        for (int p = 1; p <= 16; ++p) std::cout << bubble_rows(screens, p);
    } else if (what == "closing") {
        std::cout << closing(screens);
    } else if (what == "walk") {
        walk(screens);
    } else {
        std::cout << frames() << render(opening(screens));
        for (int p = 1; p <= 16; ++p) std::cout << bubble_rows(screens, p);
        std::cout << closing(screens);
    }
    return 0;
}

}  // namespace
}  // namespace bbsad

int main(int argc, char** argv) {
    return bbsad::preview(argc, argv);
}
