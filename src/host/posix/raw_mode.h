// A terminal's modes as they were, and raw mode while the show reads its
// keys: bytes as typed, no echo, no signals from keys, reads that never wait.
// The modes as they were come back at restore() or at the end of the
// object's life, whichever comes first.
#pragma once

#include <termios.h>

namespace bbsad {

class RawMode {
public:
    // Saves the modes of the terminal on `fd`; changes nothing. saved() is
    // false where `fd` is no terminal or its modes cannot be read.
    explicit RawMode(int fd);
    ~RawMode() { restore(); }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    bool saved() const { return saved_; }
    const termios& saved_modes() const { return modes_; }
    bool raw() const { return raw_; }

    // Puts the terminal in raw mode (again: after a stop the shell may have
    // changed its modes). Nothing where saved() is false.
    void enter();
    // Gives the saved modes back, if raw mode was entered.
    void restore();

private:
    int fd_;
    termios modes_{};
    bool saved_ = false;
    bool raw_ = false;
};

// `saved` made raw, as RawMode::enter() sets it.
termios raw_modes(const termios& saved);

}  // namespace bbsad
