// The connection to a board's caller: the bytes that go out and the keys that
// come in, without ever waiting. A board runs the door with the caller's
// connection on standard input and output, which may be a socket, a pipe or a
// terminal, or hands it a socket of its own (DOOR32.SYS).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/posix/raw_mode.h"

namespace bbsad {

class DoorLink {
public:
    virtual ~DoorLink() = default;

    // Sends what the connection takes of `bytes` now: the count (0 when it is
    // full), or -1 once the output is gone (the caller hung up).
    virtual long send(std::string_view bytes) = 0;

    // Appends the input waiting. False once the input has closed.
    virtual bool receive(std::string& into) = 0;

    // Bytes sent but still waiting in the system's queue for the caller
    // (0 where the system cannot tell).
    virtual size_t queued() const { return 0; }

    // True once the output is known to be gone, before anything is sent.
    virtual bool output_closed() const = 0;

    // Waits up to `timeout_ms` for room to send; false when the time ran out.
    virtual bool wait_writable(int timeout_ms) = 0;

    // Waits up to `timeout_ms` for input (or its end); false when the time ran out.
    virtual bool wait_readable(int timeout_ms) = 0;
};

// The door's standard input and output. Output is made non-blocking for the
// time of the show; a terminal on the input is put in raw mode. Both are given
// back as they were, on every path out. Neither needs to be a terminal.
class StdioDoorLink final : public DoorLink {
public:
    StdioDoorLink(int in_fd = 0, int out_fd = 1);
    ~StdioDoorLink() override;
    StdioDoorLink(const StdioDoorLink&) = delete;
    StdioDoorLink& operator=(const StdioDoorLink&) = delete;

    long send(std::string_view bytes) override;
    bool receive(std::string& into) override;
    size_t queued() const override;
    bool output_closed() const override;
    bool wait_writable(int timeout_ms) override;
    bool wait_readable(int timeout_ms) override;

    bool input_is_terminal() const { return input_modes_.saved(); }

private:
    int in_fd_;
    int out_fd_;
    int saved_flags_ = -1;  // the output's file status flags, -1 if unknown
    RawMode input_modes_;   // raw for the show where the input is a terminal
    bool input_closed_ = false;
};

// A connected stream socket the board handed over (DOOR32.SYS, comm type 2):
// the caller's input and output both. It stays the board's: its flags are
// left as they are (every call says for itself that it must not wait) and
// it is never closed.
class SocketDoorLink final : public DoorLink {
public:
    explicit SocketDoorLink(int fd) : fd_(fd) {}

    // True when `fd` is an open, connected stream socket.
    static bool is_stream_socket(int fd);

    long send(std::string_view bytes) override;
    bool receive(std::string& into) override;
    size_t queued() const override;
    bool output_closed() const override;
    bool wait_writable(int timeout_ms) override;
    bool wait_readable(int timeout_ms) override;

private:
    int fd_;
    bool input_closed_ = false;
};

}  // namespace bbsad
