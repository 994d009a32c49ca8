// Frame by frame: during the show, at each retrace's beginning, before the
// show draws again; after its exit, at each retrace up to the clip's end.
#include "host/video/video_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/timebase.h"

namespace bbsad {

// Turns the retraces and samples of an offline run into calls on a VideoWriter. While the show
// runs, each retrace from the clip's first frame on goes through take(), which draws it and passes
// on only changed rows; the exit merely notes its time, and run_ended() then takes the closing
// frames and finishes the file. Sound goes its own way through the rate converter into
// add_sound(), with a status of its own that is merged at the end.
VideoSize VideoRecorder::picture_size(VideoContainer container, int scale) {
    if (container == VideoContainer::gif) {
        return {vga::picture_width * scale, vga::picture_height * scale};
    }
    return {vga::presented_width(scale), vga::presented_height(scale)};
}

VideoRecorder::VideoRecorder(VideoWriter& writer, const TextDisplay& display,
                             const VideoFormat& format, int scale, int64_t start_ns)
    : writer_(writer),
      on_display_(display),
      scale_(scale),
      start_ns_(start_ns),
      first_frame_(frame_on_display(start_ns)),
      first_sample_(uint64_t(std::llround(double(start_ns) * sound_rate / 1e9))) {
    if (format.container != VideoContainer::gif) {
        scaler_ = std::make_unique<vga::Scaler>(scale);
    }
    if (format.audio_encoder != nullptr) {
        sound_.emplace(sound_rate);
        if (const std::string error = sound_->error(); !error.empty()) {
            status_ = Error{"cannot set up the rate converter: " + error};
        }
    }
}

void VideoRecorder::samples(const int16_t* samples, size_t count) {
    sound_->push(samples, count,
                 [this](const int16_t* converted, size_t n) { add_sound(converted, n); });
}

void VideoRecorder::add_sound(const int16_t* samples, size_t count) {
    const uint64_t end = samples_seen_ + count;
    // Cuts off what lies before the clip. With first_sample_ 72000, 71900 samples seen and 480
    // arriving, the end is 72380, so 100 are skipped and 380 written.
    if (end > first_sample_ && sound_status_) {
        const uint64_t skip = first_sample_ > samples_seen_ ? first_sample_ - samples_seen_ : 0;
        sound_status_ = writer_.add_audio(samples + skip, size_t(count - skip));
    }
    samples_seen_ = end;
}

void VideoRecorder::on_retrace_begin(const TextDisplay& display) {
    // Comes first so that at() below finds the copy made at this very retrace.
    on_display_.on_retrace_begin(display);
    const int64_t now = display.clock().now_ns();
    if (exit_ns_ || frame_on_display(now) < first_frame_ || !status_) return;
    take(on_display_.at(now, false), now);
}

void VideoRecorder::show_exited(const TextDisplay& /*display*/, int64_t ns) {
    exit_ns_ = ns;
}

void VideoRecorder::run_ended(const Machine& /*machine*/, const OfflineResult& result) {
    if (sound_) {
        // The converter's last samples must reach the writer before finish() closes the sound
        // track.
        sound_->flush([this](const int16_t* converted, size_t n) { add_sound(converted, n); });
    }
    status_ = sound_status_ ? finish(result.virtual_ns) : sound_status_;
}

void VideoRecorder::take(const ShownFrame& shown, int64_t ns) {
    const uint32_t rows = rasterizer_.draw(shown.view());
    // Told before the test for changes, so unchanged frames count too.
    if (on_frame_) on_frame_(shown.frame - first_frame_);
    // Nothing changed: the picture before simply stays on longer.
    if (rows == 0) return;
    const vga::Picture& picture = rasterizer_.picture();
    if (scaler_) {
        scaler_->present(picture, rows, writer_.pixels(), writer_.pitch());
    } else {
        // Each dot N×N.
        const auto n = size_t(scale_);
        const size_t pitch = writer_.pitch();
        for (int row = 0; row < screen_rows; ++row) {
            if ((rows & (1u << row)) == 0) continue;
            for (int y = row * vga::cell_height; y < (row + 1) * vga::cell_height; ++y) {
                uint8_t* first = writer_.indices() + size_t(y) * n * pitch;
                const uint8_t* dots = &picture[size_t(y) * vga::picture_width];
                for (size_t x = 0; x < size_t(vga::picture_width); ++x) {
                    std::memset(first + x * n, dots[x], n);
                }
                // Only the first line is built dot by dot; the other n - 1 are copies of it.
                for (size_t copy = 1; copy < n; ++copy) {
                    std::memcpy(first + copy * pitch, first, pitch);
                }
            }
        }
    }
    // The clip's first picture is its time 0, whenever in its frame it began.
    status_ = writer_.add_picture(taken_ ? ns - start_ns_ : 0);
    taken_ = true;
}

Status VideoRecorder::finish(int64_t end_ns) {
    if (exit_ns_ && status_) {
        // The closing screen from the exit (or the clip's start) on, and a
        // look at every retrace after it, where the cursor may blink.
        const int64_t from = std::max(*exit_ns_, start_ns_);
        if (from < end_ns) take(on_display_.at(from, true), from);
        // Starts at the frame after the one just taken, and a retrace exactly at the end is left
        // out.
        for (uint64_t k = frame_on_display(from) + 1; status_ && retrace_begin_ns(k) < end_ns;
             ++k) {
            take(on_display_.at(retrace_begin_ns(k), true), retrace_begin_ns(k));
        }
    }
    if (!status_) return status_;
    if (!taken_) return Error{"the clip holds no picture"};
    return writer_.finish(end_ns - start_ns_);
}

}  // namespace bbsad
