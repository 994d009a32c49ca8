// The sound of a live show, for every live front end alike.
#include <cstdio>
#include <cstdlib>

#include "host/audio/audio_output.h"

namespace bbsad {

std::unique_ptr<AudioOutput> open_live_audio(Machine& machine, LiveClock& clock, bool no_sound) {
    if (!no_sound) {
        Result<std::unique_ptr<AudioOutput>> opened = open_sdl_output(machine);
        if (opened) return std::move(*opened);
        // One short line; SDL's reason (often longer than the line) on request.
        std::fputs("bbsad: no audio device, playing without sound\n", stderr);
        if (std::getenv("BBSAD_AUDIO_STATS") != nullptr) {
            std::fprintf(stderr, "bbsad: audio: %s\n", opened.error().message.c_str());
        }
    }
    return open_null_output(machine, clock);
}

}  // namespace bbsad
