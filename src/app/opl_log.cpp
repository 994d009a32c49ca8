// --opl-log: every register write the chip receives while the show plays, as
// a register script at the chip's own sample rate, on the virtual clock. It
// lasts exactly as long as --render-audio's file (the run ends as a file
// does: OfflineRun::PastExit::fade_out). The file appears whole or not at all.
#include <cstdio>
#include <string>

#include "app/exit_codes.h"
#include "app/modes.h"
#include "files/output_file.h"
#include "host/offline.h"
#include "host/recorders/register_log.h"

namespace bbsad {

int run_opl_log(const Options& options) {
    OutputFile file;
    if (const Status opened = file.open(*options.opl_log); !opened) return report(opened.error());
    OfflineRun run(options.seconds, OfflineRun::PastExit::fade_out);
    RegisterLogWriter log(file.stream());
    run.add_observer(&log);
    const OfflineResult result = run.run();
    // commit() sees any failure of the stream.
    if (const Status committed = file.commit(); !committed) return report(committed.error());
    return result.exit_code;
}

}  // namespace bbsad
