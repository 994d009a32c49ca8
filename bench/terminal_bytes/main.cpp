// Terminal bytes for a whole show: the presenter against ncurses drawing the
// same screens through newterm() into a file, in 16 and 256 colours, and what
// 24-bit colour costs on top; then what the door sends a board's caller over
// the whole show, on a fast link and on slow ones. Prints tables; the byte
// counts are exact.
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "cp437/cp437.h"
#include "host/ansi/presenter.h"
#include "host/ansi/vga_palette.h"
#include "host/door/door_host.h"
#include "host/door/line_pacer.h"
#include "host/offline.h"
#include "show_screens.h"
#include "support/memory_door_link.h"

namespace bbsad::bench {
namespace {

size_t presenter_bytes(ColorMode mode, const std::vector<Screen>& screens) {
    Presenter presenter(mode);
    size_t total = 0;
    std::string out;
    for (const Screen& screen : screens) {
        out.clear();
        presenter.present(screen.data(), out);
        total += out.size();
    }
    return total;
}

// ncurses with one colour pair per attribute (128, blink unused). On 8-colour
// "xterm" a bright foreground is the colour with A_BOLD, as such programs do.
// Counts what the refreshes write, after the start-up screen is out.
long ncurses_bytes(const char* term, ColorMode mode, const std::vector<Screen>& screens) {
    std::FILE* out = std::tmpfile();
    std::FILE* in = std::fopen("/dev/null", "r");
    if (out == nullptr || in == nullptr) {
        std::fprintf(stderr, "cannot open temporary files\n");
        std::exit(1);
    }
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    SCREEN* screen = newterm(term, out, in);
    if (screen == nullptr) {
        std::fprintf(stderr, "ncurses has no terminal description for %s\n", term);
        std::exit(1);
    }
    set_term(screen);
    start_color();
    curs_set(0);
    const bool sixteen = mode == ColorMode::ansi16;
    for (int attribute = 0; attribute < 128; ++attribute) {
        const auto fg = uint8_t(attribute & 0x0F);
        const auto bg = uint8_t(attribute >> 4);
        const short pair = short(attribute + 1);
        if (sixteen) {
            init_pair(pair, short(ansi_of_vga(fg & 7)), short(ansi_of_vga(bg)));
        } else {
            init_pair(pair, short(xterm256_of_vga(fg)), short(xterm256_of_vga(bg)));
        }
    }
    refresh();
    std::fflush(out);
    const long start = std::ftell(out);
    for (const Screen& s : screens) {
        for (int row = 0; row < screen_rows; ++row) {
            for (int column = 0; column < screen_columns; ++column) {
                const uint8_t character = s[row * 160 + column * 2];
                const uint8_t attribute = s[row * 160 + column * 2 + 1] & 0x7F;
                wchar_t text[2] = {wchar_t(cp437_to_unicode(character)), 0};
                attr_t attrs = 0;
                if (sixteen && vga_is_bright(attribute & 0x0F)) attrs |= A_BOLD;
                cchar_t cell;
                setcchar(&cell, text, attrs, short(attribute + 1), nullptr);
                mvadd_wch(row, column, &cell);
            }
        }
        refresh();
    }
    std::fflush(out);
    const long end = std::ftell(out);
    endwin();
    delscreen(screen);
    std::fclose(out);
    std::fclose(in);
    return end - start;
}

// The door's whole show, offline: what it sends, in how many frames, and how
// many retraces found a changed screen waiting while a frame was still going
// out, unpaced or paced as --door-baud paces it (on the virtual clock, so the
// figures are exact and the same on every run).
struct DoorFigures {
    size_t bytes = 0;
    uint64_t frames = 0;
    uint64_t merged = 0;
};

DoorFigures door_bytes(std::optional<int> baud) {
    test::MemoryDoorLink link;
    OfflineRun run;
    std::optional<PacedDoorLink> paced;
    if (baud) paced.emplace(link, *baud, run.clock());
    DoorHost host(paced ? static_cast<DoorLink&>(*paced) : link, run.machine().keyboard);
    struct OnRun final : OfflineRun::Observer {
        explicit OnRun(DoorHost& door) : host(door) {}
        void start() override { host.start(); }
        void on_retrace_begin(const TextDisplay& display) override {
            host.on_retrace_begin(display);
        }
        DoorHost& host;
    } on_run(host);
    run.add_observer(&on_run);
    run.set_keys(&host);
    run.run();
    host.finish(run.machine().display);
    return {link.sent.size(), host.frames_sent(), host.frames_merged()};
}

}  // namespace
}  // namespace bbsad::bench

int main() {
    using namespace bbsad;
    using namespace bbsad::bench;
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
        std::fprintf(stderr, "the C.UTF-8 locale is missing\n");
        return 1;
    }
    const std::vector<Screen> screens = show_screens();
    std::printf("screens: %zu (the whole show, offline)\n\n", screens.size());
    std::printf("%-10s %12s %12s %8s\n", "colours", "presenter", "ncurses", "ratio");
    const size_t ours16 = presenter_bytes(ColorMode::ansi16, screens);
    const long theirs16 = ncurses_bytes("xterm", ColorMode::ansi16, screens);
    std::printf("%-10s %12zu %12ld %7.1f%%\n", "16", ours16, theirs16,
                100.0 * double(ours16) / double(theirs16));
    const size_t ours256 = presenter_bytes(ColorMode::palette256, screens);
    const long theirs256 = ncurses_bytes("xterm-256color", ColorMode::palette256, screens);
    std::printf("%-10s %12zu %12ld %7.1f%%\n", "256", ours256, theirs256,
                100.0 * double(ours256) / double(theirs256));
    const size_t ours24 = presenter_bytes(ColorMode::truecolor, screens);
    std::printf("%-10s %12zu %12s  (+%zu bytes over 256 colours)\n", "24-bit", ours24, "-",
                ours24 - ours256);

    std::printf("\ndoor (code page 437, ANSI-BBS colours), the whole show:\n");
    std::printf("%-22s %10s %8s %8s\n", "link", "bytes", "frames", "merged");
    struct Link {
        const char* name;
        std::optional<int> baud;
    };
    for (const Link link : {Link{"unlimited", std::nullopt}, Link{"33,600 bit/s", 33'600},
                            Link{"14,400 bit/s", 14'400}, Link{"2,400 bit/s", 2'400}}) {
        const DoorFigures figures = door_bytes(link.baud);
        std::printf("%-22s %10zu %8llu %8llu\n", link.name, figures.bytes,
                    static_cast<unsigned long long>(figures.frames),
                    static_cast<unsigned long long>(figures.merged));
    }

    // What the diffing costs the show's thread, for all of its screens.
    constexpr int runs = 50;
    const auto start = std::chrono::steady_clock::now();
    size_t sink = 0;
    for (int i = 0; i < runs; ++i) sink += presenter_bytes(ColorMode::truecolor, screens);
    const std::chrono::duration<double, std::micro> spent =
        std::chrono::steady_clock::now() - start;
    std::printf("\npresenter time, whole show in 24-bit: %.0f us (mean of %d runs, %zu bytes)\n",
                spent.count() / runs, runs, sink / runs);
    return 0;
}
