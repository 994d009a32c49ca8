// The asciicast recorder on a display driven by a virtual clock: the file has
// the exact header, events in time order whose bytes, played into the test
// terminal, leave the last screen and cursor; asciinema itself reads it back.
#include "host/recorders/asciicast.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "host/offline.h"
#include "host/recorders/screenshot.h"
#include "platform/machine.h"
#include "support/read_file.h"
#include "support/scratch_dir.h"
#include "support/screen_check.h"
#include "support/terminal_model.h"

namespace bbsad::test {
namespace {

// Records screens through AsciicastRecorder as a display observer, reads the closed file back and
// feeds its event bytes to a TerminalModel, whose screen and cursor must match the display's.
// record() and next_frame() make a short random recording, OfflineRun a whole show; parse_event()
// undoes the JSON so that the bytes can be replayed. Waiting on SteppingClock moves its own time
// forward at once, and a moment already past leaves it unchanged. The recording has to be ended,
// by finish() or by the end of the run, and the file closed before read_lines() opens it.
class SteppingClock : public Clock {
public:
    int64_t now_ns() override { return now_; }
    void wait_until_ns(int64_t t) override { now_ = std::max(now_, t); }

private:
    int64_t now_ = 0;
};

// One frame: the retrace begins (the observer is told) and ends.
void next_frame(TextDisplay& display) {
    // The loops have no body, so polling retrace_active() is itself what moves the display's time
    // on. Waiting for the start and then for the end leaves the display outside the retrace, so
    // the next call meets a new one.
    while (!display.retrace_active()) {
    }
    while (display.retrace_active()) {
    }
}

struct Event {
    double seconds = 0;
    std::string data;
};

// Reads one event line as this recorder writes it: [t, "o", "..."].
bool parse_event(const std::string& line, Event& event) {
    // Accepts only the recorder's exact spacing and the "o" code. On false, the event may already
    // hold a time or part of the data, so callers must not use it.
    if (!line.starts_with("[")) return false;
    const size_t comma = line.find(',');
    if (comma == std::string::npos) return false;
    // The comma's index counts the bracket too, so comma - 1 is the number's length: in [1.250000,
    // the comma is at 9 and eight characters are read from 1.
    event.seconds = std::strtod(line.substr(1, comma - 1).c_str(), nullptr);
    const std::string_view lead = ", \"o\", \"";
    if (line.compare(comma, lead.size(), lead) != 0) return false;
    event.data.clear();
    size_t i = comma + lead.size();
    for (; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] != '\\') {
            event.data += line[i];
            continue;
        }
        const char e = line[++i];
        switch (e) {
            case 'n':
                event.data += '\n';
                break;
            case 'r':
                event.data += '\r';
                break;
            case 't':
                event.data += '\t';
                break;
            case 'b':
                event.data += '\b';
                break;
            case 'f':
                event.data += '\f';
                break;
            case 'u':
                event.data += char(std::stoi(line.substr(i + 1, 4), nullptr, 16));
                i += 4;
                break;
            default:
                // An escaped quote or backslash stands for itself; taken here, it does not reach
                // the loop's test for the closing quote.
                event.data += e;
        }
    }
    // Here i rests on the closing quote, and only the bracket may follow. Without a closing quote
    // i equals the line's length, the rest is empty and the result is false.
    return line.substr(i) == "\"]";
}

// A file in a folder of this run's own, removed at its exit.
std::filesystem::path temp_path(const char* name) {
    // The static makes one folder on the first call and later calls share it, so tests in one
    // process need different file names.
    static const ScratchDir scratch("cast");
    return scratch.path() / name;
}

std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    // The newline that ends the last line adds no empty entry, so size() - 1 counts the lines
    // after the header. A file that cannot be opened gives an empty list.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Records `frames` frames of changing screens; returns how many changed.
int record(const std::filesystem::path& path, int frames, TextDisplay& display) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    AsciicastRecorder recorder(file);
    display.set_observer(&recorder);
    // The sequence of std::mt19937 is fixed by the standard, so this seed picks the same cells and
    // bytes on every run.
    std::mt19937 random(9);
    int changed = 0;
    for (int frame = 0; frame < frames; ++frame) {
        // Every third frame changes nothing.
        if (frame % 3 != 1) {
            for (int n = 0; n < 20; ++n) {
                // 2000 cells are 25 rows of 80, two bytes each: the character, then its attribute.
                // The mask below clears the attribute's blink bit.
                const int cell = int(random() % 2000);
                display.memory()[cell * 2] = uint8_t(random());
                display.memory()[cell * 2 + 1] = uint8_t(random() & 0x7F);
            }
            // Of 30 frames, numbers 1, 4, 7 and so on to 28 are left alone, so the count ends at
            // 20.
            ++changed;
        }
        next_frame(display);
    }
    // Set before finish(), so that the finishing event can carry it; the replay test looks for row
    // 23, column 0.
    display.set_cursor(23, 0, 0);
    EXPECT_TRUE(recorder.finish(display)) << recorder.error();
    // The recorder dies with this function while the display lives on in the caller, so the
    // display has to let go of it here.
    display.set_observer(nullptr);
    // fclose writes out what stdio still buffers, so a late write error shows in its result.
    EXPECT_EQ(std::fclose(file), 0);
    return changed;
}

