// The show played live on a host that presents the machine's display and
// feeds its keyboard (the terminal, a board's caller): the host attached for
// the show, the sound started and stopped, and the two ways a show ends.
#pragma once

#include "app/exit_codes.h"
#include "host/audio/audio_output.h"
#include "host/terminal/session.h"
#include "platform/machine.h"
#include "show/show.h"

namespace bbsad {

// Returns the exit code: the show's own at its end (the host leaves the
// closing screen), or a termination signal's (the host gives up the screen).
// Anything else the host throws passes on, with the host detached.
template <class Host>
int play_live_show(Machine& machine, Host& host, AudioOutput& audio) {
    struct Attached {
        Machine& machine;
        ~Attached() {
            machine.display.set_observer(nullptr);
            machine.keyboard.set_source(nullptr);
        }
    };
    machine.display.set_observer(&host);
    machine.keyboard.set_source(&host);
    const Attached attached{machine};
    host.start();
    audio.start();
    try {
        show_main();
    } catch (const ExitToSystem& exit) {
        audio.stop();
        host.finish(machine.display);
        return exit.code;
    } catch (const TerminalExit& early) {
        audio.stop();
        host.abandon();
        return exit_code_of_signal(early.signal);
    }
    return 0;
}

}  // namespace bbsad
