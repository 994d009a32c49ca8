// --render-video: the show as a video file with its song, on the virtual
// clock. The pictures are the rasterizer's (as --screenshot makes them), the
// sound the samples --render-audio writes, both from the same run; the clip
// runs from --at (default: the start) for --seconds (default: to the end of
// the song's fade when the show exits). On a terminal, a progress line on
// standard error while it works.
//
// Built into the bbsad executable only, with the video library: the rest of
// the program and its tests do without FFmpeg.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/exit_codes.h"
#include "app/modes.h"
#include "host/offline.h"
#include "host/song_fade.h"
#include "host/video/video_format.h"
#include "host/video/video_recorder.h"
#include "host/video/video_writer.h"

namespace bbsad {
namespace {

// "frame 1234 of 4780, 3 s left", rewritten in place at most ten times a
// second, and cleared at the end.
class ProgressLine {
public:
    explicit ProgressLine(uint64_t total) : total_(total), start_(Clock::now()) {}
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void frame_done(uint64_t done) {
        const Clock::time_point now = Clock::now();
        if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        shown_ = true;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const uint64_t all = std::max(total_, done);
        const double left = done == 0 ? 0 : elapsed * double(all - done) / double(done);
        std::fprintf(stderr, "\rbbsad: frame %llu of %llu, %.0f s left\033[K",
                     static_cast<unsigned long long>(done), static_cast<unsigned long long>(all),
                     std::ceil(left));
        std::fflush(stderr);
    }

    void clear() {
        if (!shown_) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        shown_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    uint64_t total_;
    Clock::time_point start_;
    Clock::time_point last_{};
    bool shown_ = false;
};

// Where the show exits on the virtual clock, from a run with nothing
// attached (a small fraction of the render's time): for the progress line.
int64_t show_exit_ns() {
    OfflineRun run(max_offline_seconds, OfflineRun::PastExit::stop);
    return run.run().virtual_ns;
}

}  // namespace

int run_render_video(const Options& options) {
    const std::string& path = *options.render_video;
    const std::optional<VideoFormat> format = video_format_for(path);
    if (!format) {
        return report(
            Error{"cannot tell the video format of '" + path + "': " + video_extensions_hint(),
                  Error::Kind::usage});
    }
    const int scale = options.scale != 0 ? options.scale : format->default_scale;
    const int64_t start_ns = options.at ? int64_t(*options.at * 1e9) : 0;
    // The run goes on to the clip's end, or to the show's exit and its fade.
    std::optional<double> limit;
    if (options.seconds) limit = (options.at ? *options.at : 0) + *options.seconds;

    if (options.at && !options.seconds) {
        const int64_t show_end_ns = show_exit_ns() + int64_t(stop_fade_seconds * 1e9);
        if (start_ns >= show_end_ns) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "--at %g is past the end of the show (%.1f s); add --seconds S to "
                          "film the closing screen",
                          *options.at, double(show_end_ns) / 1e9);
            return report(Error{text, Error::Kind::usage});
        }
    }

    Result<std::unique_ptr<VideoWriter>> created =
        VideoWriter::create(path, *format, VideoRecorder::picture_size(format->container, scale),
                            VideoRecorder::sound_rate);
    if (!created) return report(created.error());
    VideoWriter& writer = **created;

    // The clip ends as an audio file does (OfflineRun::PastExit::fade_out).
    OfflineRun run(limit, OfflineRun::PastExit::fade_out);
    VideoRecorder recorder(writer, run.machine().display, *format, scale, start_ns);
    if (!recorder.status()) return report(recorder.status().error());
    run.add_observer(&recorder);

    std::unique_ptr<ProgressLine> progress;
    if (::isatty(STDERR_FILENO) != 0) {
        const int64_t end_ns =
            limit ? int64_t(*limit * 1e9) : show_exit_ns() + int64_t(stop_fade_seconds * 1e9);
        progress = std::make_unique<ProgressLine>(
            uint64_t(std::max<int64_t>(end_ns - start_ns, 0)) * 70'086 / 1'000'000'000'000 + 1);
        recorder.on_frame([&progress](uint64_t frame) { progress->frame_done(frame + 1); });
    }

    const OfflineResult result = run.run();
    if (progress) progress->clear();
    if (!recorder.status()) return report(recorder.status().error());
    return result.exit_code;
}

}  // namespace bbsad
