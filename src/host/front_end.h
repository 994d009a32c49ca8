// The one contract between a run of the show and the front end that plays
// it, live or offline: the front end observes text memory at each retrace
// (a DisplayObserver), supplies keys (a KeyboardSource), and may end the run
// by throwing FrontEndExit from either; the show's own exit and a front end's
// are caught in one place, run_show.
#pragma once

#include <functional>

#include "platform/keyboard_latch.h"
#include "platform/text_display.h"

namespace bbsad {

// This front end ends the show, and the run exits with `code`. Thrown from a
// front end's retrace or keyboard poll, on the show's thread, it unwinds the
// show from there as DOS exit does; nothing of the show runs afterwards.
struct FrontEndExit {
    int code;
};

// A run that a signal ended exits as the shell reports a process the signal killed.
constexpr int exit_code_of_signal(int signal) {
    return 128 + signal;
}

// How a run of the show ended.
struct ShowEnd {
    int code = 0;
    bool show_exited = false;  // true: the show's own exit; false: a front end's
};

// Runs `before` (a front end taking its screen, the sound starting), then
// show_main on the installed machine, until the show exits (DOS exit) or a
// front end ends it (FrontEndExit), from either. Anything else passes on.
ShowEnd run_show(const std::function<void()>& before = {});

// A live front end (the terminal, the door, the window): attached to the
// machine for the show; told when the show starts and how it ended.
class LiveFrontEnd : public DisplayObserver, public KeyboardSource {
public:
    // Takes the screen; the first frame follows at the first retrace.
    virtual void start() {}
    // After the show's own exit: the closing screen, then the screen given back.
    virtual void finish(const TextDisplay& display) = 0;
    // After this front end ended the show: the screen given back, nothing drawn.
    virtual void abandon() = 0;
};

}  // namespace bbsad
