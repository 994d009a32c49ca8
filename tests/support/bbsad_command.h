// bbsad run as a command by the app tests: all it printed, and its exit status.
#pragma once

#include <string>

#include "support/command.h"
#include "support/read_file.h"

namespace bbsad {

inline const std::string bbsad = std::string(BBSAD_BUILD_DIR) + "/bbsad";

struct Result {
    int exit_code = -1;
    std::string out;  // stdout and stderr together, unless the command says otherwise
};

inline Result run_shell(const std::string& command) {
    CommandResult r = run_command(command);
    return Result{r.status, std::move(r.output)};
}

// bbsad with these arguments, its standard error with its output, nothing on its input.
inline Result run(const std::string& arguments) {
    return run_shell(bbsad + " " + arguments + " 2>&1 </dev/null");
}

}  // namespace bbsad
