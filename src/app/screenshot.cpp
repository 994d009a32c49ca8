// --screenshot: the VGA picture at one moment of the show on the virtual
// clock (by default the closing screen, with its cursor showing), as a PNG:
// the frame on the display at that moment, as the cast shows it then.
#include "host/recorders/screenshot.h"

#include <cstdio>
#include <memory>
#include <string>

#include "app/exit_codes.h"
#include "app/modes.h"
#include "files/output_file.h"
#include "host/recorders/picture_png.h"

namespace bbsad {

int run_screenshot(const Options& options) {
    OutputFile file;
    if (const Status opened = file.open(*options.screenshot); !opened) {
        return report(opened.error());
    }
    const ShownFrame shown = screenshot_frame(options.at);
    auto picture = std::make_unique<vga::Picture>();
    vga::rasterize(shown.view(), *picture);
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
