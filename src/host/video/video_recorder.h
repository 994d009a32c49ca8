// The show as a video: an observer of the offline run that takes the picture
// of every display frame by the moment rule (host/vga/text_frame.h: the
// frame on the display at T shows text memory as it stood at its retrace's
// beginning; after the exit, as the show left it) and hands the writer a
// picture wherever it changed, at its own time: a retrace's beginning, or
// the exit. So each picture is the one --screenshot makes at any moment it is
// shown. Where the format carries sound, the run's samples go to the writer
// as --render-audio writes them, from the clip's first sample on. The clip
// ends where the run does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "host/offline.h"
#include "host/recorders/song_samples.h"
#include "host/vga/presentation.h"
#include "host/vga/text_frame.h"
#include "host/video/video_writer.h"
#include "platform/text_display.h"
#include "platform/vga/rasterizer.h"
#include "result/result.h"

namespace bbsad {

class VideoRecorder final : public OfflineRun::Observer {
public:
    // The sound track's rate: what --render-audio writes by default, and Opus's own.
    static constexpr int sound_rate = 48'000;

    // `writer`: made for `format` at picture_size() and sound_rate. `scale`:
    // of the presented picture, or for GIF of each dot (N×N pixels). The clip
    // begins with the display frame under way at `start_ns` of the show, at
    // clip time 0.
    VideoRecorder(VideoWriter& writer, const TextDisplay& display, const VideoFormat& format,
                  int scale, int64_t start_ns);

    // The picture size a writer needs for `container` at `scale`.
    static VideoSize picture_size(VideoContainer container, int scale);

    void on_retrace_begin(const TextDisplay& display) override;
    bool takes_samples() const override { return sound_.has_value(); }
    void samples(const int16_t* samples, size_t count) override;
    // From the exit on the closing screen, with its cursor.
    void show_exited(const TextDisplay& display, int64_t ns) override;
    // Takes the frames up to the run's end (after the exit: each retrace a
    // blink may change) and ends the clip there.
    void run_ended(const Machine& machine, const OfflineResult& result) override;

    // Told of every display frame taken (its number in the clip, from 0).
    void on_frame(std::function<void(uint64_t)> told) { on_frame_ = std::move(told); }

    // The first failure: of the rate converter (from the start), of the
    // sound track, of a picture, or of finishing the file.
    const Status& status() const { return status_; }

private:
    // The samples at the file's rate into the writer, from the clip's first on.
    void add_sound(const int16_t* samples, size_t count);
    Status finish(int64_t end_ns);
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
    std::optional<FileRateSamples> sound_;  // none: no sound track
    uint64_t first_sample_;                 // the clip's first, at the file's rate
    uint64_t samples_seen_ = 0;
    Status sound_status_;
    Status status_;
};

}  // namespace bbsad
