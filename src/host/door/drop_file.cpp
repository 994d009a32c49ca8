// The DOOR32.SYS fields, line by line, with one message for the first line
// at fault. Text from the file is quoted printable only (anything else as
// \xHH, long values cut), since the message goes to the board's log or
// terminal.
#include "host/door/drop_file.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "host/door/door_link.h"

namespace bbsad {
namespace {

// Collecting stops at this count, so text after the eleventh line is ignored.
constexpr size_t lines_in_door32_sys = 11;

// `longest`: values from the file are cut, a path named on the command line is not.
std::string quoted(std::string_view text, size_t longest = 24) {
    std::string out = "'";
    // The cut counts bytes of the value, not characters written: 24 unprintable bytes still give
    // 96 characters between the quotes.
    for (size_t i = 0; i < text.size() && i < longest; ++i) {
        // Unsigned, because a byte such as 0xE9 held in a signed char would be negative and index
        // hex before its start.
        const auto c = uint8_t(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            static constexpr char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (text.size() > longest) out += "...";
    return out + "'";
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Lines are split at LF alone, so the CR of a CR LF ending is still here and goes with the
    // trailing blanks.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// A whole number from low to high written as digits and nothing else.
std::optional<long> whole_number(std::string_view text, long low, long high) {
    long value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes a leading minus but no plus sign or blank. Overflow comes back in
    // `problem`, and "12x" leaves `stop` short of `end`, so both are refused.
    const auto [stop, problem] = std::from_chars(text.data(), end, value);
    if (text.empty() || problem != std::errc() || stop != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

Error fault(size_t line, std::string message) {
    return Error{std::move(message), Error::Kind::usage, line};
}

}  // namespace

Result<DropFile> parse_door32_sys(std::string_view text) {
    std::vector<std::string_view> lines;
    // A newline ends a line and does not begin another: an empty eleventh line counts only if it
    // has its own newline.
    while (!text.empty() && lines.size() < lines_in_door32_sys) {
        const size_t end = text.find('\n');
        lines.push_back(trimmed(text.substr(0, end)));
        // Without the npos case, npos + 1 would wrap to 0 and the last line would be read again
        // and again.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    if (lines.size() < lines_in_door32_sys) {
        return fault(lines.size() + 1,
                     "missing (DOOR32.SYS has " + std::to_string(lines_in_door32_sys) + " lines)");
    }
    DropFile drop;
    const std::optional<long> comm = whole_number(lines[0], 0, 2);
    if (!comm) {
        return fault(
            1, "the comm type " + quoted(lines[0]) + " is not 0 (local), 1 (serial) or 2 (telnet)");
    }
    drop.comm = DropFile::Comm(*comm);
    // The upper bound keeps the value within int for the cast below. The range holds for every
    // comm type, so -1 is refused even for a local caller.
    const std::optional<long> handle = whole_number(lines[1], 0, 1'000'000'000);
    if (!handle) return fault(2, "the comm handle " + quoted(lines[1]) + " is not a number");
    drop.handle = int(*handle);
    struct Number {
        size_t line;
        const char* what;
        long low, high;
    };
    // `line` counts from 1, as in the messages, hence the n.line - 1 below. The order of the rows
    // fixes which element of `values` each field takes afterwards.
    const Number numbers[] = {
        {3, "the baud rate", 0, 1'000'000'000},
        {9, "the time left", -100'000, 100'000},
        {10, "the emulation", 0, 4},
        {11, "the node", 0, 100'000},
    };
    long values[4] = {};
    for (size_t i = 0; i < 4; ++i) {
        const Number& n = numbers[i];
        const std::optional<long> value = whole_number(lines[n.line - 1], n.low, n.high);
        if (!value) {
            return fault(n.line, std::string(n.what) + " " + quoted(lines[n.line - 1]) +
                                     " is not a number from " + std::to_string(n.low) + " to " +
                                     std::to_string(n.high));
        }
        values[i] = *value;
    }
    drop.baud = values[0];
    drop.minutes_left = int(values[1]);
    drop.emulation = int(values[2]);
    drop.node = int(values[3]);
    drop.bbs = std::string(lines[3]);
    drop.real_name = std::string(lines[5]);
    drop.alias = std::string(lines[6]);
    return drop;
}

Result<DropFile> read_door32_sys(const std::string& path) {
    const std::string name = quoted(path, path.size());
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Error{"the drop file " + name + " cannot be read: " + std::strerror(errno),
                     Error::Kind::usage};
    }
    // One byte beyond the limit is asked for, so that a file of exactly 65,536 bytes passes while
    // a longer one fills the buffer and shows itself.
    std::string text(max_drop_file_bytes + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // A file shorter than the buffer sets eof and fail, which is the normal case; only bad means a
    // read error.
    if (in.bad()) return Error{"the drop file " + name + " cannot be read", Error::Kind::usage};
    text.resize(size_t(in.gcount()));
    if (text.size() > max_drop_file_bytes) {
        return Error{"the drop file " + name + " is not a DOOR32.SYS: it is over 64 KiB",
                     Error::Kind::usage};
    }
    Result<DropFile> drop = parse_door32_sys(text);
    if (!drop) {
        // The parser knows no path, so it is put in front here; the error keeps its line number as
        // a field too.
        Error error = drop.error();
        error.message =
            "the drop file " + name + ", line " + std::to_string(error.line) + ": " + error.message;
        return error;
    }
    // The parser accepts type 1, so a caller using parse_door32_sys directly can still get
    // Comm::serial.
    if (drop->comm == DropFile::Comm::serial) {
        return Error{"the drop file " + name +
                         ", line 1: comm type 1 (serial) is not offered; "
                         "use 2 (telnet) or 0 (standard input and output)",
                     Error::Kind::usage, 1};
    }
    return drop;
}

// Other comm types pass without their handle being looked at.
Status check_door32_socket(const DropFile& drop_file, const std::string& path) {
    if (drop_file.comm != DropFile::Comm::telnet) return {};
    if (SocketDoorLink::is_stream_socket(drop_file.handle)) return {};
    return Error{"the drop file " + quoted(path, path.size()) + ", line 2: handle " +
                     std::to_string(drop_file.handle) + " is not an open, connected socket",
                 Error::Kind::usage, 2};
}

}  // namespace bbsad
