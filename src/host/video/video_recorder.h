// The show as a video: an observer of the offline run's display that takes
// the picture of every display frame by the moment rule (host/vga/
// text_frame.h: the frame on the display at T shows text memory as it stood
// at its retrace's beginning; after the exit, as the show left it) and hands
// the writer a picture wherever it changed, at its own time: a retrace's
// beginning, or the exit. So each picture is the one --screenshot makes at
// any moment it is shown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "host/vga/presentation.h"
#include "host/vga/text_frame.h"
#include "host/video/video_writer.h"
#include "platform/text_display.h"
#include "platform/vga/rasterizer.h"
#include "result/result.h"

namespace bbsad {

class VideoRecorder final : public DisplayObserver {
public:
    // `scale`: of the presented picture, or for GIF of each dot (N×N
    // pixels). The clip begins with the display frame under way at
    // `start_ns` of the show, at clip time 0.
    VideoRecorder(VideoWriter& writer, const TextDisplay& display, VideoContainer container,
                  int scale, int64_t start_ns);

    // The picture size a writer needs for `container` at `scale`.
    static VideoSize picture_size(VideoContainer container, int scale);

    void on_retrace_begin(const TextDisplay& display) override;
    // The show exited at `exit_ns`: from then on the closing screen, with
    // its cursor.
    void show_ended(int64_t exit_ns);
    // Told of every display frame taken (its number in the clip, from 0).
    void on_frame(std::function<void(uint64_t)> told) { on_frame_ = std::move(told); }

    // Takes the frames up to `end_ns` of the show (after the exit: each
    // retrace a blink may change) and ends the clip there.
    Status finish(int64_t end_ns);
    // The first failure of the writer, if any.
    const Status& status() const { return status_; }

private:
    // The picture of `shown`, from `ns` of the show on.
    void take(const ShownFrame& shown, int64_t ns);

    VideoWriter& writer_;
    FrameOnDisplay on_display_;
    int scale_;
    int64_t start_ns_;
    uint64_t first_frame_;
    std::optional<int64_t> exit_ns_;
    bool taken_ = false;  // the clip's first picture
    vga::Rasterizer rasterizer_;
    std::unique_ptr<vga::Scaler> scaler_;  // none for GIF
    std::function<void(uint64_t)> on_frame_;
    Status status_;
};

}  // namespace bbsad
