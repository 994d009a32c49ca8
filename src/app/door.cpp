// --door: the show for a board's caller, on standard input and output as the
// board hands them over. No sound: the player runs silently on the real clock.
// A hang-up ends the show at once with exit code 0 and nothing more sent.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/modes.h"
#include "host/audio/audio_output.h"
#include "host/clocks.h"
#include "host/door/door_host.h"
#include "host/door/door_link.h"
#include "host/live_run.h"
#include "host/program_load.h"
#include "host/terminal/signals.h"
#include "platform/machine.h"

namespace bbsad {

int run_door(const Options& /*options*/) {
    load_program_image();
    LiveClock clock;
    Machine machine(clock);
    InstalledMachine installed(machine);
    SignalWatch signals;  // SIGPIPE ignored: a closed output is an EPIPE, a hang-up
    StdioDoorLink link(0, 1);
    std::unique_ptr<AudioOutput> audio = open_null_output(machine, clock);

    DoorHost host(link, machine.keyboard);
    const int code = play_live_show(machine, host, *audio);
    if (std::getenv("BBSAD_AUDIO_STATS") != nullptr) {
        std::fprintf(stderr,
                     "bbsad: show: %llu frames in %.3f s; door: %llu bytes in %llu frames, "
                     "%llu frames merged\n",
                     static_cast<unsigned long long>(machine.display.retraces_ended()),
                     double(clock.now_ns()) / 1e9,
                     static_cast<unsigned long long>(host.bytes_sent()),
                     static_cast<unsigned long long>(host.frames_sent()),
                     static_cast<unsigned long long>(host.frames_merged()));
    }
    return code;
}

}  // namespace bbsad
