// The show on the virtual clock: its timeline of waits and frames, every
// picture of the walk, every bubble of the dialogue, both endings and Esc.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "assets/asset_block.h"
#include "host/offline.h"
#include "platform/machine.h"
#include "platform/timebase.h"
#include "show/show.h"

namespace bbsad {
namespace {

using Screen = std::array<uint8_t, screen_size>;

// Feeds the keyboard latch and keeps a copy of the Screen as it stands at
// the first sample of every wait (that is, the picture the wait holds).
class ShowProbe final : public KeyboardSource {
public:
    // Called at each sample with (wait index, pass): the key events that
    // arrive just before that sample, in order.
    std::function<std::vector<uint8_t>(int, int)> key_at;
    std::vector<Screen> at_wait;  // Screen at pass 0 of each wait
    int samples = 0;

    void poll(KeyboardLatch& latch) override {
        const int wait = samples / frames_per_wait;
        const int pass = samples % frames_per_wait;
        if (pass == 0) {
            Screen s;
            std::memcpy(s.data(), machine().display.memory(), screen_size);
            at_wait.push_back(s);
        }
        if (key_at) {
            for (uint8_t code : key_at(wait, pass)) latch.key_event(code);
        }
        ++samples;
    }
};

struct ShowRun {
    OfflineResult result;
    ShowProbe probe;
    Screen final_screen{};
    uint8_t cursor_row = 0, cursor_column = 0;
    uint64_t retraces_ended = 0;
    uint16_t page_counter = 0;
};

// Runs the whole show offline and keeps the machine's state as the show left it.
using Keys = std::function<std::vector<uint8_t>(int, int)>;

ShowRun run_show(Keys key_at = nullptr) {
    ShowRun run;
    run.probe.key_at = std::move(key_at);
    OfflineRun offline;
    offline.set_keys(&run.probe);
    run.result = offline.run();
    const TextDisplay& display = offline.machine().display;
    std::memcpy(run.final_screen.data(), display.memory(), screen_size);
    run.cursor_row = display.cursor_row();
    run.cursor_column = display.cursor_column();
    run.retraces_ended = display.retraces_ended();
    run.page_counter =
        uint16_t(asset_block[page_counter_offset] | asset_block[page_counter_offset + 1] << 8);
    return run;
}

// "" when equal, else where the first difference lies.
std::string difference(const Screen& got, const Screen& want) {
    for (int i = 0; i < screen_size; ++i) {
        if (got[i] != want[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "row %d column %d: %02X/%02X, expected %02X/%02X",
                          i / 160, i % 160 / 2, got[i & ~1], got[i | 1], want[i & ~1], want[i | 1]);
            return text;
        }
    }
    return "";
}

void put(Screen& s, int row, int column, CellValue cell) {
    s[row * 160 + column * 2] = cell.character;
    s[row * 160 + column * 2 + 1] = cell.attribute;
}

Screen opening_screen() {
    Screen s;
    for (int i = 0; i < screen_size / 2; ++i)
        put(s, 0, i, i < 400 ? top_band_cell : background_cell);
    std::memcpy(s.data() + 3840, built_asset_block() + credit_line_offset, credit_line_size);
    return s;
}

Screen closing_display() {
    Screen s;
    for (int i = 0; i < screen_size / 2; ++i) put(s, 0, i, CellValue{0x20, 0x07});
    std::memcpy(s.data(), built_asset_block() + closing_screen_offset, closing_screen_size);
    return s;
}

// Draws a frame the way the walk table says it lands: normal frames cover
// columns C..C+20, mirrored ones C+1..C+21 with every row reversed.
void draw_picture(Screen& s, uint16_t frame, int column, bool mirrored) {
    const uint8_t* block = built_asset_block();
    for (int r = 0; r < frame_rows; ++r) {
        for (int c = 0; c < frame_columns; ++c) {
            const uint8_t* cell = block + frame + 160 * r + 2 * c;
            const int target = mirrored ? column + 21 - c : column + c;
            put(s, 10 + r, target, {cell[0], cell[1]});
        }
    }
}

struct Picture {
    int number;
    uint16_t frame;
    uint16_t position;
    bool mirrored;
};

// The 44 pictures of the walk, as positions on the Screen.
std::vector<Picture> walk_pictures() {
    std::vector<Picture> p;
    const uint16_t right_cycle[] = {frame_a, frame_b, frame_a, frame_c};
    const uint16_t left_cycle[] = {frame_c, frame_a, frame_b, frame_a};
    for (int i = 0; i < 16; ++i)
        p.push_back({i + 1, right_cycle[i % 4], uint16_t(1602 + 2 * i), false});
    p.push_back({17, frame_a, 1634, false});
    p.push_back({18, frame_a, 1632, true});
    for (int i = 0; i < 16; ++i)
        p.push_back({19 + i, left_cycle[i % 4], uint16_t(1632 - 2 * i), true});
    p.push_back({35, frame_a, 1602, true});
    p.push_back({36, frame_a, 1602, false});
    for (int i = 0; i < 8; ++i)
        p.push_back({37 + i, left_cycle[i % 4], uint16_t(1712 - 2 * i), true});
    return p;
}

// Wait index that holds picture n: one wait each, and three more after 17.
int wait_of_picture(int n) {
    return n <= 17 ? n - 1 : n + 2;
}

TEST(ShowTimeline, WholeShowMakes239WaitsOf20FramesAndEndsOnTheClosingScreen) {
    ShowRun run = run_show();
    EXPECT_TRUE(run.result.finished);
    EXPECT_EQ(run.result.exit_code, 0);
    EXPECT_EQ(run.probe.samples, 239 * 20);
    EXPECT_EQ(run.retraces_ended, 4780u);
    // The retrace in progress at power-on counts as the first frame.
    EXPECT_EQ(run.result.virtual_ns, ns_of_dots_ceil(4779 * dots_per_frame + dots_per_retrace));
    EXPECT_EQ(difference(run.final_screen, closing_display()), "");
    EXPECT_EQ(run.cursor_row, 23);
    EXPECT_EQ(run.cursor_column, 0);
    EXPECT_EQ(run.page_counter, 1152);
}

TEST(ShowTimeline, EveryWalkPictureStandsWhereTheWalkTablePutsIt) {
    ShowRun run = run_show();
    ASSERT_EQ(run.probe.at_wait.size(), 239u);
    Screen expected = opening_screen();
    for (const Picture& p : walk_pictures()) {
        const int column = (p.position - 1600) / 2;
        draw_picture(expected, p.frame, column, p.mirrored);
        EXPECT_EQ(difference(run.probe.at_wait[wait_of_picture(p.number)], expected), "")
            << "picture " << p.number;
    }
    // The three extra waits after picture 17 hold the same picture.
    for (int w = 17; w <= 19; ++w)
        EXPECT_EQ(difference(run.probe.at_wait[w], run.probe.at_wait[16]), "");
}

TEST(ShowTimeline, TheDialogueLeavesTheScreenAsTheWalkLeftIt) {
    ShowRun run = run_show();
    Screen expected = opening_screen();
    draw_picture(expected, frame_a, 1, false);
    draw_picture(expected, frame_a, 49, true);  // mirrored at cursor column 49: columns 50-70
    EXPECT_EQ(difference(run.probe.at_wait[46], expected), "") << "after the walk";
    // After every bubble's erase, and after the last one.
    for (int bubble = 0; bubble < 16; ++bubble) {
        const int erase_wait = 47 + (bubble / 2) * 24 + (bubble % 2 == 0 ? 15 : 23);
        EXPECT_EQ(difference(run.probe.at_wait[erase_wait], expected), "")
            << "bubble " << bubble + 1;
    }
}

TEST(ShowTimeline, BubbleNShowsPageNInItsWindow) {
    ShowRun run = run_show();
    const uint8_t* block = built_asset_block();
    for (int n = 1; n <= 16; ++n) {
        const bool left = n % 2 == 1;
        const int exchange = (n - 1) / 2;
        const int first_wait = 47 + exchange * 24 + (left ? 0 : 16);
        const Screen& s = run.probe.at_wait[first_wait];
        const uint16_t image = left ? bubble_image_a_offset : bubble_image_b_offset;
        const int window_column = left ? 19 : 22;
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 30; ++c) {
                const uint8_t* cell = block + image + 98 + 160 * r + 2 * c;
                const uint8_t* shown = s.data() + (5 + r) * 160 + (window_column + c) * 2;
                const bool text = r >= 2 && r <= 4 && c >= 4 && c <= 27;
                const uint8_t* page = block + text_pages_offset + 72 * n;
                const uint8_t ch = text ? page[24 * (r - 2) + (c - 4)] : cell[0];
                ASSERT_EQ(shown[0], ch) << "bubble " << n << " row " << r << " col " << c;
                ASSERT_EQ(shown[1], cell[1]) << "bubble " << n << " row " << r << " col " << c;
            }
        }
        // The bubble stays up for its whole hold.
        for (int w = 1; w < (left ? 15 : 7); ++w)
            EXPECT_EQ(difference(run.probe.at_wait[first_wait + w], s), "");
    }
}

