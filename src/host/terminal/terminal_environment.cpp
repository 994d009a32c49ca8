// The terminfo lookup is ncurses' own (setupterm, then tigetstr for
// cursor_address), so it finds entries wherever and in whatever format
// ncurses does. setupterm is given an errret, so that it reports instead of
// printing and exiting, and /dev/null for the terminal it would ask for its
// size; the entry it loads is freed at once.
#include "host/terminal/terminal_environment.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

// term.h names its capabilities as macros (columns, lines, cursor_address...).
#undef columns
#undef lines

namespace bbsad {
namespace {

bool mentions_utf8(std::string_view name) {
    std::string lower;
    for (char c : name) lower += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

const char* first_set(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != 0) return value;
    }
    return nullptr;
}

}  // namespace

std::optional<bool> terminfo_cursor_addressing(std::string_view term) {
    if (term.empty() || term.find('/') != std::string_view::npos || term == "." || term == "..") {
        return std::nullopt;
    }
    const std::string name(term);
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet < 0) return std::nullopt;
    // errret 1: the entry is loaded (setupterm fails for a hardcopy terminal
    // all the same); 0: no entry, or a generic type with too little in it
    // to tell; -1: no terminfo database at all.
    int found = 0;
    ::setupterm(name.c_str(), quiet, &found);
    ::close(quiet);
    if (found != 1 || cur_term == nullptr) return std::nullopt;
    const char* cup = ::tigetstr("cup");
    ::del_curterm(cur_term);
    return cup != nullptr && cup != reinterpret_cast<const char*>(-1);
}

Status check_terminal_type(const char* term) {
    if (term == nullptr || *term == 0) return {};
    const std::string_view name(term);
    if (name == "dumb" || terminfo_cursor_addressing(name) == false) {
        return Error{"TERM=" + std::string(name) +
                         " is a terminal that cannot move its cursor, which the show needs",
                     Error::Kind::usage};
    }
    return {};
}

Status check_charset() {
    // The locale the C library would take, without making it the process's.
    const char* name = first_set({"LC_ALL", "LC_CTYPE", "LANG"});
    std::string codeset;
    if (locale_t locale = ::newlocale(LC_CTYPE_MASK, "", locale_t(nullptr))) {
        codeset = ::nl_langinfo_l(CODESET, locale);
        ::freelocale(locale);
    } else if (name != nullptr && mentions_utf8(name)) {
        return {};  // a UTF-8 locale that is not installed: the terminal still is UTF-8
    } else {
        codeset = "ANSI_X3.4-1968";
    }
    if (codeset == "UTF-8") return {};
    return Error{"the locale is " + codeset + ", not UTF-8; run it as LC_ALL=C.UTF-8 bbsad",
                 Error::Kind::usage};
}

Status check_terminal_environment() {
    if (Status term = check_terminal_type(std::getenv("TERM")); !term) return term;
    return check_charset();
}

}  // namespace bbsad
