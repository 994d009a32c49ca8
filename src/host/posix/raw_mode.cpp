// Raw mode keeps output processing (a newline still moves to the next line's
// start) and the character size as the terminal had them.
#include "host/posix/raw_mode.h"

#include "host/posix/io.h"

namespace bbsad {

termios raw_modes(const termios& saved) {
    termios raw = saved;
    raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    return raw;
}

RawMode::RawMode(int fd) : fd_(fd) {
    saved_ = ::tcgetattr(fd_, &modes_) == 0;
}

void RawMode::enter() {
    if (!saved_) return;
    const termios raw = raw_modes(modes_);
    retry_interrupted([&] { return ::tcsetattr(fd_, TCSANOW, &raw); });
    raw_ = true;
}

void RawMode::restore() {
    if (!raw_) return;
    retry_interrupted([&] { return ::tcsetattr(fd_, TCSANOW, &modes_); });
    raw_ = false;
}

}  // namespace bbsad
