// The window, headless: SDL's offscreen video driver, the show on the virtual
// clock with the window presenting at every step (so only changed cells are
// redrawn, as live), and the window's pixels read back at fixed moments. Each
// must equal, pixel for pixel, `bbsad --screenshot --at T --scale 2`; and
// resized, the window shows the next whole scale centred on black.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/offline.h"
#include "host/vga/text_frame.h"
#include "host/window/vga_window.h"
#include "png_file.h"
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

std::string screenshot(const ScratchDir& dir, double seconds) {
    const std::string path = dir.file(std::to_string(int(seconds * 1000)) + ".png");
    const std::string command = std::string(BBSAD_BUILD_DIR) + "/bbsad --screenshot " + path +
                                " --at " + std::to_string(seconds) + " --scale 2";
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
        ASSERT_EQ(window.scale(), 2);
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
        // Made larger, the window takes the largest whole scale that fits and
        // centres it on black: 1700x1300 holds 3x (1600x1200) with 50-pixel bars.
        SDL_SetWindowSize(window.sdl_window(), 1700, 1300);
        SDL_PumpEvents();
        window.refit();
        window.show(text_frame(run.machine().display, frame_on_display(result.virtual_ns), true));
        int width = 0, height = 0;
        const std::vector<uint32_t> resized = window.read_pixels(width, height);
        ASSERT_EQ(width, 1700);
        ASSERT_EQ(height, 1300);
        EXPECT_EQ(window.scale(), 3);
        const auto at_three = testing_png::read_png([&] {
            const std::string path = dir.file("closing3.png");
            const std::string command =
                std::string(BBSAD_BUILD_DIR) + "/bbsad --screenshot " + path + " --at 70 --scale 3";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
            return path;
        }());
        ASSERT_EQ(at_three.width, 1600);
        size_t wrong_picture = 0, wrong_bars = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t pixel = resized[size_t(y) * size_t(width) + size_t(x)] | 0xFF000000u;
                const bool inside = x >= 50 && x < 1650 && y >= 50 && y < 1250;
                if (inside)
                    wrong_picture +=
                        pixel != at_three.pixels[size_t(y - 50) * 1600 + size_t(x - 50)];
                else
                    wrong_bars += pixel != 0xFF000000u;
            }
        }
        EXPECT_EQ(wrong_picture, 0u);
        EXPECT_EQ(wrong_bars, 0u);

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
