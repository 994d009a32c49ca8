// Live sound: the pipeline's samples through an SDL2 audio device, or, with
// no device (or --no-sound), a null sink that drives the same machine at the
// pace of the real clock, silently.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "host/audio/resampler.h"
#include "host/clocks.h"
#include "host/song_fade.h"
#include "platform/chip_pipeline.h"
#include "platform/machine.h"
#include "result/result.h"

namespace bbsad {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Begins pulling samples: from here on the timer runs.
    virtual void start() = 0;
    // Fades out what is still sounding and stops pulling.
    virtual void stop() = 0;
    virtual uint64_t underruns() const { return 0; }
};

// Opens the default SDL audio device. On failure returns null and sets
// `reason` to SDL's message. Nothing that SDL or the drivers below it print
// reaches the terminal.
Result<std::unique_ptr<AudioOutput>> open_sdl_output(Machine& machine);

// The machine driven by the real clock, with no sound: its bus time is
// carried along each time a wait on `clock` (the show's) ends.
std::unique_ptr<AudioOutput> open_null_output(Machine& machine, LiveClock& clock);

// A live show's sound: the SDL device, or the null sink with `no_sound` or
// when there is no device. The lack of one is said in one line on stderr, or,
// given `notice`, kept there for a front end that says it once the screen is
// its own again (the terminal's show clears what stood before it).
std::unique_ptr<AudioOutput> open_live_audio(Machine& machine, LiveClock& clock, bool no_sound,
                                             std::string* notice = nullptr);

}  // namespace bbsad
