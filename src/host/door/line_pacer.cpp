// The modem link's pace: a line that sends a byte every ten bit periods and
// takes bytes ahead of the wire up to its buffer.
#include "host/door/line_pacer.h"

#include <algorithm>

namespace bbsad {

// baud_ is declared first, so the buffer is computed from the clamped rate. At 9600 it holds 28
// whole bytes; at 300, 30 ms is less than a byte, so one byte is the floor.
LinePacer::LinePacer(int bits_per_second)
    : baud_(std::clamp(bits_per_second, min_baud, max_baud)),
      buffer_units_(std::max(buffer_ns * baud_, byte_units)) {}

// Rounds down, where backlog() rounds up: a byte partly sent still takes its place.
size_t LinePacer::room(int64_t now_ns) const {
    const int64_t backlog_units = std::max<int64_t>(0, free_at_units_ - units(now_ns));
    return size_t(std::max<int64_t>(0, buffer_units_ - backlog_units) / byte_units);
}

void LinePacer::take(size_t bytes, int64_t now_ns) {
    // Starting from now on an idle line keeps unused time from becoming credit for a later burst.
    free_at_units_ = std::max(free_at_units_, units(now_ns)) + int64_t(bytes) * byte_units;
}

size_t LinePacer::backlog(int64_t now_ns) const {
    const int64_t backlog_units = std::max<int64_t>(0, free_at_units_ - units(now_ns));
    return size_t((backlog_units + byte_units - 1) / byte_units);
}

int64_t LinePacer::room_at_ns() const {
    // room() >= 1 once free_at - now <= buffer - one byte.
    const int64_t at_units = free_at_units_ - buffer_units_ + byte_units;
    if (at_units <= 0) return 0;
    // Rounded up: an instant rounded down could come just before the byte fits, and room() would
    // still be 0.
    return (at_units + baud_ - 1) / baud_;
}

int64_t LinePacer::idle_at_ns() const {
    return (free_at_units_ + baud_ - 1) / baud_;
}

PacedDoorLink::PacedDoorLink(DoorLink& inner, int bits_per_second, Clock& clock)
    : inner_(inner), pacer_(bits_per_second), clock_(clock) {}

long PacedDoorLink::send(std::string_view bytes) {
    const int64_t now = clock_.now_ns();
    const size_t room = pacer_.room(now);
    if (room == 0) return 0;
    const long n = inner_.send(bytes.substr(0, std::min(room, bytes.size())));
    // Only what the inner link accepted is charged to the line; 0 and -1 go back unchanged.
    if (n > 0) pacer_.take(size_t(n), now);
    return n;
}

size_t PacedDoorLink::queued() const {
    return inner_.queued() + pacer_.backlog(clock_.now_ns());
}

bool PacedDoorLink::wait_writable(int timeout_ms) {
    const int64_t now = clock_.now_ns();
    const int64_t until = now + int64_t(timeout_ms) * 1'000'000;
    const int64_t room_at = pacer_.room_at_ns();
    if (room_at > now) clock_.wait_until_ns(std::min(room_at, until));
    if (pacer_.room(clock_.now_ns()) == 0) return false;
    // The inner link gets only what the pacing wait left of the timeout.
    const int64_t left_ms = (until - clock_.now_ns()) / 1'000'000;
    return inner_.wait_writable(int(std::max<int64_t>(0, left_ms)));
}

}  // namespace bbsad
