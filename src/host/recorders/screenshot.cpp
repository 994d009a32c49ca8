// Past the show's end the closing screen stays, its cursor blinking on.
#include "host/recorders/screenshot.h"

namespace bbsad {

void ScreenshotTaker::run_ended(const Machine& /*machine*/, const OfflineResult& result) {
    shown_ = on_display_.at(result.virtual_ns, result.finished);
    if (closing_screen_) {
        while (!vga::cursor_blink_on(shown_.frame)) ++shown_.frame;
    }
}

ShownFrame screenshot_frame(std::optional<double> at) {
    OfflineRun run(at, OfflineRun::PastExit::run_on);
    ScreenshotTaker taker(run.machine().display, !at);
    run.add_observer(&taker);
    run.run();
    return taker.frame();
}

}  // namespace bbsad
