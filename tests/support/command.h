// Runs a shell command for a test and keeps what it printed and its exit status.
#pragma once

#include <string>

namespace bbsad {

// The output (standard output only, unless the command redirects) and exit
// status of a shell command; -1 when it did not exit normally.
struct CommandResult {
    int status = -1;
    std::string output;
};
CommandResult run_command(const std::string& command);

}  // namespace bbsad
