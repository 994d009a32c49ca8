// The live show: the emulated PC on the user's terminal and speakers. The
// terminal is checked before anything changes; the sound device is opened
// (or the null sink chosen) before the show takes the screen.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/exit_codes.h"
#include "app/modes.h"
#include "host/ansi/color_mode.h"
#include "host/audio/audio_output.h"
#include "host/clocks.h"
#include "host/live_run.h"
#include "host/run_stats.h"
#include "host/terminal/session.h"
#include "host/terminal/terminal_environment.h"
#include "host/terminal/terminal_host.h"
#include "platform/machine.h"
#include "show/program_load.h"

namespace bbsad {

int run_live(const Options& options) {
    // The first fault is the one said: no terminal, then a terminal of a kind
    // the show cannot use, then one too small.
    const ColorEnvironment colors = color_environment();
    if (::isatty(0) != 0 && ::isatty(1) != 0) {
        for (const Status& check : {check_terminal_environment(), check_color_setting(colors)}) {
            if (!check) return report(check.error());
        }
    }
    std::unique_ptr<TerminalSession> session;
    try {
        session = std::make_unique<TerminalSession>(0, 1);
    } catch (const TerminalUnusable& unusable) {
        return report(Error{unusable.what(), Error::Kind::usage});
    }

    load_program_image();
    LiveClock clock;
    Machine machine(clock);
    InstalledMachine installed(machine);

    std::string audio_notice;  // said below the closing screen, where it stays in view
    std::unique_ptr<AudioOutput> audio =
        open_live_audio(machine, clock, options.no_sound, &audio_notice);

    TerminalHost host(*session, detect_color_mode(colors), machine.keyboard,
                      /*watch_input=*/true);
    const int code = play_live_show(machine, host, *audio);
    std::fputs(audio_notice.c_str(), stderr);
    print_run_stats(machine.display.retraces_ended(), clock.now_ns(), {audio_stats(*audio)});
    return code;
}

StatsPart audio_stats(const AudioOutput& audio) {
    return {"audio", std::to_string(audio.underruns()) + " underruns"};
}

}  // namespace bbsad
