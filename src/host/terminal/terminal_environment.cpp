// The terminfo lookup reads the compiled entry directly (its header, then the
// offset of string capability 10, cursor_address), so that no curses library
// is needed for one question. The formats are the legacy one (magic 0432) and
// ncurses 6's with 32-bit numbers (magic 01036); both keep string offsets as
// 16-bit little-endian values, negative where the capability is absent.
#include "host/terminal/terminal_environment.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace bbsad {
namespace {

constexpr int legacy_magic = 0432;
constexpr int extended_number_magic = 01036;
constexpr int cursor_address_index = 10;  // cup, in the order of term.h's strings
constexpr size_t max_entry_size = 1 << 16;

int16_t little_endian_16(const std::vector<uint8_t>& data, size_t at) {
    return int16_t(uint16_t(data[at] | (data[at + 1] << 8)));
}

// The entry's answer, or nothing if `data` is no compiled terminfo entry.
std::optional<bool> entry_has_cursor_addressing(const std::vector<uint8_t>& data) {
    if (data.size() < 12) return std::nullopt;
    const int magic = little_endian_16(data, 0);
    if (magic != legacy_magic && magic != extended_number_magic) return std::nullopt;
    const int names_size = little_endian_16(data, 2);
    const int bool_count = little_endian_16(data, 4);
    const int number_count = little_endian_16(data, 6);
    const int string_count = little_endian_16(data, 8);
    if (names_size < 0 || bool_count < 0 || number_count < 0 || string_count < 0) {
        return std::nullopt;
    }
    size_t at = 12 + size_t(names_size) + size_t(bool_count);
    at += at % 2;  // the numbers start on an even byte
    at += size_t(number_count) * (magic == legacy_magic ? 2 : 4);
    if (string_count <= cursor_address_index) return false;
    const size_t offset_at = at + 2 * cursor_address_index;
    if (offset_at + 2 > data.size()) return std::nullopt;
    return little_endian_16(data, offset_at) >= 0;
}

std::optional<std::vector<uint8_t>> read_small_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> data;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        data.insert(data.end(), buffer, buffer + in.gcount());
        if (data.size() > max_entry_size) return std::nullopt;
    }
    return data;
}

std::vector<std::string> terminfo_directories() {
    std::vector<std::string> directories;
    constexpr std::array system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    if (const char* own = std::getenv("TERMINFO"); own != nullptr && *own != 0) {
        directories.emplace_back(own);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
        directories.push_back(std::string(home) + "/.terminfo");
    }
    if (const char* list = std::getenv("TERMINFO_DIRS"); list != nullptr) {
        std::string_view rest(list);
        while (true) {
            const size_t colon = rest.find(':');
            const std::string_view one = rest.substr(0, colon);
            if (one.empty()) {
                directories.insert(directories.end(), system.begin(), system.end());
            } else {
                directories.emplace_back(one);
            }
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    directories.insert(directories.end(), system.begin(), system.end());
    return directories;
}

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
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", unsigned(uint8_t(term[0])));
    for (const std::string& directory : terminfo_directories()) {
        // Entries sit under their first letter, or its hex code on some systems.
        for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
            const auto data = read_small_file(directory + "/" + sub + "/" + std::string(term));
            if (!data) continue;
            if (auto answer = entry_has_cursor_addressing(*data)) return answer;
        }
    }
    return std::nullopt;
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