TEST(Asciicast, RecordingReplaysToTheLastScreen) {
    SteppingClock clock;
    TextDisplay display(clock);
    const auto path = temp_path("replay.cast");
    const int changed = record(path, 30, display);
    const std::vector<std::string> lines = read_lines(path);

    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], R"({"version": 2, "width": 80, "height": 25})");
    TerminalModel terminal(25, 80);
    double last = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        Event event;
        ASSERT_TRUE(parse_event(lines[i], event)) << lines[i];
        EXPECT_GE(event.seconds, last) << "line " << i;
        EXPECT_FALSE(event.data.empty()) << "line " << i;
        last = event.seconds;
        terminal.feed(event.data);
    }
    // 30 frames give 20 changed ones, hence 21 events; an event for an unchanged frame would raise
    // the count.
    EXPECT_EQ(int(lines.size()) - 1, changed + 1) << "one event per changed frame, one to finish";
    EXPECT_GT(last, 0.3);  // 30 frames at 70 a second
    EXPECT_THAT(terminal.errors(), ::testing::IsEmpty());
    EXPECT_TRUE(shows_screen(terminal, display.memory(), Viewport{}, 0));
    EXPECT_EQ(terminal.cursor_row(), 23);
    EXPECT_EQ(terminal.cursor_column(), 0);
    EXPECT_TRUE(terminal.cursor_visible());
}

TEST(Asciicast, WholeShowReplaysToTheClosingScreen) {
    const auto path = temp_path("show.cast");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Declared before the run that observes through it, so the run is destroyed first.
    AsciicastRecorder recorder(file);
    std::array<uint8_t, screen_size> last{};
    int cursor_row = -1;
    OfflineRun run;
    run.add_observer(&recorder);
    const OfflineResult result = run.run();  // its end writes the last event
    const TextDisplay& display = run.machine().display;
    EXPECT_TRUE(recorder.ok()) << recorder.error();
    std::memcpy(last.data(), display.memory(), screen_size);
    cursor_row = display.cursor_row();
    ASSERT_EQ(std::fclose(file), 0);
    const std::vector<std::string> lines = read_lines(path);

    EXPECT_TRUE(result.finished);
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines[0], asciicast_header);
    TerminalModel terminal(25, 80);
    double seconds = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        Event event;
        ASSERT_TRUE(parse_event(lines[i], event)) << "line " << i;
        ASSERT_GE(event.seconds, seconds) << "line " << i;
        seconds = event.seconds;
        terminal.feed(event.data);
    }
    // The last event carries the time the run ended; the tolerance covers the digits below a
    // microsecond that its stamp drops.
    EXPECT_NEAR(seconds, double(result.virtual_ns) / 1e9, 1e-6);
    EXPECT_THAT(terminal.errors(), ::testing::IsEmpty());
    EXPECT_TRUE(shows_screen(terminal, last.data(), Viewport{}, 0));
    EXPECT_EQ(terminal.cursor_row(), cursor_row);
    EXPECT_EQ(terminal.cursor_column(), 0);
}

