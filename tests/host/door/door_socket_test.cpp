// bbsad --door as a telnet board launches it through DOOR32.SYS (comm type
// 2): the caller's connection is a socket the door inherits. The test holds
// the caller's end of a socket pair; its client sends telnet negotiation,
// split answers and IAC IAC along with the keys, in line mode.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/door/door_host.h"
#include "support/child_process.h"
#include "support/one_line_exit.h"
#include "support/scratch_dir.h"
#include "support/terminal_model.h"

namespace bbsad::test {
namespace {

using Clock = std::chrono::steady_clock;

const std::string bbsad_path = std::string(BBSAD_BUILD_DIR) + "/bbsad";

// The number the door's socket has in the door (as a board passes it).
constexpr int door_socket_fd = 7;

std::string door32_sys(int comm, const std::string& handle, int emulation = 1) {
    return std::to_string(comm) + "\r\n" + handle +
           "\r\n33600\r\nTest BBS 1.0\r\n1\r\nJane Doe\r\njane\r\n10\r\n30\r\n" +
           std::to_string(emulation) + "\r\n2\r\n";
}

// The door in a child process with a socket for its caller: the test keeps
// the caller's end (`caller`) and, as the board does, its own copy of the
// door's end (`board_copy`). Standard output is a pipe, which must stay empty.
class SocketDoor {
public:
    // `drop_file_text`: the DOOR32.SYS; `door_end_kind`: what fd 7 is in the
    // child ("socket", "pipe" or "closed").
    SocketDoor(const std::string& drop_file_text, const std::string& door_end_kind = "socket") {
        const std::string drop = scratch_.file("DOOR32.SYS");
        std::ofstream(drop) << drop_file_text;
        int pair[2], out[2], err[2], fake[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0 || ::pipe(out) != 0 ||
            ::pipe(err) != 0 || ::pipe(fake) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            if (door_end_kind == "socket") ::dup2(pair[1], door_socket_fd);
            if (door_end_kind == "pipe") ::dup2(fake[1], door_socket_fd);
            for (int fd :
                 {null, pair[0], pair[1], out[0], out[1], err[0], err[1], fake[0], fake[1]}) {
                if (fd != door_socket_fd) ::close(fd);
            }
            if (door_end_kind == "closed") ::close(door_socket_fd);
            ::setenv("BBSAD_AUDIO_STATS", "1", 1);
            ::execl(bbsad_path.c_str(), "bbsad", "--door", "--dropfile", drop.c_str(), nullptr);
            ::_exit(127);
        }
        caller_ = pair[0];
        board_copy_ = pair[1];
        screen_ = out[0];
        errors_ = err[0];
        fake_reader_ = fake[0];
        for (int fd : {out[1], err[1], fake[1]}) ::close(fd);
        for (int fd : {caller_, screen_, errors_, fake_reader_}) ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    ~SocketDoor() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {caller_, board_copy_, screen_, errors_, fake_reader_}) {
            if (fd >= 0) ::close(fd);
        }
    }

    bool started() const { return pid_ > 0; }

