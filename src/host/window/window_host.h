// The show's side of the window: at every retrace begin the show's thread
// leaves a copy of text memory and the cursor for the window's thread, which
// presents the latest one at its own pace; the show never waits for it. When
// the window is closed (or a signal asks to stop) the show's next retrace or
// keyboard read throws FrontEndExit, which unwinds it. The closing screen is
// the window loop's (window_loop.h): nothing to do here at the end.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "host/front_end.h"
#include "platform/keyboard_latch.h"
#include "platform/pc.h"
#include "platform/text_display.h"

namespace bbsad {

class WindowHost final : public LiveFrontEnd {
public:
    struct Frame {
        std::array<uint8_t, screen_size> text{};
        uint8_t cursor_row = 0;
        uint8_t cursor_column = 0;
        uint64_t frame = 0;  // the display frame of this retrace
    };

    // Show's thread.
    void on_retrace_begin(const TextDisplay& display) override;
    void poll(KeyboardLatch& latch) override;
    void finish(const TextDisplay& /*display*/) override {}
    void abandon() override {}

    // Window's thread: copies out the latest frame; false if none is newer
    // than the one taken before.
    bool take_latest(Frame& out);
    // Makes the show end at its next retrace or keyboard read with `code`.
    void request_exit(int code) { exit_code_.store(code); }

private:
    void publish(const TextDisplay& display);
    void check_exit() const;

    std::mutex mutex_;
    Frame latest_;
    uint64_t published_ = 0;
    uint64_t taken_ = 0;
    std::atomic<int> exit_code_{-1};
};

}  // namespace bbsad
