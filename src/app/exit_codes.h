// The exit codes of bbsad, and the one place an Error becomes one. A front
// end that ends the show gives its code with FrontEndExit (a signal's is
// exit_code_of_signal, in host/front_end.h).
#pragma once

#include "result/result.h"

namespace bbsad {

inline constexpr int exit_success = 0;
inline constexpr int exit_failure = 1;  // the work could not be done
inline constexpr int exit_usage = 2;    // a command line that can never work

// Prints "bbsad: MESSAGE" on standard error and gives the exit code of the error's kind.
int report(const Error& error);

}  // namespace bbsad
