// Signal handlers and their flags. Everything a handler touches is a
// lock-free atomic or was written before the handler could run, and it calls
// only async-signal-safe functions (write, tcsetattr, signal, raise, _exit).
#include "host/posix/signals.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/posix/io.h"

namespace bbsad {
namespace {

// A handler can interrupt a thread in the middle of an operation on one of these flags; an atomic
// built on a lock could then deadlock, so the build stops where int would need one.
static_assert(std::atomic<int>::is_always_lock_free);

std::atomic<int> termination_signal{0};
std::atomic<int> suspend_pending{0};
std::atomic<int> continue_pending{0};
std::atomic<int> resize_pending{0};

// The emergency restore, prepared while disarmed.
std::atomic<int> emergency_armed{0};
// Plain variables, so they are written only while emergency_armed is 0; the handler reads them
// only after it has taken the 1 that was stored behind them.
int emergency_out_fd = -1;
int emergency_tty_fd = -1;
termios emergency_modes{};
std::array<char, 256> emergency_text{};
size_t emergency_length = 0;

constexpr std::array termination_signals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::array crash_signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr std::array watched_signals = {SIGINT,   SIGTERM, SIGHUP, SIGTSTP, SIGCONT,
                                        SIGWINCH, SIGSEGV, SIGBUS, SIGFPE,  SIGILL,
                                        SIGABRT,  SIGQUIT, SIGPIPE};
// Runs parallel to watched_signals: previous[i] is the action watched_signals[i] had before ours.
std::array<struct sigaction, watched_signals.size()> previous{};
std::atomic<bool> installed{false};

void emergency_restore() {
    // The exchange lets one caller through for each arming; a crash during the restore finds 0 and
    // does not write it again.
    if (emergency_armed.exchange(0) == 0) return;
    // The interrupted code may be between a failed call and its look at errno.
    const int saved_errno = errno;
    write_without_waiting(emergency_out_fd, {emergency_text.data(), emergency_length});
    ::tcsetattr(emergency_tty_fd, TCSANOW, &emergency_modes);
    errno = saved_errno;
}

void on_termination(int signal_number) {
    int expected = 0;
    // Only the first signal is recorded. SIGINT (2) followed by SIGTERM (15) leaves 2 in the flag;
    // if the restore is armed, the second signal exits at once with 143, otherwise it changes
    // nothing.
    if (!termination_signal.compare_exchange_strong(expected, signal_number) &&
        emergency_armed.load() != 0) {
        // Asked again before the show could end: the main thread is stuck.
        emergency_restore();
        ::_exit(128 + signal_number);
    }
}

void on_crash(int signal_number) {
    emergency_restore();
    // SA_RESETHAND gave the default action back: it runs when the handler returns.
    ::raise(signal_number);
}

void on_suspend(int) {
    suspend_pending.store(1);
}
void on_continue(int) {
    continue_pending.store(1);
}
void on_resize(int) {
    resize_pending.store(1);
}

void install(int signal_number, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

SignalWatch::SignalWatch() {
    // An instance made while another is live stops here: a second pass would save our own handlers
    // as the previous ones.
    if (installed.exchange(true)) return;
    owner_ = true;
    termination_signal.store(0);
    suspend_pending.store(0);
    continue_pending.store(0);
    resize_pending.store(0);
    for (size_t i = 0; i < watched_signals.size(); ++i) {
        ::sigaction(watched_signals[i], nullptr, &previous[i]);
    }
    for (int s : termination_signals) install(s, on_termination, SA_RESTART);
    for (int s : crash_signals) install(s, on_crash, SA_RESETHAND);
    install(SIGTSTP, on_suspend, SA_RESTART);
    install(SIGCONT, on_continue, SA_RESTART);
    install(SIGWINCH, on_resize, SA_RESTART);
    // A write to a closed pipe then fails with EPIPE, which write_without_waiting reports as -1,
    // instead of ending the process.
    install(SIGPIPE, SIG_IGN, 0);
}

SignalWatch::~SignalWatch() {
    if (!owner_) return;
    for (size_t i = 0; i < watched_signals.size(); ++i) {
        ::sigaction(watched_signals[i], &previous[i], nullptr);
    }
    installed.store(false);
}

int SignalWatch::termination() {
    return termination_signal.load();
}
bool SignalWatch::take_suspend() {
    // Reads and clears in one step, so a signal landing in between is not lost; several before one
    // call count as one.
    return suspend_pending.exchange(0) != 0;
}
bool SignalWatch::take_continue() {
    return continue_pending.exchange(0) != 0;
}
bool SignalWatch::take_resize() {
    return resize_pending.exchange(0) != 0;
}

void SignalWatch::arm_emergency_restore(int out_fd, int tty_fd, const termios& saved,
                                        std::string_view restore) {
    // Disarmed first, so a handler that interrupts the copying cannot use a half-written restore.
    emergency_armed.store(0);
    emergency_out_fd = out_fd;
    emergency_tty_fd = tty_fd;
    emergency_modes = saved;
    // The handler cannot allocate, hence the fixed buffer; of a 300-byte text the first 256 are
    // kept.
    emergency_length = std::min(restore.size(), emergency_text.size());
    std::memcpy(emergency_text.data(), restore.data(), emergency_length);
    emergency_armed.store(1);
}

void SignalWatch::disarm_emergency_restore() {
    emergency_armed.store(0);
}

// Takes on_suspend out for the moment, since it would only set a flag and the process would run
// on.
void SignalWatch::stop_process(bool whole_group) {
    struct sigaction default_action {};
    struct sigaction ours {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(SIGTSTP, &default_action, &ours);
    // A blocked SIGTSTP would stay pending, and raise would return without stopping here.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGTSTP);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    // Stopped here until SIGCONT (the group's shell sends it to all on fg).
    if (!whole_group || ::kill(0, SIGTSTP) != 0) ::raise(SIGTSTP);
    ::sigaction(SIGTSTP, &ours, nullptr);
    // The SIGCONT that ended this stop also ran on_continue; cleared, it is not reported again by
    // take_continue.
    continue_pending.store(0);
}

}  // namespace bbsad
