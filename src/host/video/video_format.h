// The video files bbsad writes, chosen by the file's extension: the
// container, its codecs, and the picture each carries. .mp4, .webm and .mkv
// carry the window's picture (4:3, a whole vertical scale) with the song;
// .gif carries the VGA's dots in their 16 colours, without sound.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace bbsad {

enum class VideoContainer { mp4, webm, mkv, gif };

struct VideoFormat {
    VideoContainer container;
    const char* extension;      // ".mp4"
    const char* muxer;          // libavformat's name for the container
    const char* video_encoder;  // libavcodec's names for the encoders
    const char* audio_encoder;  // nullptr: no sound track
    const char* description;    // "H.264 and AAC", for messages
    int default_scale;          // --scale when none is given
};

// The format for a file name by its extension (any case), or none.
std::optional<VideoFormat> video_format_for(const std::string& path);

// "use a .mp4, .webm, .mkv or .gif name"
std::string video_extensions_hint();

// The first encoder of `format` that `has_encoder` does not find, or none.
std::optional<std::string> missing_encoder(const VideoFormat& format,
                                           const std::function<bool(const char*)>& has_encoder);

// Whether this system's libavcodec has an encoder of that name.
bool system_has_encoder(const char* name);

}  // namespace bbsad
