// The POSIX kit's I/O: the one reader of waiting input on a raw terminal, a
// pipe and a socket (what is nothing, what is the end, and that it never
// blocks, even on a descriptor in blocking mode); writes that take only
// what fits; calls retried when a signal interrupts them; raw mode given back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "host/posix/io.h"
#include "host/posix/raw_mode.h"
#include "support/pty_fixture.h"

namespace bbsad {
namespace {

using testing_pty::Pty;
using testing_pty::same_modes;

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    void close_read() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void close_write() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

// Runs read_waiting in a child process, so that a read that blocks is a
// failure after two seconds rather than a test that hangs: the bytes it
// read (through a pipe of its own) and whether the input went on, or
// nothing where it had not returned.
struct ChildRead {
    bool returned = false;
    bool open = false;
    size_t bytes = 0;
};
ChildRead read_in_child(int fd, InputKind kind) {
    Pipe report;
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::string into;
        const bool open = read_waiting(fd, into, kind);
        const unsigned long answer[2] = {open ? 1UL : 0UL, into.size()};
        (void)!::write(report.write, answer, sizeof answer);
        ::_exit(0);
    }
    report.close_write();
    ChildRead result;
    pollfd done{report.read, POLLIN, 0};
    if (::poll(&done, 1, 2000) == 1) {
        unsigned long answer[2] = {};
        if (::read(report.read, answer, sizeof answer) == sizeof answer) {
            result = {true, answer[0] == 1, size_t(answer[1])};
        }
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return result;
}

// Whatever the input holds, a blocking pipe included: exactly one buffer
// (4096), several, and more than the sixteen buffers one call reads.
TEST(ReadWaiting, NeverBlocksAndTakesWhatIsThere) {
    struct Case {
        const char* name;
        size_t waiting;
        size_t read;
    };
    for (const Case& c :
         {Case{"nothing", 0, 0}, Case{"one byte", 1, 1}, Case{"exactly a buffer", 4096, 4096},
          Case{"exactly three buffers", 3 * 4096, 3 * 4096},
          Case{"more than one call reads", 17 * 4096, 16 * 4096}}) {
        SCOPED_TRACE(c.name);
        Pipe pipe;
        // Large enough for every case; the reading side stays blocking.
        ASSERT_GE(::fcntl(pipe.write, F_SETPIPE_SZ, 1 << 17), int(c.waiting));
        const std::string bytes(c.waiting, 'k');
        ASSERT_EQ(::write(pipe.write, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        const ChildRead read = read_in_child(pipe.read, InputKind::stream);
        ASSERT_TRUE(read.returned) << "the read waited for more input";
        EXPECT_TRUE(read.open);
        EXPECT_EQ(read.bytes, c.read);
    }
}

// The end of a pipe or a socket is the end, told at the call after the one
// that read what came before it; for a raw terminal a read of nothing is only
// nothing typed, until it hangs up.
TEST(ReadWaiting, TellsTheEndFromNothing) {
    {
        Pipe pipe;
        ASSERT_EQ(::write(pipe.write, "q", 1), 1);
        pipe.close_write();
        std::string into;
        EXPECT_TRUE(read_waiting(pipe.read, into, InputKind::stream)) << "what came first";
        EXPECT_EQ(into, "q");
        EXPECT_FALSE(read_waiting(pipe.read, into, InputKind::stream)) << "a closed pipe";
        EXPECT_EQ(into, "q");
    }
    {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        std::string into;
        EXPECT_TRUE(read_waiting(fds[0], into, InputKind::stream)) << "an open socket";
        ASSERT_EQ(::write(fds[1], "ab", 2), 2);
        EXPECT_TRUE(read_waiting(fds[0], into, InputKind::stream));
        EXPECT_EQ(into, "ab");
        ::close(fds[1]);
        EXPECT_FALSE(read_waiting(fds[0], into, InputKind::stream)) << "the other end closed";
        ::close(fds[0]);
    }
    {
        Pty pty(25, 80);
        RawMode raw(pty.slave());
        raw.enter();
        std::string into;
        EXPECT_TRUE(read_waiting(pty.slave(), into, InputKind::raw_terminal)) << "nothing typed";
        pty.type("x");
        EXPECT_TRUE(read_waiting(pty.slave(), into, InputKind::raw_terminal));
        EXPECT_EQ(into, "x");
        pty.hang_up();
        EXPECT_FALSE(read_waiting(pty.slave(), into, InputKind::raw_terminal)) << "hung up";
    }
    Pipe closed;
    const int number = closed.read;
    closed.close_read();
    std::string into;
    EXPECT_FALSE(read_waiting(number, into, InputKind::stream)) << "a descriptor not open";
}

TEST(WriteWithoutWaiting, TakesWhatFitsAndTellsAGoneReader) {
    Pipe pipe;
    ASSERT_EQ(::fcntl(pipe.write, F_SETFL, O_NONBLOCK), 0);
    const int capacity = ::fcntl(pipe.write, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    const std::string bytes(size_t(capacity) + 100, 'x');
    EXPECT_EQ(write_without_waiting(pipe.write, bytes), capacity) << "as much as fits";
    EXPECT_EQ(write_without_waiting(pipe.write, "more"), 0) << "full";
    pipe.close_read();
    const auto previous = ::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(write_without_waiting(pipe.write, "more"), -1) << "nobody reads";
    ::signal(SIGPIPE, previous);
}

int alarm_pipe = -1;
// The input arrives in the handler, after the signal interrupted the read.
void on_alarm(int) {
    (void)!::write(alarm_pipe, "late", 4);
}

// A signal whose handler does not restart calls (the kit's own handlers
// restart them, a library's need not) interrupts a read that waits; the
// retry reads what came meanwhile.
TEST(RetryInterrupted, ACallInterruptedByASignalIsMadeAgain) {
    Pipe pipe;
    alarm_pipe = pipe.write;
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = on_alarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART
    ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
    itimerval timer{};
    timer.it_value.tv_usec = 50'000;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
    int calls = 0;
    char buffer[8];
    const ssize_t n = retry_interrupted([&] {
        ++calls;
        return ::read(pipe.read, buffer, sizeof buffer);
    });
    ::sigaction(SIGALRM, &previous, nullptr);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::string(buffer, 4), "late");
    EXPECT_EQ(calls, 2) << "interrupted once, then read";
}

// A sleep on a descriptor ends for what comes on it (input, the writer gone)
// or at its time, never before it, a signal on the way or not.
TEST(SleepUntilInput, EndsForInputOrAtItsTimeNeverBefore) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    enum class Then { nothing, bytes_waiting, bytes_later, writer_gone_later, signal_later };
    const struct {
        const char* what;
        Then then;
        bool input;
    } cases[] = {
        {"nothing comes", Then::nothing, false},
        {"bytes already waiting", Then::bytes_waiting, true},
        {"bytes come during the sleep", Then::bytes_later, true},
        {"the writer goes during the sleep", Then::writer_gone_later, true},
        {"a signal comes during the sleep", Then::signal_later, false},
    };
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the sleep is interrupted
    ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pipe pipe;
        const auto length = c.input ? 5s : 150ms;
        if (c.then == Then::bytes_waiting) {
            ASSERT_EQ(::write(pipe.write, "k", 1), 1);
        }
        std::thread later;
        if (c.then == Then::bytes_later || c.then == Then::writer_gone_later) {
            later = std::thread([&] {
                std::this_thread::sleep_for(30ms);
                if (c.then == Then::bytes_later) {
                    EXPECT_EQ(::write(pipe.write, "k", 1), 1);
                } else {
                    pipe.close_write();
                }
            });
        } else if (c.then == Then::signal_later) {
            itimerval timer{};
            timer.it_value.tv_usec = 30'000;
            ::setitimer(ITIMER_REAL, &timer, nullptr);
        }
        const auto due = Clock::now() + length;
        const bool input = sleep_until_input(pipe.read, due);
        const auto woke = Clock::now();
        if (later.joinable()) later.join();
        EXPECT_EQ(input, c.input);
        if (c.input) {
            EXPECT_LT(woke, due) << "the sleep ends when something is there to read";
        } else {
            EXPECT_GE(woke, due) << "the sleep lasts to its time";
        }
    }
    // The plain sleep lasts to its time through a signal too.
    itimerval timer{};
    timer.it_value.tv_usec = 30'000;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
    const auto due = Clock::now() + 100ms;
    sleep_until(due);
    EXPECT_GE(Clock::now(), due);
    ::sigaction(SIGALRM, &previous, nullptr);
}

TEST(RawMode, RawUntilGivenBackAndNothingForWhatIsNoTerminal) {
    Pty pty(25, 80);
    const termios before = pty.modes();
    {
        RawMode raw(pty.slave());
        ASSERT_TRUE(raw.saved());
        EXPECT_TRUE(same_modes(pty.modes(), before)) << "saving changes nothing";
        raw.enter();
        const termios during = pty.modes();
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0U);
        EXPECT_EQ(during.c_iflag & (IXON | ICRNL), 0U);
        EXPECT_EQ(during.c_cc[VMIN], 0);
        EXPECT_EQ(during.c_cc[VTIME], 0);
        EXPECT_EQ(during.c_oflag, before.c_oflag) << "output as the terminal had it";
        raw.restore();
        EXPECT_TRUE(same_modes(pty.modes(), before));
        raw.enter();  // again, as after a stop
    }
    EXPECT_TRUE(same_modes(pty.modes(), before)) << "given back at the end of its life";
    Pipe pipe;
    RawMode none(pipe.read);
    EXPECT_FALSE(none.saved());
    none.enter();
    EXPECT_FALSE(none.raw());
}

}  // namespace
}  // namespace bbsad
