// The web page's picture (src/host/web/page_picture.*), natively. The page runs
// the show ahead of its picture and draws the snapshots the show leaves each at
// its own time: here the show runs on the virtual clock half a second ahead of
// the moments looked at, and the picture is brought up to date only where the
// page's timer would wake (next_change_ns, a draw at each). At moments all
// through the show and after its end, the picture is then the moment rule's
// frame of that moment, as --screenshot --at draws it.
#include "host/web/page_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>

#include "host/offline.h"
#include "host/vga/text_frame.h"
#include "platform/clock.h"
#include "platform/text_display.h"
#include "platform/timebase.h"
#include "platform/vga/palette.h"
#include "platform/vga/rasterizer.h"

namespace bbsad {
namespace {

// Dots of the page's RGBA picture that differ from a picture of palette indices.
size_t differing_dots(const PagePicture& picture, const vga::Picture& expected) {
    size_t differing = 0;
    const uint8_t* rgba = picture.rgba();
    for (size_t dot = 0; dot < expected.size(); ++dot) {
        const Rgb& colour = vga_palette[expected[dot]];
        const uint8_t* got = rgba + dot * 4;
        differing += got[0] != colour.r || got[1] != colour.g || got[2] != colour.b;
    }
    return differing;
}

// The page's timer: every change due by `ns` drawn at its own time.
int wake_until(PagePicture& picture, int64_t ns) {
    int wakes = 0;
    for (int64_t next = picture.next_change_ns(); next >= 0 && next <= ns;
         next = picture.next_change_ns()) {
        picture.present(next);
        ++wakes;
    }
    return wakes;
}

struct Moment {
    int64_t ns = 0;
    vga::Picture expected{};
};

// The show as the page runs it: the picture's snapshots queued as the show
// goes, each moment's expected picture taken then (the moment rule's frame),
// and the picture looked at only once the show is lead_ns beyond the moment.
class PageLike final : public OfflineRun::Observer {
public:
    static constexpr int64_t lead_ns = 500'000'000;
    static constexpr int64_t moment_every_ns = 163'000'000;  // not a whole number of frames

    explicit PageLike(OfflineRun& run)
        : run_(run), on_display_(run.machine().display), picture_(run.machine().display) {}

    void on_retrace_begin(const TextDisplay& display) override {
        on_display_.on_retrace_begin(display);
        picture_.on_retrace_begin(display);
    }

    void advanced(PitTime /*bus_time*/) override {
        const int64_t now = run_.clock().now_ns();
        if (exit_ns_ < 0 && now >= next_moment_) {
            // At a retrace's beginning, the instant before it too.
            if (frame_on_display(now - 1) != frame_on_display(now)) keep(now - 1, false);
            keep(now, false);
            next_moment_ = now + moment_every_ns;
        }
        while (!moments_.empty() && moments_.front().ns + lead_ns <= now) look();
    }

    void show_exited(const TextDisplay& /*display*/, int64_t ns) override {
        exit_ns_ = ns;
        picture_.show_final(ns);
    }

    // After the run: the moments left, and two seconds after the exit.
    void finish() {
        for (int64_t ns = exit_ns_; ns < exit_ns_ + 2'000'000'000; ns += moment_every_ns) {
            keep(ns, true);
        }
        while (!moments_.empty()) look();
    }

    int64_t exit_ns() const { return exit_ns_; }
    int looked() const { return looked_; }
    int wakes() const { return wakes_; }
    int wrong() const { return wrong_; }
    const std::string& first_wrong() const { return first_wrong_; }

private:
    void keep(int64_t ns, bool show_over) {
        Moment& moment = moments_.emplace_back();
        moment.ns = ns;
        vga::rasterize(on_display_.at(ns, show_over).view(), moment.expected);
    }

    void look() {
        const Moment& moment = moments_.front();
        wakes_ += wake_until(picture_, moment.ns);
        ++looked_;
        const size_t differing = differing_dots(picture_, moment.expected);
        if (differing != 0 && wrong_++ == 0) {
            first_wrong_ =
                std::to_string(differing) + " dots differ at " + std::to_string(moment.ns) + " ns";
        }
        moments_.pop_front();
    }

    OfflineRun& run_;
    FrameOnDisplay on_display_;
    PagePicture picture_;
    std::deque<Moment> moments_;
    int64_t next_moment_ = 0;
    int64_t exit_ns_ = -1;
    int looked_ = 0;
    int wakes_ = 0;
    int wrong_ = 0;
    std::string first_wrong_;
};

TEST(PagePicture, DrawnAtTheWakesItAsksForItIsTheFrameOnDisplayThroughoutTheShow) {
    OfflineRun run(70.0, OfflineRun::PastExit::run_on);
    PageLike page(run);
    run.add_observer(&page);
    const OfflineResult result = run.run();
    ASSERT_TRUE(result.finished);
    page.finish();
    EXPECT_GT(page.exit_ns(), 60'000'000'000);
    EXPECT_GT(page.looked(), 400);
    EXPECT_EQ(page.wrong(), 0) << page.first_wrong();
    // A wake for each snapshot (the walk and the dialogue change the picture
    // every 20 frames at most) and each blink of the cursor after the end.
    EXPECT_GT(page.wakes(), 60);
    EXPECT_LT(page.wakes(), 68 * 70 / 20 + 2 * 70 / 8 + 2);
}

// A clock the test moves: a wait jumps to its time.
class StepClock final : public Clock {
public:
    int64_t now_ns() override { return now_; }
    void wait_until_ns(int64_t t) override { now_ = std::max(now_, t); }

private:
    int64_t now_ = 0;
};

// Through one retrace, as the show waits for it.
void pass_retrace(TextDisplay& display) {
    while (!display.retrace_active()) {
    }
    while (display.retrace_active()) {
    }
}

// A blinking character that nothing writes: the picture still changes with
// the blink, every 16 frames, and each change is a snapshot of its own.
TEST(PagePicture, BlinkingCharactersChangeThePictureWithNothingWritten) {
    StepClock clock;
    TextDisplay display(clock);
    PagePicture picture(display);
    display.memory()[0] = 'B';
    display.memory()[1] = 0x8F;  // blinking bright white on black
    constexpr uint64_t frames = 70;
    for (uint64_t frame = 0; frame < frames; ++frame) pass_retrace(display);
    int wakes = 0;
    for (uint64_t frame = 0; frame < frames; ++frame) {
        const int64_t ns = retrace_begin_ns(frame) + 1000;
        wakes += wake_until(picture, ns);
        vga::Picture expected;
        vga::rasterize({display.memory(), {}, frame}, expected);
        EXPECT_EQ(differing_dots(picture, expected), 0u) << "frame " << frame;
    }
    // Frames 0, 16, 32, 48 and 64 begin a blink phase.
    EXPECT_EQ(wakes, 5);
}

}  // namespace
}  // namespace bbsad
