// The window, headless: SDL's offscreen video driver, the show on the virtual
// clock with the window presenting at every step (so only changed cells are
// redrawn, as live), and the window's pixels read back at fixed moments. Each
// must equal, pixel for pixel, `bbsad --screenshot --at T --scale 2`; and
// resized, the window shows the largest 4:3 picture that fits, centred on
// black: at a whole scale the screenshot's pixels at that scale, between
// whole scales the screenshot's dots sampled by area.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/offline.h"
#include "host/vga/text_frame.h"
#include "host/window/vga_window.h"
#include "support/area_mix.h"
#include "support/png_file.h"
#include "support/scratch_dir.h"

namespace bbsad {
namespace {

struct Capture {
    double seconds;
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
};

// Presents every step of the run, the frame on the display then; at each
// moment's first step reads the window.
class Presenter final : public OfflineRun::Observer {
public:
    Presenter(OfflineRun& run, VgaWindow& window, std::vector<Capture>& captures)
        : run_(run), window_(window), captures_(captures), on_display_(run.machine().display) {}

    void on_retrace_begin(const TextDisplay& display) override {
        on_display_.on_retrace_begin(display);
    }

    void advanced(PitTime /*bus_time*/) override {
        const int64_t now = run_.clock().now_ns();
        window_.show(on_display_.at(now, false).view());
        if (next_ < captures_.size() && now >= int64_t(captures_[next_].seconds * 1e9)) {
            Capture& capture = captures_[next_++];
            // The frame on the display at the moment itself (the step before
            // it lies before the moment).
            window_.show(on_display_.at(int64_t(capture.seconds * 1e9), false).view());
            capture.pixels = window_.read_pixels(capture.width, capture.height);
        }
    }

private:
    OfflineRun& run_;
    VgaWindow& window_;
    std::vector<Capture>& captures_;
    FrameOnDisplay on_display_;
    size_t next_ = 0;
};

// `bbsad --screenshot` at `seconds`, at 4:3 at a whole `scale`, or its dots (0).
std::string screenshot(const ScratchDir& dir, double seconds, int scale = 2) {
    const std::string path =
        dir.file(std::to_string(int(seconds * 1000)) + "x" + std::to_string(scale) + ".png");
    std::string command = std::string(BBSAD_BUILD_DIR) + "/bbsad --screenshot " + path + " --at " +
                          std::to_string(seconds);
    if (scale > 0) command += " --scale " + std::to_string(scale);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

TEST(HeadlessWindow, ShowsWhatTheScreenshotsShowAtTheSameMoments) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The offscreen driver's own renderer and framebuffer: no GL library is
    // loaded and unloaded.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        VgaWindow window(2);
        ASSERT_EQ(window.picture_size(), vga::presented_size(2));
        // The opening screen, the walk, a bubble, another page, the last bubble.
        std::vector<Capture> captures = {{0.1, {}},  {5.3, {}},   {13.1, {}},
                                         {30.0, {}}, {47.55, {}}, {66.0, {}}};
        constexpr double after_the_end = 70.0;
        OfflineRun run(after_the_end, OfflineRun::PastExit::run_on);
        Presenter presenter(run, window, captures);
        run.add_observer(&presenter);
        const OfflineResult result = run.run();
        ASSERT_TRUE(result.finished);
        // After the end: the closing screen with the cursor in its blink phase.
        Capture closing{after_the_end, {}};
        window.show(text_frame(run.machine().display, frame_on_display(result.virtual_ns), true));
        closing.pixels = window.read_pixels(closing.width, closing.height);
        captures.push_back(closing);

        const ScratchDir dir;
        for (const Capture& capture : captures) {
            SCOPED_TRACE("at " + std::to_string(capture.seconds) + " s");
            ASSERT_EQ(capture.width, 1067);
            ASSERT_EQ(capture.height, 800);
            const auto expected = testing_png::read_png(screenshot(dir, capture.seconds));
            ASSERT_EQ(expected.width, capture.width);
            ASSERT_EQ(expected.height, capture.height);
            size_t differing = 0;
            for (size_t i = 0; i < capture.pixels.size(); ++i)
                differing += (capture.pixels[i] | 0xFF000000u) != expected.pixels[i];
            EXPECT_EQ(differing, 0u);
        }
        // Resized: the picture as large as fits at 4:3, centred on black; the
        // window no smaller than the picture at 1x.
        struct Case {
            int width;  // asked for
            int height;
            vga::Placement picture;  // in the window as it then is
            int window_width;
            int window_height;
            int whole_scale;  // 0 between whole scales
        };
        const auto dots = testing_png::read_png(screenshot(dir, after_the_end, 0));
        ASSERT_EQ(dots.width, vga::picture_width);
        for (const Case c : {
                 Case{1366, 768, {171, 0, 1024, 768}, 1366, 768, 0},  // the commonest laptop
                 Case{800, 600, {0, 0, 800, 600}, 800, 600, 0},
                 Case{640, 480, {0, 0, 640, 480}, 640, 480, 0},
                 Case{1920, 1080, {240, 0, 1440, 1080}, 1920, 1080, 0},
                 Case{1700, 1300, {0, 12, 1700, 1275}, 1700, 1300, 0},
                 Case{1100, 800, {16, 0, 1067, 800}, 1100, 800, 2},
                 Case{1600, 1200, {0, 0, 1600, 1200}, 1600, 1200, 3},
                 Case{390, 844, {0, 222, 533, 400}, 533, 844, 1},  // a phone's shape: 1x wide
             }) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
            SDL_SetWindowSize(window.sdl_window(), c.width, c.height);
            SDL_PumpEvents();
            window.refit();
            window.show(
                text_frame(run.machine().display, frame_on_display(result.virtual_ns), true));
            int width = 0, height = 0;
            const std::vector<uint32_t> shown = window.read_pixels(width, height);
            ASSERT_EQ(width, c.window_width);
            ASSERT_EQ(height, c.window_height);
            const vga::Placement& p = c.picture;
            ASSERT_EQ(window.picture_size(), (vga::Size{p.width, p.height}));
            // At least 90 % of the side that limits it, at 4:3.
            EXPECT_GE(p.width, 0.9 * std::min(double(width), height * 4.0 / 3.0));
            EXPECT_GE(p.height, 0.9 * std::min(double(height), width * 3.0 / 4.0));
            const std::vector<uint32_t> expected =
                c.whole_scale > 0
                    ? testing_png::read_png(screenshot(dir, after_the_end, c.whole_scale)).pixels
                    : testing_fit::covered_area_mix(dots.pixels, p.width, p.height);
            ASSERT_EQ(expected.size(), size_t(p.width) * size_t(p.height));
            size_t wrong_picture = 0, wrong_bars = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const uint32_t pixel =
                        shown[size_t(y) * size_t(width) + size_t(x)] | 0xFF000000u;
                    if (x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height)
                        wrong_picture +=
                            pixel != expected[size_t(y - p.y) * size_t(p.width) + size_t(x - p.x)];
                    else
                        wrong_bars += pixel != 0xFF000000u;
                }
            }
            EXPECT_EQ(wrong_picture, 0u);
            EXPECT_EQ(wrong_bars, 0u);
        }

        // The moments are different pictures, so the comparison could tell them apart.
        EXPECT_NE(captures[1].pixels, captures[2].pixels);
        EXPECT_NE(captures[3].pixels, captures[4].pixels);
    }
    // SDL stays initialised: quitting it would unload the drivers it loaded,
    // and what they keep would look like leaks of this process.
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
}  // namespace bbsad
