// Reading a video file back in the tests with the same libraries that wrote
// it: every frame's time, the pictures at chosen moments as 0xRRGGBB pixels,
// the sound as 16-bit samples, and what the streams are tagged with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bbsad::testing_video {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row (the top byte cleared)
};

struct DecodedVideo {
    std::string error;  // empty when the file was read
    std::string video_codec;
    std::string audio_codec;  // empty: no sound track
    int width = 0;
    int height = 0;
    std::string color_range;          // "tv", "pc", "unknown"
    std::string color_space;          // "bt709", "gbr", ...
    std::vector<double> frame_times;  // seconds, in presentation order
    double end_time = 0;              // the latest end of a picture's packet (time + duration)
    double duration = 0;              // of the whole file, as the container gives it
    std::vector<Picture> pictures;    // the frame shown at each of the moments asked for
    std::vector<int16_t> audio;       // mono, at audio_rate, from the sound's time 0
    int audio_rate = 0;
    double audio_start = 0;  // seconds: where the first decoded sample is shown
};

// Decodes `path` whole; `moments` in seconds of the clip, ascending.
DecodedVideo decode_video(const std::string& path, const std::vector<double>& moments = {});

}  // namespace bbsad::testing_video
