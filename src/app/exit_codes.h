// The exit codes of bbsad, and the one place an Error becomes one: app/
// alone decides how a run ends.
#pragma once

#include "result/result.h"

namespace bbsad {

inline constexpr int exit_success = 0;
inline constexpr int exit_failure = 1;  // the work could not be done
inline constexpr int exit_usage = 2;    // a command line that can never work

// A run that a signal ended exits as the shell reports a process the signal killed.
constexpr int exit_code_of_signal(int signal) {
    return 128 + signal;
}

// Prints "bbsad: MESSAGE" on standard error and gives the exit code of the error's kind.
int report(const Error& error);

}  // namespace bbsad
