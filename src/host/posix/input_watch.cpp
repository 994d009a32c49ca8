// The watcher blocks in one poll on the descriptor and its wake-up eventfd.
// When the descriptor has something it raises the flag and then waits on the
// eventfd alone (the descriptor stays readable until it is read), so it
// wakes once for each batch of input and never in between. Every signal is
// blocked in its thread: they stay the show's thread's, as before.
#include "host/posix/input_watch.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <system_error>

#include "host/posix/io.h"

namespace bbsad {

std::unique_ptr<InputWatch> InputWatch::start(int fd) {
    const int wake_fd = ::eventfd(0, EFD_CLOEXEC);
    if (wake_fd < 0) return nullptr;
    std::unique_ptr<InputWatch> watch(new InputWatch(fd, wake_fd));
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);  // the thread starts with them blocked
    try {
        watch->thread_ = std::thread([w = watch.get()] { w->run(); });
    } catch (const std::system_error&) {
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return nullptr;  // the destructor closes the eventfd; there is no thread to join
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return watch;
}

InputWatch::InputWatch(int fd, int wake_fd) : fd_(fd), wake_fd_(wake_fd) {}

InputWatch::~InputWatch() {
    stopping_.store(true, std::memory_order_release);
    wake();
    if (thread_.joinable()) thread_.join();
    ::close(wake_fd_);
}

void InputWatch::read() {
    waiting_.store(false, std::memory_order_release);
    wake();
}

void InputWatch::wake() {
    const uint64_t one = 1;
    // A full counter (never, at one a read) still wakes the thread.
    retry_interrupted([&] { return ::write(wake_fd_, &one, sizeof one); });
}

void InputWatch::run() {
    uint64_t count = 0;
    while (!stopping_.load(std::memory_order_acquire)) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            fds[0].revents = POLLERR;  // cannot wait on it: let its reader find out why
            fds[1].revents = 0;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            retry_interrupted([&] { return ::read(wake_fd_, &count, sizeof count); });
            continue;  // stopping, or a read() from before
        }
        if (fds[0].revents == 0) continue;
        waiting_.store(true, std::memory_order_release);
        // Until it has been read (or the end): the eventfd alone.
        while (waiting_.load(std::memory_order_acquire) &&
               !stopping_.load(std::memory_order_acquire)) {
            retry_interrupted([&] { return ::read(wake_fd_, &count, sizeof count); });
        }
    }
}

}  // namespace bbsad
