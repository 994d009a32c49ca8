// The show in a web page: the emulated PC, driven from the page's script
// (page.js beside it). The show runs on the page's main thread and its waits yield
// to the browser (Asyncify), so the show's code is the same as everywhere
// else. The page's audio worklet asks for samples, and rendering them carries
// the machine's bus time along: the audio clock drives the timer, as with a
// sound device. At each animation frame the page draws the latest finished
// frame of the display.
#include <emscripten.h>

#include <array>
#include <cstdint>
#include <optional>

#include "host/web/page_picture.h"
#include "platform/chip_pipeline.h"
#include "platform/machine.h"
#include "platform/timebase.h"
#include "show/program_load.h"
#include "show/show.h"

namespace bbsad {

// The page's clock and the page's news, in page.js. page_wait_until_ns is
// the one call that yields: the page resumes the show once its clock reaches t.
EM_JS(double, page_now_ns, (), { return Module.bbsadPage.nowNs(); });
EM_JS(void, page_wait_until_ns, (double t),
      { Asyncify.handleSleep(function(wakeUp) { Module.bbsadPage.waitUntilNs(t, wakeUp); }); });
EM_JS(void, page_show_ended, (int code), { Module.bbsadPage.showEnded(code); });
EM_JS(void, page_picture_changed, (), { Module.bbsadPage.pictureChanged(); });

namespace {

class PageClock final : public Clock {
public:
    int64_t now_ns() override { return int64_t(page_now_ns()); }
    void wait_until_ns(int64_t t) override {
        if (now_ns() < t) page_wait_until_ns(double(t));
    }
};

// Block of samples handed to the page per render call.
constexpr int max_render = 8192;

struct PageShow {
    PageClock clock;
    Machine machine{clock};
    ChipPipeline pipeline{machine};
    PagePicture picture{machine.display, page_picture_changed};
};

std::optional<PageShow> show;
std::array<int16_t, max_render> samples{};

}  // namespace

}  // namespace bbsad

using namespace bbsad;

extern "C" {

// Runs one show from program load to its exit. It returns to the page at the
// show's first wait and the page resumes it from there; when the show has
// exited, the page hears of it through showEnded. The machine is kept (the
// closing screen stays on the page) until the next show.
EMSCRIPTEN_KEEPALIVE void bbsad_run_show() {
    show.reset();
    load_program_image();
    show.emplace();
    InstalledMachine installed(show->machine);
    int code = 0;
    try {
        show_main();
    } catch (const ExitToSystem& exit) {
        code = exit.code;
    }
    show->picture.show_final();
    show->picture.present(show->clock.now_ns());
    page_show_ended(code);
}

// Renders `count` more samples (at most max_render) at the chip's rate and
// returns where they are. After the show (or before one) they are silence.
EMSCRIPTEN_KEEPALIVE const int16_t* bbsad_render(int count) {
    if (count > max_render) count = max_render;
    if (count < 0) count = 0;
    if (show && show->machine.opl.chip() != nullptr) {
        show->pipeline.render(samples.data(), size_t(count));
    } else {
        samples.fill(0);
    }
    return samples.data();
}

// The chip samples that lie before display time t (nanoseconds): where the
// audio stands when the virtual clock moves to t.
EMSCRIPTEN_KEEPALIVE double bbsad_samples_before_ns(double t) {
    return double(sample_at(pit_of_ns(int64_t(t))));
}

// A key event from the page: a scan code of set 1 (80h added on release).
EMSCRIPTEN_KEEPALIVE void bbsad_key(int scan_code) {
    if (show) show->machine.keyboard.key_event(uint8_t(scan_code));
}

// After the exit: draws the screen as the show left it, its cursor blinking
// by the display clock, into the page's RGBA picture. (While the show runs,
// each retrace draws it.) Returns true when the picture changed.
EMSCRIPTEN_KEEPALIVE int bbsad_present() {
    if (!show) return 0;
    return show->picture.present(show->clock.now_ns()) ? 1 : 0;
}

// The 720×400 RGBA picture of the latest finished frame.
EMSCRIPTEN_KEEPALIVE const uint8_t* bbsad_picture() {
    return show ? show->picture.rgba() : nullptr;
}

}  // extern "C"
