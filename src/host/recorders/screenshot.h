// The frame of a --screenshot: the show on the virtual clock up to a moment,
// and the frame on the display then by the moment rule (host/vga/text_frame.h).
#pragma once

#include <optional>

#include "host/offline.h"
#include "host/vga/text_frame.h"

namespace bbsad {

// An observer of a run that goes on to the moment (PastExit::run_on): the
// frame on the display where the run ends; without a moment, the closing
// screen, at the first frame from the show's end with the cursor on.
class ScreenshotTaker final : public OfflineRun::Observer {
public:
    ScreenshotTaker(const TextDisplay& display, bool closing_screen)
        : on_display_(display), closing_screen_(closing_screen) {}

    void on_retrace_begin(const TextDisplay& display) override {
        on_display_.on_retrace_begin(display);
    }
    void run_ended(const Machine& machine, const OfflineResult& result) override;

    // The frame taken, once the run has ended.
    const ShownFrame& frame() const { return shown_; }

private:
    FrameOnDisplay on_display_;
    bool closing_screen_;
    ShownFrame shown_;
};

// The frame on the display `at` seconds into the show; none: the closing
// screen.
ShownFrame screenshot_frame(std::optional<double> at);

}  // namespace bbsad
