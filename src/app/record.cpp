// --record: the whole show as an asciicast v2 recording, on the virtual
// clock. The file appears whole or not at all.
#include <cstdio>
#include <string>

#include "app/exit_codes.h"
#include "app/modes.h"
#include "files/output_file.h"
#include "host/offline.h"
#include "host/recorders/asciicast.h"

namespace bbsad {

int run_record(const Options& options) {
    OutputFile file;
    if (const Status opened = file.open(*options.record); !opened) return report(opened.error());
    AsciicastRecorder recorder(file.stream());
    OfflineRun run(options.seconds);
    run.machine().display.set_observer(&recorder);
    run.run();
    if (!recorder.finish(run.machine().display) || !recorder.ok()) return report(file.failed());
    if (const Status committed = file.commit(); !committed) return report(committed.error());
    return exit_success;
}

}  // namespace bbsad
