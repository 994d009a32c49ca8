// Errors as the user sees them: one line on standard error, and the exit code.
#include "app/exit_codes.h"

#include <cstdio>

namespace bbsad {

int report(const Error& error) {
    std::fprintf(stderr, "bbsad: %s\n", error.message.c_str());
    return error.kind == Error::Kind::usage ? exit_usage : exit_failure;
}

}  // namespace bbsad
