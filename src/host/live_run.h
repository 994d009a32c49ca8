// The live runner: the show played on a live front end, with its sound.
#pragma once

#include "host/audio/audio_output.h"
#include "host/front_end.h"
#include "platform/machine.h"

namespace bbsad {

// The front end attached for the show and started, the sound started; at the
// end the sound stopped and the front end told how the show ended. Returns
// the exit code: the show's own, or the one the front end ended it with.
// Anything else the front end throws passes on, with it detached.
int play_live_show(Machine& machine, LiveFrontEnd& host, AudioOutput& audio);

}  // namespace bbsad
