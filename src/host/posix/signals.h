// The signals that concern the terminal during the show. Handlers only set
// flags, which the live host reads at its next poll (at least once a frame);
// only a crash, or a second termination request that was not acted on,
// restores the terminal from inside the handler, with a restore string and
// the saved modes prepared in advance.
#pragma once

#include <termios.h>

#include <string_view>

namespace bbsad {

class SignalWatch {
public:
    // Installs the handlers (SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT,
    // SIGWINCH; SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT for the
    // emergency restore) and ignores SIGPIPE, so that writing to a closed
    // output fails with EPIPE instead of killing the process. One at a time.
    SignalWatch();
    // Puts every disposition back as it was.
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // The first of SIGINT, SIGTERM, SIGHUP received, or 0. Stays set.
    static int termination();
    // Each reports whether the signal came since the last call.
    static bool take_suspend();
    static bool take_continue();
    static bool take_resize();

    // What a handler writes to `out_fd` and the modes it sets on `tty_fd`
    // when the process must end without the normal teardown. Disarmed by
    // disarm_emergency_restore() once the terminal is restored normally.
    static void arm_emergency_restore(int out_fd, int tty_fd, const termios& saved,
                                      std::string_view restore);
    static void disarm_emergency_restore();

    // Stops the process with the default action of SIGTSTP and returns once
    // it is continued (at once if its process group is orphaned). With
    // `whole_group` the signal goes to every process of its process group.
    static void stop_process(bool whole_group = false);

private:
    bool owner_ = false;  // false for a second watch while one is installed: it does nothing
};

}  // namespace bbsad
