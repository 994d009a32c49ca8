// --render-audio: the song as the show plays it, rendered on the virtual
// clock through the same pipeline that feeds the speakers. A file ends as the
// speakers do (OfflineRun::PastExit::fade_out): when the show exits, what
// still sounds fades out over 10 ms, and silence follows up to --seconds. A
// run that --seconds cuts short ends on the sample where the time is up.
#include <cstdio>
#include <memory>

#include "app/exit_codes.h"
#include "app/modes.h"
#include "host/offline.h"
#include "host/recorders/audio_file.h"

namespace bbsad {

int run_render_audio(const Options& options) {
    Result<std::unique_ptr<AudioFileWriter>> created =
        AudioFileWriter::create(*options.render_audio, options.rate, options.audio_format);
    if (!created) return report(created.error());
    AudioFileWriter& file = **created;

    OfflineRun run(options.seconds, OfflineRun::PastExit::fade_out);
    run.add_observer(&file);
    const OfflineResult result = run.run();
    if (const Status finished = file.finish(); !finished) return report(finished.error());
    return result.exit_code;
}

}  // namespace bbsad
