// Past the show's end the closing screen stays, its cursor blinking on.
#include "host/recorders/screenshot.h"

#include "host/offline.h"

namespace bbsad {

ShownFrame screenshot_frame(std::optional<double> at) {
    OfflineRun run(at, OfflineRun::PastExit::run_on);
    FrameOnDisplay on_display(run.machine().display);
    run.machine().display.set_observer(&on_display);
    const OfflineResult result = run.run();
    run.machine().display.set_observer(nullptr);
    ShownFrame shown = on_display.at(result.virtual_ns, result.finished);
    if (!at) {
        // The closing screen: the first frame from the end with the cursor on.
        while (!vga::cursor_blink_on(shown.frame)) ++shown.frame;
    }
    return shown;
}

}  // namespace bbsad
