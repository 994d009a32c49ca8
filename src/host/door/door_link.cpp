// Standard input and output as the caller's connection, or a socket the
// board handed over. Output writes never wait (standard output: O_NONBLOCK,
// given back at the end, since the board may share the open file; the
// socket: each call says so itself); input is polled. End of input is the
// caller hanging up; for a terminal, a hang-up or a read error is.
#include "host/door/door_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "host/terminal/session.h"

namespace bbsad {

namespace {

// Sends what `fd` takes of `bytes` now through `write` (a write(2) or a
// send(2)): the count, or -1 once the output is gone (EPIPE, a reset
// connection, a closed descriptor).
template <class Write>
long send_without_waiting(std::string_view bytes, Write write) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            return -1;
        }
    }
    return long(done);
}

// A pipe whose reader has gone reports an error, a socket or terminal whose
// other end has hung up a hang-up.
bool output_gone(int fd) {
    pollfd out{fd, POLLOUT, 0};
    int ready = 0;
    while ((ready = ::poll(&out, 1, 0)) < 0 && errno == EINTR) {
    }
    return ready < 0 || (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

// Waits up to `timeout_ms` for `events` on `fd`; true when they came (or an
// error or hang-up, which the next call reports).
bool wait_for(int fd, short events, int timeout_ms) {
    pollfd p{fd, events, 0};
    while (true) {
        const int n = ::poll(&p, 1, timeout_ms);
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

}  // namespace

StdioDoorLink::StdioDoorLink(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
    saved_flags_ = ::fcntl(out_fd_, F_GETFL);
    if (saved_flags_ != -1) ::fcntl(out_fd_, F_SETFL, saved_flags_ | O_NONBLOCK);
    if (::isatty(in_fd_) != 0 && ::tcgetattr(in_fd_, &saved_modes_) == 0) {
        input_terminal_ = true;
        const termios raw = raw_modes(saved_modes_);
        while (::tcsetattr(in_fd_, TCSANOW, &raw) != 0 && errno == EINTR) {
        }
    }
}

StdioDoorLink::~StdioDoorLink() {
    if (input_terminal_) {
        while (::tcsetattr(in_fd_, TCSANOW, &saved_modes_) != 0 && errno == EINTR) {
        }
    }
    if (saved_flags_ != -1) ::fcntl(out_fd_, F_SETFL, saved_flags_);
}

long StdioDoorLink::send(std::string_view bytes) {
    return send_without_waiting(
        bytes, [this](const char* data, size_t size) { return ::write(out_fd_, data, size); });
}

bool StdioDoorLink::receive(std::string& into) {
    if (input_closed_) return false;
    pollfd in{in_fd_, POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(&in, 1, 0)) < 0 && errno == EINTR) {
    }
    if (ready < 0 || (in.revents & POLLNVAL) != 0) {
        input_closed_ = true;
        return false;
    }
    if ((in.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return true;
    char buffer[1024];
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t n = ::read(in_fd_, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, size_t(n));
            if (size_t(n) < sizeof buffer) break;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else if (n == 0 && input_terminal_ && (in.revents & (POLLHUP | POLLERR)) == 0) {
            break;  // a raw terminal with nothing typed
        } else {
            input_closed_ = true;  // end of input, or a terminal hung up
            break;
        }
    }
    return !input_closed_;
}

size_t StdioDoorLink::queued() const {
    int bytes = 0;
    struct stat info {};
    if (::fstat(out_fd_, &info) != 0) return 0;
    // Sockets and terminals report their output queue, a pipe what it holds.
    const unsigned long request = S_ISFIFO(info.st_mode) ? FIONREAD : TIOCOUTQ;
    if (::ioctl(out_fd_, request, &bytes) != 0 || bytes < 0) return 0;
    return size_t(bytes);
}

bool StdioDoorLink::output_closed() const {
    return output_gone(out_fd_);
}

bool StdioDoorLink::wait_writable(int timeout_ms) {
    return wait_for(out_fd_, POLLOUT, timeout_ms);
}

bool StdioDoorLink::wait_readable(int timeout_ms) {
    return input_closed_ || wait_for(in_fd_, POLLIN, timeout_ms);
}

bool SocketDoorLink::is_stream_socket(int fd) {
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
        return false;
    }
    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) == 0;
}

long SocketDoorLink::send(std::string_view bytes) {
    return send_without_waiting(bytes, [this](const char* data, size_t size) {
        return ::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    });
}

bool SocketDoorLink::receive(std::string& into) {
    char buffer[1024];
    for (int reads = 0; reads < 16 && !input_closed_; ++reads) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            into.append(buffer, size_t(n));
            if (size_t(n) < sizeof buffer) break;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            input_closed_ = true;  // the caller's end closed, or the connection was reset
        }
    }
    return !input_closed_;
}

size_t SocketDoorLink::queued() const {
    int bytes = 0;
    if (::ioctl(fd_, TIOCOUTQ, &bytes) != 0 || bytes < 0) return 0;
    return size_t(bytes);
}

bool SocketDoorLink::output_closed() const {
    return output_gone(fd_);
}

bool SocketDoorLink::wait_writable(int timeout_ms) {
    return wait_for(fd_, POLLOUT, timeout_ms);
}

bool SocketDoorLink::wait_readable(int timeout_ms) {
    return input_closed_ || wait_for(fd_, POLLIN, timeout_ms);
}

}  // namespace bbsad
