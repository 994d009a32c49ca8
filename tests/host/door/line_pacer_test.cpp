// The modem line's arithmetic: ten bits a byte at the baud, a buffer of 30 ms
// of line time (at least one byte) ahead of the wire, and no rounding that
// builds up over a long show.
#include "host/door/line_pacer.h"

#include <gtest/gtest.h>

namespace bbsad::test {
namespace {

TEST(LinePacer, TakesWhatTheLineSendsAndItsBufferHolds) {
    struct Case {
        int baud;
        size_t buffer;    // bytes the idle line takes at once
        int64_t byte_ns;  // the line time of one byte (rounded up)
    };
    const Case cases[] = {
        {300, 1, 33'333'334},  // a byte is longer than 30 ms: the buffer holds one
        {2'400, 7, 4'166'667},
        {33'600, 100, 297'620},
        {115'200, 345, 86'806},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        LinePacer line(c.baud);
        EXPECT_EQ(line.room(0), c.buffer);
        line.take(c.buffer, 0);
        EXPECT_EQ(line.room(0), 0u);
        EXPECT_EQ(line.backlog(0), c.buffer);
        // Room for one more byte comes within a byte's line time, and not before room_at_ns.
        const int64_t room_at = line.room_at_ns();
        EXPECT_GT(room_at, 0);
        EXPECT_LE(room_at, c.byte_ns);
        EXPECT_EQ(line.room(room_at - 1), 0u);
        EXPECT_EQ(line.room(room_at), 1u);
        // The line is idle once every byte has had its ten bits.
        EXPECT_EQ(line.idle_at_ns(), (int64_t(c.buffer) * 10'000'000'000 + c.baud - 1) / c.baud);
        EXPECT_EQ(line.backlog(line.idle_at_ns()), 0u);
        EXPECT_EQ(line.room(line.idle_at_ns()), c.buffer);
    }
}

// A long show at 33,600 bit/s, a byte whenever the line takes one: after an
// hour exactly an hour's bytes have gone, not one more or less.
TEST(LinePacer, AnHourAtTheLineRateLosesNoByte) {
    LinePacer line(33'600);
    size_t sent = 0;
    constexpr int64_t hour_ns = 3'600'000'000'000;
    for (int64_t t = 0; t <= hour_ns; t += 10'000'000) {  // every 10 ms
        const size_t n = line.room(t);
        line.take(n, t);
        sent += n;
    }
    const size_t on_the_wire = sent - line.backlog(hour_ns);
    EXPECT_EQ(on_the_wire, size_t(3'600) * 33'600 / 10);
}

}  // namespace
}  // namespace bbsad::test
