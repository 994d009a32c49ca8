// What the door learns of the caller's terminal before the show, on a
// scripted connection and the virtual clock: the answers to its two
// questions, as real terminals give them (whole, split across reads, mixed
// with keys, late or never, behind telnet commands), and the telnet layer and
// the DOOR32.SYS fields on their own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/clocks.h"
#include "host/door/caller_input.h"
#include "host/door/door_host.h"
#include "host/door/drop_file.h"
#include "platform/keyboard_latch.h"

namespace bbsad::test {
namespace {

// The clock counts nanoseconds, so the tables below write a time as a multiple of this: 10 * ms is
// 10,000,000.
constexpr int64_t ms = 1'000'000;

// The caller's side: what its terminal sends, and when (virtual time). A wait
// for input moves the clock on to the next piece or to the wait's end.
class ScriptedLink final : public DoorLink {
public:
    ScriptedLink(VirtualClock& clock, std::map<int64_t, std::string> pieces)
        : clock_(clock), pieces_(std::move(pieces)) {}

    // Takes everything at once, so the door never meets a partial write here, and keeps it so that
    // the test can compare the exact bytes.
    long send(std::string_view bytes) override {
        sent += bytes;
        return long(bytes.size());
    }
    // Returns true even when no piece is due, since nothing to read must not look like a caller
    // who hung up. Two pieces already due need two calls.
    bool receive(std::string& into) override {
        ++reads;
        // The map is sorted by time, so its first entry is the earliest piece; one that lies ahead
        // of the clock stays for a later read.
        while (!pieces_.empty() && pieces_.begin()->first <= clock_.now_ns()) {
            into += pieces_.begin()->second;
            pieces_.erase(pieces_.begin());
            break;  // one piece a read: a split answer arrives split
        }
        return true;
    }
    bool output_closed() const override { return false; }
    bool wait_writable(int) override { return true; }
    // Moves virtual time instead of sleeping. With a 500 ms timeout at time 0, a piece at 10 ms
    // stops the clock there and gives true; one at 600 ms leaves it at 500 ms and gives false,
    // with the piece still queued.
    bool wait_readable(int timeout_ms) override {
        // The product is 64-bit because ms is int64_t; in plain int, anything above 2,147 ms would
        // overflow.
        const int64_t until = clock_.now_ns() + timeout_ms * ms;
        if (!pieces_.empty() && pieces_.begin()->first <= until) {
            clock_.wait_until_ns(pieces_.begin()->first);
            return true;
        }
        clock_.wait_until_ns(until);
        return false;
    }

