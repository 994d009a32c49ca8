// --render-audio: the song as the show plays it, rendered on the virtual
// clock through the same pipeline that feeds the speakers.
#include <cstdio>
#include <memory>

#include "app/modes.h"
#include "host/audio/chip_pipeline.h"
#include "host/offline.h"
#include "host/recorders/audio_file.h"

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

    std::unique_ptr<ChipPipeline> pipeline;
    auto consume = [&file](const int16_t* samples, size_t count) { file->write(samples, count); };
    OfflineOptions run;
    run.seconds = options.seconds;
    run.run_past_exit = true;
    run.on_start = [&pipeline](Machine& machine) {
        pipeline = std::make_unique<ChipPipeline>(machine);
    };
    run.advance = [&pipeline, &consume](PitTime t) { pipeline->advance_to(t, consume); };
    run.on_exit = [&pipeline, &consume](const Machine& machine) {
        // The ending's own register writes (the chip silenced) lie past the
        // last frame: the file runs to the exit, as the register log does.
        pipeline->advance_to(machine.now(), consume);
        pipeline.reset();
    };
    run_show_offline(run);

    if (!file->finish(error)) {
        std::fprintf(stderr, "bbsad: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace bbsad
