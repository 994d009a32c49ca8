// DOOR32.SYS, the drop file a board writes for a door it launches: how the
// caller is connected (line 1, the comm type; line 2, the comm or socket
// handle) and who the caller is (the rest, one field a line). The socket a
// telnet board hands over is the caller's connection; the door uses it only
// when it is an open stream socket, and never closes it.
#pragma once

#include <string>

#include "result/result.h"

namespace bbsad {

struct DropFile {
    enum class Comm { local = 0, serial = 1, telnet = 2 };
    Comm comm = Comm::local;
    int handle = -1;        // line 2: the socket (comm type 2) or the port
    long baud = 0;          // line 3: the caller's speed (0 local)
    std::string bbs;        // line 4: the board's software and version
    std::string real_name;  // line 6
    std::string alias;      // line 7
    int minutes_left = 0;   // line 9
    int emulation = 1;      // line 10: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics
    int node = 0;           // line 11
};

// The largest drop file read: far more than eleven short lines.
inline constexpr size_t max_drop_file_bytes = 64 * 1024;

// Parses a DOOR32.SYS text (lines ended by CR LF or LF); a fault is an
// Error whose line is the line at fault (0 for the whole file).
Result<DropFile> parse_door32_sys(std::string_view text);

// Reads and parses the file at `path`; every error names the file, and the
// line where one is at fault ("PATH:2: ..."). Comm type 1 (serial) is
// refused: the door is offered on sockets and standard input and output only.
Result<DropFile> read_door32_sys(const std::string& path);

// For comm type 2: an Error (naming the file and line 2) unless the handle
// is an open stream socket.
Status check_door32_socket(const DropFile& drop_file, const std::string& path);

}  // namespace bbsad
