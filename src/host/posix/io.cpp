// The reader polls before each read and stops at the first poll that finds
// nothing, at a short read, or after sixteen full buffers (the rest is read
// at the next call, a frame later).
#include "host/posix/io.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace bbsad {

namespace {

timespec timespec_of(std::chrono::nanoseconds t) {
    return {time_t(t.count() / 1'000'000'000), long(t.count() % 1'000'000'000)};
}

}  // namespace

// The steady clock is CLOCK_MONOTONIC, so a time of it is a deadline of that clock.
void sleep_until(std::chrono::steady_clock::time_point due) {
    const timespec at = timespec_of(due.time_since_epoch());
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

bool sleep_until_input(int fd, std::chrono::steady_clock::time_point due) {
    for (;;) {
        const auto left = due - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        const timespec timeout = timespec_of(std::chrono::ceil<std::chrono::nanoseconds>(left));
        pollfd in{fd, POLLIN, 0};
        const int ready = ::ppoll(&in, 1, &timeout, nullptr);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) {
            // The descriptor cannot be waited on: sleep, and let its reader find out why.
            sleep_until(due);
            return true;
        }
    }
}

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