// The moment rule: at every change of the show, --screenshot --at a
// microsecond before the cast's event time shows the cast's screen before the
// event, and a microsecond after it the screen after it; after the last event,
// the closing screen with its cursor.
TEST(Asciicast, ScreenshotsAroundEveryEventShowTheCastsScreens) {
    const auto path = temp_path("moments.cast");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    {
        AsciicastRecorder recorder(file);
        OfflineRun run;
        run.add_observer(&recorder);
        ASSERT_TRUE(run.run().finished);
        EXPECT_TRUE(recorder.ok()) << recorder.error();
    }
    ASSERT_EQ(std::fclose(file), 0);
    const std::vector<std::string> lines = read_lines(path);
    // With only a few events, the loop below could pass having compared next to nothing.
    ASSERT_GT(lines.size(), 20u);

    TerminalModel terminal(25, 80);
    for (size_t i = 1; i < lines.size(); ++i) {
        Event event;
        ASSERT_TRUE(parse_event(lines[i], event)) << "line " << i;
        // The parsed double can lie just under its decimal value, so the product is rounded, not
        // cut: 1.250000 gives 1'250'000 µs, then 1'250'000'000 ns.
        const int64_t stamped_ns = std::llround(event.seconds * 1e6) * 1'000;  // whole µs
        SCOPED_TRACE("event " + std::to_string(i) + " at " + asciicast_seconds(stamped_ns));
        // An event stamped 0 has no earlier moment to ask for.
        if (stamped_ns >= 1'000) {
            // The terminal has not been fed this event yet, so it still shows what the earlier
            // ones left.
            const ShownFrame before = screenshot_frame(double(stamped_ns - 1'000) / 1e9);
            EXPECT_TRUE(shows_screen(terminal, before.text.data(), Viewport{}, 0)) << "just before";
            EXPECT_FALSE(before.cursor.visible);
        }
        terminal.feed(event.data);
        // asciicast_seconds cuts to whole microseconds, so 1'999 ns is stamped as 1'000; asking at
        // 2'000 still falls after it.
        const ShownFrame after = screenshot_frame(double(stamped_ns + 1'000) / 1e9);
        EXPECT_TRUE(shows_screen(terminal, after.text.data(), Viewport{}, 0)) << "just after";
        EXPECT_EQ(after.cursor.visible, terminal.cursor_visible());
        if (after.cursor.visible) {
            EXPECT_EQ(after.cursor.row, terminal.cursor_row());
            EXPECT_EQ(after.cursor.column, terminal.cursor_column());
        }
    }
    EXPECT_TRUE(terminal.cursor_visible()) << "the cast ends on the closing screen";
}

TEST(Asciicast, AsciinemaReadsTheRecording) {
    // asciinema cat reads from /dev/tty, so it runs under script(1) on a pseudo-terminal.
    if (std::system("command -v asciinema >/dev/null 2>&1 && command -v script >/dev/null 2>&1") !=
        0) {
        GTEST_SKIP() << "asciinema or script is not installed";
    }
    SteppingClock clock;
    TextDisplay display(clock);
    const auto path = temp_path("cat.cast");
    const auto played = temp_path("cat.out");
    const auto home = temp_path("home");
    // An empty folder serves as HOME, so asciinema finds no user settings there.
    std::filesystem::create_directories(home);
    record(path, 10, display);
    // The redirection to the played file sits inside the quoted command, so the output bypasses
    // the pseudo-terminal, which would turn each \n into \r\n. The -e option makes script return
    // asciinema's exit status.
    const std::string command = "script -qec \"HOME='" + home.string() + "' asciinema cat '" +
                                path.string() + "' > '" + played.string() +
                                "'\" /dev/null < /dev/null > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    std::string expected;
    const std::vector<std::string> lines = read_lines(path);
    for (size_t i = 1; i < lines.size(); ++i) {
        Event event;
        if (parse_event(lines[i], event)) expected += event.data;
    }
    const std::string out = read_file(played);
    EXPECT_EQ(status, 0);
    // Two empty strings would also compare equal below.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(out, expected);
}

TEST(Asciicast, AFailedWriteIsReported) {
    // Linux's /dev/full opens normally but fails writes with ENOSPC. Since stdio buffers, the
    // error may surface only when finish() is called.
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full";
    SteppingClock clock;
    TextDisplay display(clock);
    AsciicastRecorder recorder(full);
    display.set_observer(&recorder);
    next_frame(display);
    EXPECT_FALSE(recorder.finish(display));
    EXPECT_EQ(recorder.error(), std::strerror(ENOSPC));
    display.set_observer(nullptr);
    std::fclose(full);
}

TEST(Asciicast, JsonEscapes) {
    struct Case {
        std::string_view text;
        std::string_view escaped;
    };
    // The row with the zero byte passes its length, 4, because a plain literal would end at that
    // byte. Its last character, 0x7F, is escaped like the control codes, while the UTF-8 blocks
    // and hearts pass through unchanged.
    const Case cases[] = {
        {"plain", "plain"},
        {"a\"b", "a\\\"b"},
        {"back\\slash", "back\\\\slash"},
        {"\n\r\t", "\\n\\r\\t"},
        {"\x1b[H", "\\u001b[H"},
        {std::string_view("\x00\x01\x1f\x7f", 4), "\\u0000\\u0001\\u001f\\u007f"},
        {"\u2588\u2665", "\u2588\u2665"},
    };
    for (const Case& c : cases) {
        std::string out;
        // The function appends, so each case starts with a fresh string.
        append_json_escaped(c.text, out);
        EXPECT_EQ(out, c.escaped);
    }
}

TEST(Asciicast, SecondsHaveSixDecimals) {
    EXPECT_EQ(asciicast_seconds(0), "0.000000");
    EXPECT_EQ(asciicast_seconds(999), "0.000000");
    EXPECT_EQ(asciicast_seconds(1'000), "0.000001");
    EXPECT_EQ(asciicast_seconds(1'250'000'000), "1.250000");
    // The digits past the sixth are dropped; rounding would give 68.123457.
    EXPECT_EQ(asciicast_seconds(68'123'456'789), "68.123456");
}

}  // namespace
}  // namespace bbsad::test
