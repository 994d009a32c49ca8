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
    OfflineRun run(options.seconds);
    AsciicastRecorder recorder(file.stream());
    run.add_observer(&recorder);
    const OfflineResult result = run.run();
    if (!recorder.ok()) return report(file.failed());
    if (const Status committed = file.commit(); !committed) return report(committed.error());
    return result.exit_code;
}

}  // namespace bbsad
