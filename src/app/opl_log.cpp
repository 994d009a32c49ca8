// --opl-log: every register write the chip receives while the show plays, as
// a register script at the chip's own sample rate, on the virtual clock. The
// file appears whole or not at all.
#include <cstdio>
#include <string>

#include "app/modes.h"
#include "files/output_file.h"
#include "host/offline.h"
#include "host/recorders/register_log.h"

namespace bbsad {

int run_opl_log(const Options& options) {
    OutputFile file;
    std::string error;
    if (!file.open(*options.opl_log, error)) {
        std::fprintf(stderr, "bbsad: %s\n", error.c_str());
        return 1;
    }
    RegisterLogWriter log(file.stream());
    // With --seconds, the script lasts exactly that long.
    OfflineRun run(options.seconds, OfflineRun::PastExit::run_on);
    run.machine().opl.set_chip(&log);
    run.run();

    log.finish(run.machine().now());  // commit() sees any failure of the stream
    if (!file.commit(error)) {
        std::fprintf(stderr, "bbsad: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace bbsad
