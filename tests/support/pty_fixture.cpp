// The pseudo-terminal helper: openpty, a drain of the master side, typing.
#include "support/pty_fixture.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace bbsad::testing_pty {

// The window size goes in with openpty, so the slave side has its rows and columns before anyone
// can ask for them.
Pty::Pty(int rows, int columns) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
        throw std::runtime_error("openpty failed");
    }
}

// After hang_up the master is -1 and is skipped here, so its number, perhaps reused by then, is
// not closed a second time.
Pty::~Pty() {
    if (master_ >= 0) ::close(master_);
    ::close(slave_);
}

// first_ms limits the wait for the first bytes and quiet_ms each gap after them, so the total time
// has no limit while output keeps coming. A timeout, a hang-up with nothing left to read or a
// failed read ends the loop, and what was gathered so far is returned.
std::string Pty::read(int first_ms, int quiet_ms) {
    std::string out;
    char buffer[4096];
    pollfd p{master_, POLLIN, 0};
    int wait_ms = first_ms;
    while (master_ >= 0 && ::poll(&p, 1, wait_ms) > 0 && (p.revents & POLLIN) != 0) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, size_t(n));
        wait_ms = quiet_ms;
    }
    return out;
}

std::string Pty::output() {
    return read(1000, 50);
}
std::string Pty::unexpected_output() {
    return read(200, 50);
}

// A write may take only part of the bytes, so the loop goes on with the rest.
void Pty::type(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n <= 0) throw std::runtime_error("typing on the pty failed");
        bytes.remove_prefix(size_t(n));
    }
    // The line discipline takes typed bytes asynchronously.
    pollfd p{slave_, POLLIN, 0};
    ::poll(&p, 1, 1000);
}

// In canonical mode the slave side counts as readable only once a whole line is in, so a lone key
// gives false there after the full second.
bool Pty::wait_typed() const {
    pollfd p{slave_, POLLIN, 0};
    return ::poll(&p, 1, 1000) == 1;
}

void Pty::resize(int rows, int columns) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &ws);
}

termios Pty::modes() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
}

void Pty::hang_up() {
    ::close(master_);
    master_ = -1;
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace bbsad::testing_pty
