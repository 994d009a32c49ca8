// The descriptor I/O of the hosts: a call retried when a signal
// interrupts it, writes that take what the descriptor takes now, and the one
// reader of waiting input, for a terminal, a pipe or a socket alike.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace bbsad {

// Calls `call` again for as long as it fails with EINTR (a signal came
// before it could finish); its last result. For the system's calls that
// return -1 on failure.
template <class Call>
auto retry_interrupted(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

// Writes what the descriptor takes of `bytes` now through `write` (a
// write(2) or a send(2) of `size` bytes at `data`): the count (0 when it is
// full), or -1 once the output is gone (EPIPE, a reset connection, a closed
// descriptor, an error).
template <class Write>
long write_without_waiting(std::string_view bytes, Write write) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            retry_interrupted([&] { return write(bytes.data() + done, bytes.size() - done); });
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            return -1;
        }
    }
    return long(done);
}

// The same through write(2) on `fd`.
long write_without_waiting(int fd, std::string_view bytes);

// What kind of input a reader reads: for a terminal in raw mode (reads that
// never wait) a read of nothing is nothing typed; elsewhere it is the end.
enum class InputKind { stream, raw_terminal };

// Appends to `into` the input waiting on `fd`, without ever waiting for more
// (each read comes after a poll that says there is something to read, so a
// descriptor in blocking mode is read without blocking too). False once the
// input has ended: its end (a stream's), a hang-up, an error or a descriptor
// that is not open; `into` still gets what came before.
bool read_waiting(int fd, std::string& into, InputKind kind);

}  // namespace bbsad
