// A pseudo-terminal for the tests: the slave side is the terminal the code
// under test uses, the master side is what the terminal emulator would see.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

namespace bbsad::testing_pty {

class Pty {
public:
    Pty(int rows, int columns);
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int master() const { return master_; }
    int slave() const { return slave_; }

    // What has been written to the terminal: waits up to a second for the
    // first byte, then reads until the terminal stays quiet for 50 ms.
    std::string output();
    // What has been written, where nothing is expected: waits 200 ms.
    std::string unexpected_output();
    // Keys typed on the terminal; returns once the slave side can read them.
    void type(std::string_view bytes);
    // Waits (up to a second) until typed bytes have reached the reading side,
    // that is, until the line discipline has taken them in under the modes of
    // the moment.
    bool wait_typed() const;
    void resize(int rows, int columns);
    termios modes() const;
    // Closes the master side: the terminal hangs up.
    void hang_up();

private:
    std::string read(int first_ms, int quiet_ms);

    int master_ = -1;
    int slave_ = -1;
};

// The parts of the terminal modes that a program can change.
bool same_modes(const termios& a, const termios& b);

// Whether what the terminal was sent holds `part`.
inline bool has(const std::string& s, std::string_view part) {
    return s.find(part) != std::string::npos;
}

}  // namespace bbsad::testing_pty