    std::string sent;
    int reads = 0;

private:
    VirtualClock& clock_;
    // Pieces still to come, keyed by due time in nanoseconds. Two pieces cannot share an instant,
    // since a key holds one value.
    std::map<int64_t, std::string> pieces_;
};

TEST(CallerTerminal, TheAnswersAsTerminalsGiveThem) {
    struct Case {
        const char* name;
        std::map<int64_t, std::string> pieces;
        bool telnet;
        // What the door must hold after the wait, which is 25 by 80 when no size came.
        int rows, columns;
        bool size_answered, kind_answered, cterm, fits;
        // Either the time of the piece that completes the answers or the 500 ms limit. The
        // attributes answer ends the wait even without a size: "attributes alone" is ready at 10
        // ms.
        int64_t ready_ns;  // when the door stops waiting
        bool quit;         // a quit key came with the answers
    };
    // Rows are filled by position, so they must follow the field order of Case. The telnet piece
    // that begins with a zero byte gives its length, 16, because a plain literal would end at that
    // zero.
    const Case cases[] = {
        {"no answer", {}, false, 25, 80, false, false, false, true, 500 * ms, false},
        {"25 rows",
         {{10 * ms, "\x1b[25;80R\x1b[?1;2c"}},
         false,
         25,
         80,
         true,
         true,
         false,
         true,
         10 * ms,
         false},
        {"24 rows",
         {{10 * ms, "\x1b[24;80R\x1b[?62;22c"}},
         false,
         24,
         80,
         true,
         true,
         false,
         true,
         10 * ms,
         false},
        {"23 rows",
         {{10 * ms, "\x1b[23;80R\x1b[?1;2c"}},
         false,
         23,
         80,
         true,
         true,
         false,
         false,
         10 * ms,
         false},
        {"79 columns",
         {{10 * ms, "\x1b[25;79R\x1b[?1;2c"}},
         false,
         25,
         79,
         true,
         true,
         false,
         false,
         10 * ms,
         false},
        {"a large window",
         {{10 * ms, "\x1b[50;132R\x1b[?1;2c"}},
         false,
         50,
         132,
         true,
         true,
         false,
         true,
         10 * ms,
         false},
        {"SyncTERM",
         {{10 * ms, "\x1b[24;80R\x1b[=67;84;101;114;109;49;46;51c"}},
         false,
         24,
         80,
         true,
         true,
         true,
         true,
         10 * ms,
         false},
        {"split over reads",
         {{5 * ms, "\x1b"},
          {6 * ms, "[2"},
          {7 * ms, "4;80"},
          {8 * ms, "R\x1b"},
          {9 * ms, "[=67;84;101;"},
          {10 * ms, "114;109;1c"}},
         false,
         24,
         80,
         true,
         true,
         true,
         true,
         10 * ms,
         false},
        {"mixed with keys",
         {{5 * ms, "x\x1b[25;8"}, {7 * ms, "0Rq\r\n"}, {9 * ms, "\x1b[?1;2c"}},
         false,
         25,
         80,
         true,
         true,
         false,
         true,
         9 * ms,
         true},
        {"after 500 ms",
         {{600 * ms, "\x1b[24;80R\x1b[?1;2c"}},
         false,
         25,
         80,
         false,
         false,
         false,
         true,
         500 * ms,
         false},
        {"attributes alone",
         {{10 * ms, "\x1b[?1;2c"}},
         false,
         25,
         80,
         false,
         true,
         false,
         true,
         10 * ms,
         false},
        {"behind telnet commands, split",
         {{5 * ms, "\xff\xfb"},
          {6 * ms, "\x01\xff\xfa\x18"},
          {7 * ms, std::string("\x00xterm\xff\xf0\x1b[24;80R", 16)},
          {8 * ms, "\xff"},
          {9 * ms, "\xff\x1b[?1;2c"}},
         true,
         24,
         80,
         true,
         true,
         false,
         true,
         9 * ms,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The times in the table are absolute, so each case needs a clock of its own that has not
        // yet moved.
        VirtualClock clock;
        ScriptedLink link(clock, c.pieces);
        KeyboardLatch latch;
        DoorHost host(link, latch, c.telnet);
        const CallerTerminal terminal = host.ask_terminal(clock);
        EXPECT_EQ(link.sent, door_questions);
        EXPECT_EQ(terminal.rows, c.rows);
        EXPECT_EQ(terminal.columns, c.columns);
        EXPECT_EQ(terminal.size_answered, c.size_answered);
        EXPECT_EQ(terminal.kind_answered, c.kind_answered);
        EXPECT_EQ(terminal.cterm, c.cterm);
        EXPECT_EQ(terminal.fits_the_show(), c.fits);
        EXPECT_EQ(clock.now_ns(), c.ready_ns);
        // The layout: all 25 rows, or the 24 without the top one.
        const Viewport& v = host.presenter().viewport();
        EXPECT_EQ(v.origin_row, 0);
        EXPECT_EQ(v.origin_column, 0);
        // The rows that do not fit are dropped from the top: 24 rows start at row 1, 23 rows at
        // row 2, and 25 or 50 rows at row 0.
        EXPECT_EQ(v.first_row, c.rows == 24 ? 1 : c.rows < 24 ? 25 - c.rows : 0);
        EXPECT_EQ(host.presenter().dialect().control_glyphs_drawable, c.cterm);
        // What comes after the wait (a late answer included) ends nothing,
        // unless a quit key came with the answers.
        clock.wait_until_ns(700 * ms);
        // By 700 ms the piece due at 600 ms can be read. It begins with an ESC byte, which must
        // not pass for the Esc key.
        host.poll(latch);
        host.poll(latch);
        // A typed q is expected in the latch as the make code of Esc. Comparing with c.quit checks
        // both directions, so a case without a quit key fails if that code appears.
        EXPECT_EQ(latch.read() == KeyboardLatch::esc_make, c.quit);
        // The late answer says 24 rows, yet the size stays at the 25 settled when the wait ended.
        EXPECT_EQ(host.terminal().rows, c.rows);
    }
}

// Telnet commands never reach the keys, however they are split: here their
// option and subnegotiation bytes are q's, which would end the show.
TEST(CallerTerminal, TelnetCommandsAreNeverKeys) {
    struct Case {
        const char* name;
        // Each string is one read, so a command can break off anywhere between two of them.
        std::vector<std::string> reads;
        bool quit;
    };
    // Inside a subnegotiation a doubled FF is data and does not end it, so the q behind it stays
    // hidden. FF FD 01 does end it, even without FF F0, and the next q counts as a key.
    const Case cases[] = {
        {"IAC DO q", {"\xff\xfdq"}, false},
        {"IAC WILL, split before its option", {"\xff\xfb", "q"}, false},
        {"IAC alone, then DONT q", {"\xff", "\xfe", "q"}, false},
        {"a subnegotiation of q's", {"\xff\xfa\x18qqQ\xff\xf0"}, false},
        {"a subnegotiation split at its IAC SE", {"\xff\xfa\x18q", "Q\xff", "\xf0"}, false},
        {"an IAC IAC inside a subnegotiation", {"\xff\xfa\x18\xff\xffq\xff\xf0"}, false},
        {"IAC IAC is data, the q after it a key", {"\xff\xffq"}, true},
        {"q after a whole command", {"\xff\xfd\x01q\r\n"}, true},
        {"a subnegotiation cut short by a command", {"\xff\xfa\x18q\xff\xfd\x01", "q"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both live across all reads of a case, because a command begun in one read is finished in
        // the next.
        TelnetFilter telnet;
        CallerInput input;
        for (const std::string& read : c.reads) {
            // Holds only what this read leaves once commands are removed, which may be nothing, as
            // after a lone FF.
            std::string data;
            telnet.filter(read, data);
            input.feed(data);
        }
        // Comes after the last read, so the verdict is taken on the whole input and not between
        // two halves of it.
        input.idle();
        EXPECT_EQ(input.quit(), c.quit);
    }
}

TEST(DropFile, Door32SysFieldsAndFaults) {
    // Eleven lines, each ended by CR LF. The faulty files below are made from this text by
    // changing one line, so it must itself parse.
    const std::string good =
        "2\r\n7\r\n38400\r\nMystic 1.12\r\n12\r\nJane Doe\r\njane\r\n20\r\n45\r\n1\r\n3\r\n";
    const Result<DropFile> drop = parse_door32_sys(good);
    // Stops the test on a failed parse, before the lines below dereference the result.
    ASSERT_TRUE(drop) << drop.error().message;
    EXPECT_EQ(drop->comm, DropFile::Comm::telnet);
    EXPECT_EQ(drop->handle, 7);
    EXPECT_EQ(drop->baud, 38400);
    EXPECT_EQ(drop->bbs, "Mystic 1.12");
    EXPECT_EQ(drop->real_name, "Jane Doe");
    EXPECT_EQ(drop->alias, "jane");
    EXPECT_EQ(drop->minutes_left, 45);
    EXPECT_EQ(drop->emulation, 1);
    EXPECT_EQ(drop->node, 3);

    struct Case {
        const char* name;
        std::string text;
        size_t line;  // the line at fault, 0 for none
    };
    // Copies the good text with one line, counted from 1, replaced: with_line(2, "-1") gives "2",
    // "-1", "38400" and so on.
    auto with_line = [&good](int line, const std::string& value) {
        std::string text;
        int n = 1;
        size_t at = 0;
        while (at < good.size()) {
            // Relies on every line of the good text ending in LF. Without the last one, find would
            // give npos, end + 1 would wrap to 0 and the loop would start over for ever.
            const size_t end = good.find('\n', at);
            // A copied line keeps its own CR LF, as the length includes the LF; a replacement gets
            // one added.
            text += n == line ? value + "\r\n" : good.substr(at, end + 1 - at);
            at = end + 1;
            ++n;
        }
        return text;
    };
    const Case cases[] = {
        {"as written", good, 0},
        {"LF line ends, no last one", "0\n0\n0\nBBS\n1\nA\nB\n10\n60\n1\n1", 0},
        {"comm type 3", with_line(1, "3"), 1},
        {"comm type a word", with_line(1, "telnet"), 1},
        {"a handle that is no number", with_line(2, "socket"), 2},
        {"a negative handle", with_line(2, "-1"), 2},
        {"an emulation past 4", with_line(10, "9"), 10},
        {"a node that is no number", with_line(11, "one"), 11},
        {"only five lines", "2\r\n7\r\n38400\r\nBBS\r\n1\r\n", 6},
        {"empty", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<DropFile> parsed = parse_door32_sys(c.text);
        if (c.line == 0) {
            // The message is evaluated only when the expectation fails, so error() is not called
            // on a good result.
            EXPECT_TRUE(parsed) << parsed.error().message;
        } else {
            // Must stop here if the parse succeeded, because the next line reads the error.
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error().line, c.line) << parsed.error().message;
        }
    }
}

}  // namespace
}  // namespace bbsad::test
