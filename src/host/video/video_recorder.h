// The show as a video: an observer of the offline run that takes the
// display's picture once in every display frame and hands the writer a
// picture wherever it changed, at the frame's own time. A frame's picture is
// the one --screenshot makes at any moment of that frame once the show has
// drawn it (the show draws right after the retrace, so the middle of the
// frame stands for the whole of it): the same text memory, blink phases and
// cursor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "host/offline.h"
#include "host/video/video_writer.h"
#include "platform/text_display.h"
#include "platform/vga/presentation.h"
#include "platform/vga/rasterizer.h"
#include "result/result.h"

namespace bbsad {

class VideoRecorder final : public OfflineRun::Observer {
public:
    // `scale`: of the presented picture, or for GIF of each dot (N×N
    // pixels). The clip begins with the display frame under way at
    // `start_ns` of the show, at clip time 0.
    VideoRecorder(VideoWriter& writer, const TextDisplay& display, VideoContainer container,
                  int scale, int64_t start_ns);

    // The picture size a writer needs for `container` at `scale`.
    static VideoSize picture_size(VideoContainer container, int scale);

    void advanced(PitTime bus_time) override;
    // From here on the show has ended: its closing screen shows the cursor.
    void show_ended() { show_over_ = true; }
    // Told of every display frame taken (its number in the clip, from 0).
    void on_frame(std::function<void(uint64_t)> told) { on_frame_ = std::move(told); }

    // Takes the frames up to `end_ns` of the show and ends the clip there.
    Status finish(int64_t end_ns);
    // The first failure of the writer, if any.
    const Status& status() const { return status_; }

private:
    void take_frame(uint64_t frame);

    VideoWriter& writer_;
    const TextDisplay& display_;
    VideoContainer container_;
    int scale_;
    int64_t start_ns_;
    uint64_t first_frame_;
    uint64_t next_frame_;
    bool show_over_ = false;
    vga::Rasterizer rasterizer_;
    std::unique_ptr<vga::Scaler> scaler_;  // none for GIF
    std::function<void(uint64_t)> on_frame_;
    Status status_;
};

}  // namespace bbsad
