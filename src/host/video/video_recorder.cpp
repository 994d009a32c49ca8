// Frame by frame: a display frame is taken once the run's bus time has
// passed its middle, from the text memory as the show left it there.
#include "host/video/video_recorder.h"

#include <cstring>

#include "host/vga/text_frame.h"
#include "platform/timebase.h"

namespace bbsad {
namespace {

// The bus time of the middle of display frame k.
PitTime middle_of_frame(uint64_t k) {
    return pit_of_ns(ns_of_dots(k * dots_per_frame + dots_per_frame / 2));
}

}  // namespace

VideoSize VideoRecorder::picture_size(VideoContainer container, int scale) {
    if (container == VideoContainer::gif) {
        return {vga::picture_width * scale, vga::picture_height * scale};
    }
    return {vga::presented_width(scale), vga::presented_height(scale)};
}

VideoRecorder::VideoRecorder(VideoWriter& writer, const TextDisplay& display,
                             VideoContainer container, int scale, int64_t start_ns)
    : writer_(writer),
      display_(display),
      container_(container),
      scale_(scale),
      start_ns_(start_ns),
      first_frame_(frame_at_ns(start_ns)),
      next_frame_(first_frame_) {
    if (container != VideoContainer::gif) scaler_ = std::make_unique<vga::Scaler>(scale);
}

void VideoRecorder::advanced(PitTime bus_time) {
    while (status_ && middle_of_frame(next_frame_) < bus_time) take_frame(next_frame_++);
}

void VideoRecorder::take_frame(uint64_t frame) {
    const uint32_t rows = rasterizer_.draw(text_frame(display_, frame, show_over_));
    if (on_frame_) on_frame_(frame - first_frame_);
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
                for (size_t copy = 1; copy < n; ++copy) {
                    std::memcpy(first + copy * pitch, first, pitch);
                }
            }
        }
    }
    const int64_t shown_ns =
        frame == first_frame_ ? 0 : ns_of_dots(frame * dots_per_frame) - start_ns_;
    status_ = writer_.add_picture(shown_ns);
}

Status VideoRecorder::finish(int64_t end_ns) {
    advanced(pit_of_ns(end_ns));
    if (!status_) return status_;
    // A clip shorter than a frame's first half still has its one picture.
    if (next_frame_ == first_frame_) take_frame(next_frame_++);
    if (!status_) return status_;
    return writer_.finish(end_ns - start_ns_);
}

}  // namespace bbsad
