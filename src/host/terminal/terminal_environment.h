// What the show needs of the terminal beyond its file descriptors and size,
// as the environment tells it: cursor addressing (TERM and the terminfo
// database) and UTF-8 (the locale's character set). Each check gives the one
// line that tells the user why the show cannot run, or nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "result/result.h"

namespace bbsad {

// Whether the terminfo entry of terminal type `term` has cursor addressing
// (the cup capability); nothing where no entry is found. Looks where ncurses
// does: $TERMINFO, ~/.terminfo, $TERMINFO_DIRS, then the system's directories.
std::optional<bool> terminfo_cursor_addressing(std::string_view term);

// Each check gives an Error of kind usage, a line that says what to change,
// when the environment cannot show the show.

// TERM names a terminal without cursor addressing: "dumb", or one whose
// terminfo entry has no cup. A terminal type that is unset or has no entry
// is taken for one that has it, as most programs do.
Status check_terminal_type(const char* term);

// The locale (LC_ALL, LC_CTYPE, LANG, as the C library reads them) has a
// character set other than UTF-8; the line says how to run the show.
Status check_charset();

// All of the above for the process's environment, TERM first.
Status check_terminal_environment();

}  // namespace bbsad
