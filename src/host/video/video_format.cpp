// The table of video formats, and what the system's libavcodec offers.
#include "host/video/video_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <array>
#include <cctype>

namespace bbsad {
namespace {

// Ties a file name's extension to the container, muxer and encoders that go with it, and finds out
// whether those encoders can be had. The lookup hands back a copy of a table row, and the encoder
// check takes its probe as a function, so it can be answered without libavcodec.
constexpr std::array<VideoFormat, 4> formats = {{
    {VideoContainer::mp4, ".mp4", "mp4", "libx264", "aac", "H.264 and AAC", 2},
    {VideoContainer::webm, ".webm", "webm", "libvpx-vp9", "libopus", "VP9 and Opus", 2},
    {VideoContainer::mkv, ".mkv", "matroska", "ffv1", "flac", "FFV1 and FLAC", 2},
    {VideoContainer::gif, ".gif", "gif", "gif", nullptr, "GIF", 1},
}};

}  // namespace

std::optional<VideoFormat> video_format_for(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: in "clips.v2/show" the dot is at 5 and
    // the slash at 8, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::nullopt;
    }
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const VideoFormat& format : formats) {
        if (extension == format.extension) return format;
    }
    return std::nullopt;
}

std::string video_extensions_hint() {
    return "use a .mp4, .webm, .mkv or .gif name";
}

std::optional<std::string> missing_encoder(const VideoFormat& format,
                                           const std::function<bool(const char*)>& has_encoder) {
    // Video comes before audio, so when both are missing the video encoder is the one named.
    for (const char* name : {format.video_encoder, format.audio_encoder}) {
        if (name != nullptr && !has_encoder(name)) return std::string(name);
    }
    return std::nullopt;
}

bool system_has_encoder(const char* name) {
    return avcodec_find_encoder_by_name(name) != nullptr;
}

}  // namespace bbsad
