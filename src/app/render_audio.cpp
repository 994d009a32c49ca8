// --render-audio: the song as the show plays it, rendered on the virtual
// clock through the same pipeline that feeds the speakers.
#include <cstdio>
#include <memory>

#include "app/modes.h"
#include "host/offline.h"
#include "host/recorders/audio_file.h"
#include "platform/chip_pipeline.h"

namespace bbsad {

int run_render_audio(const Options& options) {
    std::string error;
    int exit_code = 1;
    std::unique_ptr<AudioFileWriter> file =
        AudioFileWriter::create(*options.render_audio, options.rate, error, exit_code);
    if (!file) {
        std::fprintf(stderr, "bbsad: %s\n", error.c_str());
        return exit_code;
    }

    OfflineRun run(options.seconds, OfflineRun::PastExit::run_on);
    ChipPipeline pipeline(run.machine());
    PipelineRender render(
        pipeline, [&file](const int16_t* samples, size_t count) { file->write(samples, count); });
    run.add_observer(&render);
    run.run();

    if (!file->finish(error)) {
        std::fprintf(stderr, "bbsad: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace bbsad
