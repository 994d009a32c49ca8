// bbsad --door as a board runs it: its standard input and output are pipes
// (no terminal anywhere), and the caller types, reads slowly or hangs up.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/door/door_host.h"
#include "support/child_process.h"
#include "support/one_line_exit.h"
#include "support/pty_fixture.h"
#include "support/terminal_model.h"

namespace bbsad::test {
namespace {

using Clock = std::chrono::steady_clock;

const std::string bbsad_path = std::string(BBSAD_BUILD_DIR) + "/bbsad";

// How the child's standard input and output are connected.
struct Connection {
    int pipe_size = 0;                   // the output pipe's capacity (0: the system's default)
    int input_terminal = -1;             // a terminal for standard input instead of a pipe
    int output_terminal = -1;            // a terminal for standard output instead of a pipe
    std::vector<std::string> arguments;  // after --door
};

// The door running in a child process; the test holds the caller's ends.
class DoorProcess {
public:
    explicit DoorProcess(const Connection& connection = {}) {
        int in[2], out[2], err[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return;
        if (connection.pipe_size > 0) ::fcntl(out[1], F_SETPIPE_SZ, connection.pipe_size);
        std::vector<char*> argv{const_cast<char*>("bbsad"), const_cast<char*>("--door")};
        for (const std::string& a : connection.arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(connection.input_terminal >= 0 ? connection.input_terminal : in[0], 0);
            ::dup2(connection.output_terminal >= 0 ? connection.output_terminal : out[1], 1);
            ::dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
            ::setenv("BBSAD_STATS", "1", 1);
            ::execv(bbsad_path.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        keys_ = in[1];
        screen_ = out[0];
        errors_ = err[0];
        ::fcntl(screen_, F_SETFL, O_NONBLOCK);
        ::fcntl(errors_, F_SETFL, O_NONBLOCK);
    }
    ~DoorProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {keys_, screen_, errors_}) {
            if (fd >= 0) ::close(fd);
        }
    }

    bool started() const { return pid_ > 0; }

    void type(std::string_view keys) {
        ASSERT_EQ(::write(keys_, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    void close_input() { close(keys_); }
    void signal(int number) { ::kill(pid_, number); }
    void close_output() { close(screen_); }

    // Reads the output for `ms` (or until it closes).
    void read_for(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (screen_ >= 0 && Clock::now() < end) {
            pollfd p{screen_, POLLIN, 0};
            ::poll(&p, 1, 20);
            if (!e2e::drain(screen_, output)) break;
        }
    }

    // Waits up to `ms` for the exit; its code, or -1 if it has not exited.
    int wait_exit(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if (screen_ >= 0) e2e::drain(screen_, output);
            e2e::drain(errors_, errors);
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                if (screen_ >= 0) e2e::drain(screen_, output);
                e2e::drain(errors_, errors);
                return e2e::exit_code_of(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

    std::string output;
    std::string errors;

private:
    static void close(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    int keys_ = -1;
    int screen_ = -1;
    int errors_ = -1;
};

// "bbsad: show: N frames in T s; ...": the frames counted and the seconds.
std::pair<double, double> show_pace(const std::string& errors) {
    unsigned long long frames = 0;
    double seconds = 0;
    const size_t at = errors.find("bbsad: show: ");
    if (at == std::string::npos ||
        std::sscanf(errors.c_str() + at, "bbsad: show: %llu frames in %lf s", &frames, &seconds) !=
            2) {
        return {0, 0};
    }
    return {double(frames), seconds};
}

TEST(DoorProcess, QEndsTheShowWithTheClosingScreenAndExitCode0) {
    DoorProcess door;
    ASSERT_TRUE(door.started());
    door.read_for(1500);
    door.type("q");
    EXPECT_EQ(door.wait_exit(3000), 0);
    // A pipe answers no question: the door takes the terminal for 80x25 ANSI.
    EXPECT_TRUE(
        door.output.starts_with(std::string(door_questions) + std::string(door_take_modes)));
    EXPECT_TRUE(door.output.ends_with(door_give_modes));
    TerminalModel terminal(25, 80, ModelCharset::cp437_controls);
    terminal.feed(door.output);
    EXPECT_THAT(terminal.errors(), ::testing::IsEmpty());
    EXPECT_EQ(terminal.cursor_row(), 23);
    EXPECT_EQ(terminal.cursor_column(), 0);
    EXPECT_TRUE(terminal.cursor_visible());
    // No UTF-8 anywhere, and the heart is a look-alike, not the control byte 03h.
    EXPECT_EQ(door.output.find("\xe2\x99\xa5"), std::string::npos);
    EXPECT_EQ(door.output.find('\x03'), std::string::npos);
    EXPECT_EQ(terminal.at(21, 72).glyph, U'*');
}

TEST(DoorProcess, ACallerHangingUpEndsItQuietlyAndPromptly) {
    struct Case {
        const char* name;
        bool close_input;
        bool close_output;
    };
    const Case cases[] = {
        {"input closed", true, false},
        {"output a broken pipe", false, true},
        {"both", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorProcess door;
        ASSERT_TRUE(door.started());
        door.read_for(1000);
        if (c.close_input) door.close_input();
        if (c.close_output) door.close_output();
        const auto hung_up = Clock::now();
        const int status = door.wait_exit(2000);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - hung_up);
        EXPECT_LT(took.count(), 1000);
        // No closing screen after a hang-up, and not a word on stderr but the requested figures.
        EXPECT_EQ(door.output.find(door_give_modes), std::string::npos);
        EXPECT_TRUE(exits_with_one_line(status, door.errors, 0, "bbsad: show: "));
    }
}

// The board stops the door (a time limit, a shutdown): the caller's terminal
// gets its modes back after the frame under way, and the exit is the signal's.
TEST(DoorProcess, SigtermEndsItWithTheCallersTerminalGivenBack) {
    DoorProcess door;
    ASSERT_TRUE(door.started());
    door.read_for(1000);
    door.signal(SIGTERM);
    EXPECT_EQ(door.wait_exit(2000), 128 + SIGTERM);
    EXPECT_TRUE(door.output.ends_with(door_give_modes));
    TerminalModel terminal(25, 80, ModelCharset::cp437);
    terminal.feed(door.output);
    EXPECT_THAT(terminal.errors(), ::testing::IsEmpty());
    EXPECT_FALSE(terminal.mid_sequence());
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_TRUE(terminal.auto_wrap());
}

// The reader stops reading for two seconds while the door's output pipe holds
// only 4 KB, less than the first frame: the show must go on at its pace all
// the same, and the frames it drew meanwhile reach the caller merged.
TEST(DoorProcess, AStalledReaderDelaysNoFrameOfTheShow) {
    Connection connection;
    connection.pipe_size = 4096;
    DoorProcess door(connection);
    ASSERT_TRUE(door.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    door.read_for(2000);
    door.type("q");
    ASSERT_EQ(door.wait_exit(3000), 0);
    const auto [frames, seconds] = show_pace(door.errors);
    ASSERT_GT(seconds, 3.0) << door.errors;
    // 70.086 frames a second; had the door waited for the reader, about 2 s of
    // the 3.5 would be missing (some 30 frames a second). The margin is for a
    // loaded machine.
    EXPECT_NEAR(frames / seconds, 70.086, 7.0) << door.errors;
    EXPECT_THAT(door.errors, ::testing::Not(::testing::HasSubstr(" 0 frames merged")));
    TerminalModel terminal(25, 80, ModelCharset::cp437);
    terminal.feed(door.output);
    EXPECT_THAT(terminal.errors(), ::testing::IsEmpty());
    EXPECT_TRUE(door.output.ends_with(door_give_modes));
}

// A terminal on standard input (a board that runs doors on a pseudo-terminal)
// is made raw for the show and given back as it was; a pipe on standard input
// leaves the terminal the output goes to as it is.
TEST(DoorProcess, OnlyATerminalOnStandardInputIsMadeRawAndItIsGivenBack) {
    for (const bool input_is_terminal : {true, false}) {
        SCOPED_TRACE(input_is_terminal ? "terminal on standard input" : "pipe on standard input");
        testing_pty::Pty pty(25, 80);
        const termios before = pty.modes();
        Connection connection;
        connection.output_terminal = pty.slave();
        if (input_is_terminal) connection.input_terminal = pty.slave();
        DoorProcess door(connection);
        ASSERT_TRUE(door.started());
        ASSERT_EQ(pty.output(), door_questions);
        // The terminal's answers come on whatever the door reads.
        constexpr std::string_view answers = "\x1b[25;80R\x1b[?1;2c";
        if (input_is_terminal) {
            pty.type(answers);
        } else {
            door.type(answers);
        }
        ASSERT_THAT(pty.output(), ::testing::StartsWith(std::string(door_take_modes)));
        const termios during = pty.modes();
        if (input_is_terminal) {
            EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
            pty.type("q");
        } else {
            EXPECT_TRUE(testing_pty::same_modes(before, during));
            door.type("q");
        }
        EXPECT_EQ(door.wait_exit(3000), 0);
        EXPECT_THAT(pty.output(), ::testing::EndsWith(std::string(door_give_modes)));
        EXPECT_TRUE(testing_pty::same_modes(before, pty.modes()));
    }
}

// A terminal that answers it is smaller than 80x24 gets one line and no
// show; the door exits 0, as after a show.
TEST(DoorProcess, ATerminalTooSmallGetsOneLine) {
    for (const char* answers : {"\x1b[23;80R\x1b[?1;2c", "\x1b[25;79R\x1b[?1;2c"}) {
        SCOPED_TRACE(answers + 1);
        DoorProcess door;
        ASSERT_TRUE(door.started());
        for (int waited = 0; door.output.size() < door_questions.size() && waited < 3000;
             waited += 20) {
            door.read_for(20);
        }
        ASSERT_EQ(door.output, door_questions);
        door.type(answers);
        EXPECT_EQ(door.wait_exit(3000), 0);
        EXPECT_EQ(door.output, std::string(door_questions) + std::string(door_too_small));
    }
}

TEST(DoorProcess, AFaultyAdvertIsRefusedBeforeAnythingIsSent) {
    Connection connection;
    connection.arguments = {"--advert", "/nonexistent/advert"};
    DoorProcess door(connection);
    ASSERT_TRUE(door.started());
    EXPECT_EQ(door.wait_exit(3000), 2);
    EXPECT_EQ(door.output, "");
    EXPECT_THAT(door.errors, ::testing::HasSubstr("/nonexistent/advert"));
}

}  // namespace
}  // namespace bbsad::test
