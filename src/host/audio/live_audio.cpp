// The sound of a live show, for every live front end alike.
#include <cstdio>
#include <string>

#include "host/audio/audio_output.h"
#include "host/run_stats.h"

namespace bbsad {

std::unique_ptr<AudioOutput> open_live_audio(Machine& machine, LiveClock& clock, bool no_sound,
                                             std::string* notice) {
    if (!no_sound) {
        Result<std::unique_ptr<AudioOutput>> opened = open_sdl_output(machine);
        if (opened) return std::move(*opened);
        // One short line; SDL's reason (often longer than the line) on request.
        std::string said = "bbsad: no audio device, playing without sound\n";
        if (stats_wanted()) {
            said += "bbsad: audio: " + opened.error().message + "\n";
        }
        if (notice != nullptr) {
            *notice = said;
        } else {
            std::fputs(said.c_str(), stderr);
        }
    }
    return open_null_output(machine, clock);
}

}  // namespace bbsad