TEST(ShowEscape, EscEndsTheShowAtOnceFromAnyWait) {
    struct Case {
        const char* name;
        int wait;
        int pass;
        int expected_page_counter;
    };
    const Case cases[] = {
        {"at the first wait", 0, 0, 0},
        {"during a walk picture", 5, 7, 0},
        {"during the pause after picture 17", 18, 3, 0},
        {"during a bubble hold", 47 + 24 + 3, 11, 72 * 3},
        {"during an erase wait", 47 + 15, 2, 72},
        {"at the very last pass", 238, 19, 1152},
    };
    for (const Case& c : cases) {
        ShowRun run = run_show([&](int wait, int pass) {
            return wait == c.wait && pass == c.pass ? std::vector<uint8_t>{0x01}
                                                    : std::vector<uint8_t>{};
        });
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(run.result.finished);
        EXPECT_EQ(run.result.exit_code, 0);
        EXPECT_EQ(run.probe.samples, c.wait * 20 + c.pass + 1) << "no sample after Esc";
        EXPECT_EQ(difference(run.final_screen, closing_display()), "");
        EXPECT_EQ(run.cursor_row, 23);
        EXPECT_EQ(run.page_counter, c.expected_page_counter);
    }
}

TEST(ShowEscape, OnlyTheLatestEventCountsAndOnlyTheMakeCode) {
    using Events = std::vector<std::pair<int, std::vector<uint8_t>>>;  // (sample, codes)
    struct Case {
        const char* name;
        Events events;
        int expected_samples;
    };
    const Case cases[] = {
        {"release code 81h", {{60, {0x81}}}, 4780},
        {"another key's make code", {{60, {0x1C}}}, 4780},
        {"Esc pressed and released between two samples", {{60, {0x01, 0x81}}}, 4780},
        {"Esc held, then another key pressed", {{60, {0x01, 0x39}}}, 4780},
        {"Esc held, another key, then Esc's make code again",
         {{60, {0x01, 0x39}}, {184, {0x01}}},
         185},
    };
    for (const Case& c : cases) {
        ShowRun run = run_show([&](int wait, int pass) {
            for (const auto& [sample, codes] : c.events) {
                if (wait * 20 + pass == sample) return codes;
            }
            return std::vector<uint8_t>{};
        });
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run.probe.samples, c.expected_samples);
        EXPECT_EQ(difference(run.final_screen, closing_display()), "");
    }
}

}  // namespace
}  // namespace bbsad
