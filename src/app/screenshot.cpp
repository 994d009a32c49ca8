// --screenshot: the VGA picture at one moment of the show on the virtual
// clock (by default the closing screen, with its cursor showing), as a PNG.
#include <cstdio>
#include <memory>
#include <string>

#include "app/exit_codes.h"
#include "app/modes.h"
#include "files/output_file.h"
#include "host/offline.h"
#include "host/recorders/picture_png.h"
#include "host/vga/text_frame.h"

namespace bbsad {

int run_screenshot(const Options& options) {
    OutputFile file;
    if (const Status opened = file.open(*options.screenshot); !opened) {
        return report(opened.error());
    }
    // Past the show's end the closing screen stays, its cursor blinking on.
    OfflineRun run(options.at, OfflineRun::PastExit::run_on);
    const OfflineResult result = run.run();
    uint64_t frame = frame_at_ns(result.virtual_ns);
    if (!options.at) {
        // The closing screen: the first frame from the end with the cursor on.
        while (!vga::cursor_blink_on(frame)) ++frame;
    }
    const bool show_over = result.finished;
    auto picture = std::make_unique<vga::Picture>();
    vga::rasterize(text_frame(run.machine().display, frame, show_over), *picture);
    if (const Status written = write_picture_png(file.stream(), *picture, options.scale);
        !written) {
        // libpng says only "Write Error" where the system gave a reason.
        if (file.write_error() != 0) return report(file.failed());
        return report(
            Error{"cannot write '" + *options.screenshot + "': " + written.error().message});
    }
    if (const Status committed = file.commit(); !committed) return report(committed.error());
    return exit_success;
}

}  // namespace bbsad
