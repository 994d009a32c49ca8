// The live runner, shared by the terminal, the door and the window.
#include "host/live_run.h"

namespace bbsad {

int play_live_show(Machine& machine, LiveFrontEnd& host, AudioOutput& audio) {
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
    const ShowEnd end = run_show([&] {
        host.start();
        audio.start();
    });
    audio.stop();
    if (end.show_exited) {
        host.finish(machine.display);
    } else {
        host.abandon();
    }
    return end.code;
}

}  // namespace bbsad