    void send(std::string_view bytes) {
        ASSERT_EQ(::send(caller_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // Reads what the door sent the caller for `ms`.
    void read_for(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            pollfd p{caller_, POLLIN, 0};
            ::poll(&p, 1, 10);
            if (!e2e::drain(caller_, received)) break;
        }
    }
    // Waits until the door has sent `part`, for up to `ms`.
    bool wait_for(std::string_view part, int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (received.find(part) == std::string::npos && Clock::now() < end) read_for(10);
        return received.find(part) != std::string::npos;
    }
    void hang_up() {
        ::close(caller_);
        caller_ = -1;
    }
    // The exit code within `ms`, or -1.
    int wait_exit(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if (caller_ >= 0) e2e::drain(caller_, received);
            e2e::drain(screen_, standard_output);
            e2e::drain(errors_, errors);
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                if (caller_ >= 0) e2e::drain(caller_, received);
                e2e::drain(screen_, standard_output);
                e2e::drain(errors_, errors);
                return e2e::exit_code_of(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }
    // After the door: the board's socket still carries bytes both ways (the
    // door neither closed nor shut it down).
    bool socket_still_works() {
        const char ping[] = "after the door";
        if (::send(board_copy_, ping, sizeof ping, MSG_NOSIGNAL) != ssize_t(sizeof ping)) {
            return false;
        }
        std::string got;
        const auto end = Clock::now() + std::chrono::milliseconds(1000);
        while (got.size() < sizeof ping && Clock::now() < end) {
            pollfd p{caller_, POLLIN, 0};
            ::poll(&p, 1, 10);
            e2e::drain(caller_, got);
        }
        return got == std::string(ping, sizeof ping);
    }
    std::string fake_output() {
        std::string got;
        e2e::drain(fake_reader_, got);
        return got;
    }

    std::string received;
    std::string standard_output;
    std::string errors;

private:
    ScratchDir scratch_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int caller_ = -1;
    int board_copy_ = -1;
    int screen_ = -1;
    int errors_ = -1;
    int fake_reader_ = -1;
};

// A telnet client's first words and its terminal's answers, split across
// writes and strewn with telnet commands (an IAC IAC among them).
void answer_as_a_telnet_client(SocketDoor& door) {
    using namespace std::string_literals;
    for (const std::string& piece : {"\xff\xfd\x01\xff\xfb\x03\xff\xfa\x1f\x00\x50\x00\x18\xff"s,
                                     "\xf0\x1b[25;8"s, "0R\xff"s, "\xff\x1b[?1;"s, "2c"s}) {
        door.send(piece);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(DoorSocket, LineModeKeysThroughTelnetEndTheShowAndOthersDoNot) {
    struct Case {
        const char* name;
        std::string keys;
        bool ends;
    };
    const Case cases[] = {
        {"q CR LF", "q\r\n", true},  {"Esc CR LF", "\x1b\r\n", true},
        {"Q LF", "Q\n", true},       {"q after an IAC IAC", "\xff\xffq\r\n", true},
        {"x CR LF", "x\r\n", false}, {"telnet's q: IAC DO q", "\xff\xfdq\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocketDoor door(door32_sys(2, std::to_string(door_socket_fd)));
        ASSERT_TRUE(door.started());
        ASSERT_TRUE(door.wait_for(door_questions, 3000));
        answer_as_a_telnet_client(door);
        ASSERT_TRUE(door.wait_for(door_take_modes, 2000));
        door.read_for(500);
        door.send(c.keys);
        if (c.ends) {
            EXPECT_EQ(door.wait_exit(3000), 0) << door.errors;
            EXPECT_TRUE(door.received.ends_with(door_give_modes));
            // Answered 80x25 in time, through the telnet commands.
            EXPECT_THAT(door.errors, ::testing::HasSubstr("terminal 80x25, answered"));
        } else {
            EXPECT_EQ(door.wait_exit(1500), -1) << "the show ended";
            door.hang_up();
            EXPECT_EQ(door.wait_exit(1000), 0);
        }
        EXPECT_EQ(door.received.find('\xff'), std::string::npos);  // no FFh ever sent
        TerminalModel terminal(25, 80, ModelCharset::cp437_controls);
        terminal.feed(door.received);
        EXPECT_THAT(terminal.errors(), ::testing::IsEmpty());
        EXPECT_EQ(door.standard_output, "");
        if (c.ends) {
            EXPECT_TRUE(door.socket_still_works());
        }
    }
}

// The caller hangs up: the door ends at once with exit code 0, not killed by
// SIGPIPE, and says nothing but the requested figures.
TEST(DoorSocket, ACallerWhoHangsUpEndsTheDoorAtOnce) {
    SocketDoor door(door32_sys(2, std::to_string(door_socket_fd)));
    ASSERT_TRUE(door.started());
    ASSERT_TRUE(door.wait_for(door_questions, 3000));
    answer_as_a_telnet_client(door);
    door.read_for(800);
    door.hang_up();
    const auto hung_up = Clock::now();
    EXPECT_EQ(door.wait_exit(2000), 0);
    EXPECT_LT(Clock::now() - hung_up, std::chrono::milliseconds(1000));
    EXPECT_THAT(door.errors, ::testing::StartsWith("bbsad: show: "));
    EXPECT_EQ(door.standard_output, "");
}

// A faulty drop file or a handle that is not an open socket: one line naming
// the file and its line, exit code 2, nothing to the caller.
TEST(DoorSocket, AFaultyDropFileOrHandleIsRefusedWithNothingSent) {
    struct Case {
        const char* name;
        std::string text;
        std::string door_end;
        const char* says;
    };
    const Case cases[] = {
        {"comm type 1 (serial)", door32_sys(1, "1"), "socket", ", line 1: comm type 1"},
        {"a closed handle", door32_sys(2, std::to_string(door_socket_fd)), "closed", ", line 2:"},
        {"a pipe for a socket", door32_sys(2, std::to_string(door_socket_fd)), "pipe", ", line 2:"},
        {"a malformed handle", door32_sys(2, "seven"), "socket", ", line 2:"},
        {"a short file", "2\r\n7\r\n", "socket", ", line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocketDoor door(c.text, c.door_end);
        ASSERT_TRUE(door.started());
        const int status = door.wait_exit(3000);
        EXPECT_TRUE(exits_with_one_line(status, door.errors, 2, "bbsad: ", "DOOR32.SYS"));
        EXPECT_THAT(door.errors, ::testing::HasSubstr(c.says));
        EXPECT_EQ(door.received, "");
        EXPECT_EQ(door.standard_output, "");
        EXPECT_EQ(door.fake_output(), "");
    }
}

// Comm type 0 is standard input and output (here /dev/null in, a pipe out:
// the input's end is the caller's hang-up); the socket is not touched. A
// caller without ANSI (emulation 0) gets one line instead of the show.
TEST(DoorSocket, CommType0PlaysOnStandardInputAndOutput) {
    struct Case {
        const char* name;
        int emulation;
    };
    for (const Case& c : {Case{"ANSI", 1}, Case{"ASCII", 0}}) {
        SCOPED_TRACE(c.name);
        SocketDoor door(door32_sys(0, "0", c.emulation));
        ASSERT_TRUE(door.started());
        EXPECT_EQ(door.wait_exit(3000), 0);
        EXPECT_EQ(door.received, "");
        if (c.emulation == 0) {
            EXPECT_THAT(door.standard_output, ::testing::HasSubstr("needs an ANSI terminal"));
            EXPECT_EQ(door.standard_output.find('\x1b'), std::string::npos);
        } else {
            EXPECT_THAT(door.standard_output, ::testing::StartsWith(std::string(door_questions)));
        }
    }
}

TEST(DoorSocket, AMissingDropFileIsNamed) {
    const std::string missing = "/nonexistent/DOOR32.SYS";
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(err[1], 2);
        ::execl(bbsad_path.c_str(), "bbsad", "--door", "--dropfile", missing.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(err[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::string errors;
    char buffer[512];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) errors.append(buffer, n);
    ::close(err[0]);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_THAT(errors, ::testing::HasSubstr(missing));
}

}  // namespace
}  // namespace bbsad::test
