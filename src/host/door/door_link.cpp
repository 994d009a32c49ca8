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

#include <string_view>

#include "host/posix/io.h"

namespace bbsad {

namespace {

// A pipe whose reader has gone reports an error, a socket or terminal whose
// other end has hung up a hang-up.
bool output_gone(int fd) {
    pollfd out{fd, POLLOUT, 0};
    const int ready = retry_interrupted([&] { return ::poll(&out, 1, 0); });
    return ready < 0 || (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

// Waits up to `timeout_ms` for `events` on `fd`; true when they came (or an
// error or hang-up, which the next call reports).
bool wait_for(int fd, short events, int timeout_ms) {
    pollfd p{fd, events, 0};
    return retry_interrupted([&] { return ::poll(&p, 1, timeout_ms); }) > 0;
}

}  // namespace

StdioDoorLink::StdioDoorLink(int in_fd, int out_fd)
    : in_fd_(in_fd), out_fd_(out_fd), input_modes_(in_fd) {
    saved_flags_ = ::fcntl(out_fd_, F_GETFL);
    if (saved_flags_ != -1) ::fcntl(out_fd_, F_SETFL, saved_flags_ | O_NONBLOCK);
    input_modes_.enter();  // a terminal's; nothing for a pipe, a file or a socket
}

StdioDoorLink::~StdioDoorLink() {
    input_modes_.restore();
    if (saved_flags_ != -1) ::fcntl(out_fd_, F_SETFL, saved_flags_);
}

long StdioDoorLink::send(std::string_view bytes) {
    return write_without_waiting(out_fd_, bytes);
}

bool StdioDoorLink::receive(std::string& into) {
    if (input_closed_) return false;
    const InputKind kind = input_is_terminal() ? InputKind::raw_terminal : InputKind::stream;
    if (!read_waiting(in_fd_, into, kind)) input_closed_ = true;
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
    return write_without_waiting(bytes, [this](const char* data, size_t size) {
        return ::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    });
}

bool SocketDoorLink::receive(std::string& into) {
    if (!input_closed_ && !read_waiting(fd_, into, InputKind::stream)) input_closed_ = true;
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
