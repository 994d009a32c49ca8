// A modem link's pace for the door (--door-baud): what goes to the caller
// leaves at N bits a second, ten bits a byte, as through a serial line to a
// modem. LinePacer is the arithmetic alone, in exact integers on a clock
// given to it, so the same sends at the same instants always give the same
// bytes; PacedDoorLink puts it in front of a connection. On the virtual
// clock the door's byte stream is then a function of the baud alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/door/door_link.h"
#include "platform/clock.h"

namespace bbsad {

class LinePacer {
public:
    static constexpr int min_baud = 300;
    static constexpr int max_baud = 115'200;
    static constexpr int bits_per_byte = 10;  // start bit, eight data bits, stop bit
    // What the line takes ahead of the wire (the modem's and the serial
    // port's buffers): 30 ms of line time, and at least one byte. The door
    // hands over bytes at least once a frame (14.3 ms), so the line never
    // runs dry while there is something to send.
    static constexpr int64_t buffer_ns = 30'000'000;

    explicit LinePacer(int bits_per_second);

    int bits_per_second() const { return baud_; }

    // Bytes the line takes at `now_ns`.
    size_t room(int64_t now_ns) const;
    // `bytes` handed to the line at `now_ns` (at most room(now_ns)).
    void take(size_t bytes, int64_t now_ns);
    // Bytes taken but not yet on the wire at `now_ns`.
    size_t backlog(int64_t now_ns) const;
    // The first instant at which room() is at least one byte.
    int64_t room_at_ns() const;
    // The instant the last byte taken has left (the line is idle from then).
    int64_t idle_at_ns() const;

private:
    // Times are kept multiplied by the baud (ns x bit/s), where a byte is an
    // exact bits_per_byte x 10^9: no rounding accumulates.
    static constexpr int64_t byte_units = int64_t(bits_per_byte) * 1'000'000'000;
    int64_t units(int64_t ns) const { return ns * baud_; }

    int baud_;
    int64_t buffer_units_;
    int64_t free_at_units_ = 0;  // when the line has sent everything taken so far
};

// A connection paced as a modem link: send() passes on only what the line
// takes now, queued() counts the line's backlog too, and wait_writable()
// waits on the clock for the line (a live clock sleeps; the virtual one
// moves on).
class PacedDoorLink final : public DoorLink {
public:
    PacedDoorLink(DoorLink& inner, int bits_per_second, Clock& clock);

    long send(std::string_view bytes) override;
    bool receive(std::string& into) override { return inner_.receive(into); }
    size_t queued() const override;
    bool output_closed() const override { return inner_.output_closed(); }
    bool wait_writable(int timeout_ms) override;
    bool wait_readable(int timeout_ms) override { return inner_.wait_readable(timeout_ms); }

    const LinePacer& pacer() const { return pacer_; }

private:
    DoorLink& inner_;
    LinePacer pacer_;
    Clock& clock_;
};

}  // namespace bbsad
