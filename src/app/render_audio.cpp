// --render-audio: the song as the show plays it, rendered on the virtual
// clock through the same pipeline that feeds the speakers. A file ends as the
// speakers do: when the show exits, what still sounds fades out over 10 ms,
// and silence follows up to --seconds. A run that --seconds cuts short ends
// on the sample where the time is up.
#include <cstdio>
#include <memory>

#include "app/exit_codes.h"
#include "app/file_end.h"
#include "app/modes.h"
#include "host/audio/audio_output.h"
#include "host/offline.h"
#include "host/recorders/audio_file.h"
#include "host/recorders/song_samples.h"
#include "platform/chip_pipeline.h"

namespace bbsad {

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
