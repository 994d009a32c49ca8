// --door: the show for a board's caller, on standard input and output as the
// board hands them over. No sound: the player runs silently on the real clock.
// A hang-up ends the show at once with exit code 0 and nothing more sent.
#include <cstdio>
#include <memory>

#include "app/modes.h"
#include "host/audio/audio_output.h"
#include "host/clocks.h"
#include "host/door/door_host.h"
#include "host/door/door_link.h"
#include "host/live_run.h"
#include "host/program_load.h"
#include "host/run_stats.h"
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
    print_run_stats(machine.display.retraces_ended(), clock.now_ns(),
                    {{"door", std::to_string(host.bytes_sent()) + " bytes in " +
                                  std::to_string(host.frames_sent()) + " frames, " +
                                  std::to_string(host.frames_merged()) + " frames merged"}});
    return code;
}

}  // namespace bbsad
