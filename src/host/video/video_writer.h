// A video file through FFmpeg's libraries: pictures with their display
// times and the song's samples go in; the encoders and the muxer of the
// format make the file. The muxer writes through an AVIOContext over an
// OutputFile, so an interrupted or failed run leaves no file behind; MP4's
// second pass (the index moved to the front) reads the file back through the
// same descriptor, so it works on the temporary file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/video/video_format.h"
#include "result/result.h"

namespace bbsad {

struct VideoSize {
    int width = 0;   // of the picture; the frames may be padded to an even size
    int height = 0;  // the same for the height
};

class VideoWriter {
public:
    // Opens `path` for `format`: pictures of `size` and, where the format
    // carries sound, 16-bit mono samples at `audio_rate`. An Error of kind
    // usage when the system's libraries lack an encoder; nothing is written
    // then.
    static Result<std::unique_ptr<VideoWriter>> create(const std::string& path,
                                                       const VideoFormat& format, VideoSize size,
                                                       int audio_rate);
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // The frame to draw the next picture into: 0xAARRGGBB pixels (for GIF,
    // 16-colour palette indices, one byte each), pitch() units a line. It
    // holds the last picture drawn.
    uint32_t* pixels() { return rgb_.data(); }
    uint8_t* indices() { return dots_.data(); }
    size_t pitch() const { return size_t(frame_width_); }

    // The picture now in the frame, shown from `ns` nanoseconds into the
    // clip (later than the picture before it) until the next one.
    Status add_picture(int64_t ns);
    // Samples of the sound track, following those before.
    Status add_audio(const int16_t* samples, size_t count);
    // The last picture lasts to `end_ns`; the encoders are drained, the file
    // finished and put in place.
    Status finish(int64_t end_ns);

    // Frames written so far.
    uint64_t frames() const { return frames_; }

private:
    struct Codecs;
    VideoWriter() = default;

    Status fail(const std::string& reason);
    int64_t min_ticks() const;  // the least time a picture is shown, in codec ticks
    Status send_picture(int64_t pts, int64_t duration);
    Status send_audio_frame(const int16_t* samples, int count);
    Status drain(int stream);  // writes every packet the stream's encoder has ready
    Status write_pending_picture(int64_t next_pts);

    std::unique_ptr<Codecs> codecs_;
    std::string path_;
    VideoFormat format_{};
    int frame_width_ = 0;
    int frame_height_ = 0;
    std::vector<uint32_t> rgb_;
    std::vector<uint8_t> dots_;
    std::vector<int16_t> audio_pending_;
    int64_t audio_pts_ = 0;
    bool have_pending_ = false;  // a picture waits for its successor's time
    int64_t pending_pts_ = 0;
    uint64_t frames_ = 0;
    bool failed_ = false;
    std::string first_error_;  // said again by every call after a failure
};

}  // namespace bbsad
