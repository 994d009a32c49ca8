// --render-audio: the song as the show plays it, rendered on the virtual
// clock through the same pipeline that feeds the speakers. A file ends as the
// speakers do: when the show exits, what still sounds fades out over 10 ms,
// and silence follows up to --seconds. A run that --seconds cuts short ends
// on the sample where the time is up.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/exit_codes.h"
#include "app/file_end.h"
#include "app/modes.h"
#include "host/audio/audio_output.h"
#include "host/offline.h"
#include "host/recorders/audio_file.h"
#include "platform/chip_pipeline.h"

namespace bbsad {

namespace {

// A linear fade to silence over a number of chip samples, once begun; then silence.
class FadeOut {
public:
    void begin(uint64_t length) {
        length_ = length;
        done_ = 0;
        fading_ = true;
    }

    // The samples as they should sound: in place when no fade has begun.
    const int16_t* apply(const int16_t* samples, size_t count) {
        if (!fading_) return samples;
        faded_.resize(count);
        for (size_t i = 0; i < count; ++i, ++done_) {
            const double gain = done_ < length_ ? double(length_ - done_ - 1) / double(length_) : 0;
            faded_[i] = int16_t(std::lround(samples[i] * gain));
        }
        return faded_.data();
    }

private:
    uint64_t length_ = 0;
    uint64_t done_ = 0;
    bool fading_ = false;
    std::vector<int16_t> faded_;
};

}  // namespace

int run_render_audio(const Options& options) {
    Result<std::unique_ptr<AudioFileWriter>> created =
        AudioFileWriter::create(*options.render_audio, options.rate, options.audio_format);
    if (!created) return report(created.error());
    std::unique_ptr<AudioFileWriter>& file = *created;

    OfflineRun run(options.seconds, OfflineRun::PastExit::stop);
    ChipPipeline pipeline(run.machine());
    FadeOut fade;
    PipelineRender render(pipeline, [&file, &fade](const int16_t* samples, size_t count) {
        file->write(fade.apply(samples, count), count);
    });
    run.add_observer(&render);
    const OfflineResult result = run.run();

    if (result.finished) {
        // The machine runs on (its timer still ticks) under the fade.
        fade.begin(stop_fade_samples());
        run.step_to(fade_end_ns(pipeline.position(), options.seconds));
        if (options.seconds) run.step_to(int64_t(*options.seconds * 1e9));
    }

    if (const Status finished = file->finish(); !finished) return report(finished.error());
    return exit_success;
}

}  // namespace bbsad
