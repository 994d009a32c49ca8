// --record: the whole show as an asciicast v2 recording, on the virtual
// clock. The file appears whole or not at all.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/modes.h"
#include "files/output_file.h"
#include "host/offline.h"
#include "host/recorders/asciicast.h"

namespace bbsad {

int run_record(const Options& options) {
    std::string error;
    OutputFile file;
    if (!file.open(*options.record, error)) {
        std::fprintf(stderr, "bbsad: %s\n", error.c_str());
        return 1;
    }
    AsciicastRecorder recorder(file.stream());
    OfflineRun run(options.seconds);
    run.machine().display.set_observer(&recorder);
    run.run();
    if (!recorder.finish(run.machine().display) || !recorder.ok()) {
        std::fprintf(stderr, "bbsad: cannot write '%s': %s\n", options.record->c_str(),
                     recorder.error().c_str());
        return 1;
    }
    if (!file.commit(error)) {
        std::fprintf(stderr, "bbsad: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace bbsad
