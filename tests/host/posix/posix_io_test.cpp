// The POSIX kit's I/O: the one reader of waiting input on a raw terminal, a
// pipe and a socket (what is nothing, what is the end, and that it never
// blocks, even on a descriptor in blocking mode); writes that take only
// what fits; calls retried when a signal interrupts them; raw mode given back;
// the watch on a descriptor's input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "host/posix/input_watch.h"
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

// Waits up to five seconds for the watch to say so; whether it did.
bool becomes_waiting(const InputWatch& watch) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!watch.waiting()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The watch says so when something is there to read (input, before it
// started or after, the writer gone), and not before; once told it was read,
// it says so again only for what is there then.
TEST(InputWatch, SaysWhenThereIsSomethingToReadAndWatchesAgainAfterARead) {
    using namespace std::chrono_literals;
    enum class Then { nothing, bytes_waiting, bytes_later, writer_gone_later };
    const struct {
        const char* what;
        Then then;
    } cases[] = {
        {"nothing comes", Then::nothing},
        {"bytes already waiting", Then::bytes_waiting},
        {"bytes come later", Then::bytes_later},
        {"the writer goes later", Then::writer_gone_later},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pipe pipe;
        if (c.then == Then::bytes_waiting) {
            ASSERT_EQ(::write(pipe.write, "k", 1), 1);
        }
        const std::unique_ptr<InputWatch> watch = InputWatch::start(pipe.read);
        ASSERT_NE(watch, nullptr);
        if (c.then == Then::nothing || c.then == Then::bytes_later ||
            c.then == Then::writer_gone_later) {
            std::this_thread::sleep_for(50ms);
            EXPECT_FALSE(watch->waiting()) << "nothing is there yet";
        }
        if (c.then == Then::bytes_later) {
            ASSERT_EQ(::write(pipe.write, "k", 1), 1);
        }
        if (c.then == Then::writer_gone_later) pipe.close_write();
        if (c.then == Then::nothing) continue;
        EXPECT_TRUE(becomes_waiting(*watch));
    }

    Pipe pipe;
    const std::unique_ptr<InputWatch> watch = InputWatch::start(pipe.read);
    ASSERT_EQ(::write(pipe.write, "ab", 2), 2);
    ASSERT_TRUE(becomes_waiting(*watch));
    char byte = 0;
    ASSERT_EQ(::read(pipe.read, &byte, 1), 1);  // half of it
    watch->read();
    EXPECT_TRUE(becomes_waiting(*watch)) << "what is still there is waiting at once";
    ASSERT_EQ(::read(pipe.read, &byte, 1), 1);
    watch->read();
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(watch->waiting()) << "all of it was read";
    ASSERT_EQ(::write(pipe.write, "c", 1), 1);
    EXPECT_TRUE(becomes_waiting(*watch)) << "more came";
}

// The watch's thread takes no signal: one sent to the process while the
// caller blocks it waits for the caller.
TEST(InputWatch, LeavesSignalsToTheCaller) {
    Pipe pipe;
    const std::unique_ptr<InputWatch> watch = InputWatch::start(pipe.read);
    ASSERT_NE(watch, nullptr);
    static std::atomic<int> handled{0};
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = [](int) { handled.fetch_add(1); };
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    sigset_t usr1;
    sigset_t mask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &mask), 0);
    ASSERT_EQ(::kill(::getpid(), SIGUSR1), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(handled.load(), 0) << "the watch's thread took the signal";
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGUSR1), 1);
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);  // delivered here, now
    EXPECT_EQ(handled.load(), 1);
    ::sigaction(SIGUSR1, &previous, nullptr);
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
