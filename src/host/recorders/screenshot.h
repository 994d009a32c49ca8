// The frame of a --screenshot: the show on the virtual clock up to a moment,
// and the frame on the display then by the moment rule (host/vga/text_frame.h).
#pragma once

#include <optional>

#include "host/vga/text_frame.h"

namespace bbsad {

// The frame on the display `at` seconds into the show; none: the closing
// screen, at the first frame from the show's end with the cursor on.
ShownFrame screenshot_frame(std::optional<double> at);

}  // namespace bbsad
