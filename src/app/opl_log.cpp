// --opl-log: every register write the chip receives while the show plays, as
// a register script at the chip's own sample rate, on the virtual clock. It
// lasts exactly as long as --render-audio's file. The file appears whole or
// not at all.
#include <cstdio>
#include <string>

#include "app/exit_codes.h"
#include "app/file_end.h"
#include "app/modes.h"
#include "files/output_file.h"
#include "host/offline.h"
#include "host/recorders/register_log.h"

namespace bbsad {

namespace {

// The bus time of the run's latest step: where the audio stops rendering.
struct LastStep final : OfflineRun::Observer {
    void advanced(PitTime bus) override { bus_time = bus; }
    PitTime bus_time = 0;
};

}  // namespace

int run_opl_log(const Options& options) {
    OutputFile file;
    if (const Status opened = file.open(*options.opl_log); !opened) return report(opened.error());
    RegisterLogWriter log(file.stream());
    OfflineRun run(options.seconds, OfflineRun::PastExit::stop);
    LastStep last;
    run.add_observer(&last);
    run.machine().opl.set_chip(&log);
    const OfflineResult result = run.run();
    if (result.finished) {
        // On to where the audio file ends (its fade), then to --seconds.
        run.step_to(fade_end_ns(sample_at(last.bus_time), options.seconds));
        if (options.seconds) run.step_to(int64_t(*options.seconds * 1e9));
    }

    log.finish(run.machine().now());  // commit() sees any failure of the stream
    if (const Status committed = file.commit(); !committed) return report(committed.error());
    return exit_success;
}

}  // namespace bbsad
