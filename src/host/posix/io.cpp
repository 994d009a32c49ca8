// The reader polls before each read and stops at the first poll that finds
// nothing, at a short read, or after sixteen full buffers (the rest is read
// at the next call, a frame later).
#include "host/posix/io.h"

#include <poll.h>
#include <unistd.h>

namespace bbsad {

long write_without_waiting(int fd, std::string_view bytes) {
    return write_without_waiting(
        bytes, [fd](const char* data, size_t size) { return ::write(fd, data, size); });
}

bool read_waiting(int fd, std::string& into, InputKind kind) {
    constexpr short ended = POLLHUP | POLLERR;
    char buffer[4096];
    for (int reads = 0; reads < 16; ++reads) {
        pollfd in{fd, POLLIN, 0};
        if (retry_interrupted([&] { return ::poll(&in, 1, 0); }) < 0) return false;
        if ((in.revents & POLLNVAL) != 0) return false;
        if ((in.revents & (POLLIN | ended)) == 0) return true;
        const ssize_t n = retry_interrupted([&] { return ::read(fd, buffer, sizeof buffer); });
        if (n > 0) {
            into.append(buffer, size_t(n));
            if (size_t(n) < sizeof buffer) return true;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else if (n == 0 && kind == InputKind::raw_terminal && (in.revents & ended) == 0) {
            return true;  // a raw terminal with nothing typed
        } else {
            return false;  // the end of input, a terminal hung up, or a read error
        }
    }
    return true;
}

}  // namespace bbsad
