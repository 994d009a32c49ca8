// Where an offline file ends once the show has exited: the audio ends as the
// speakers do, fading over 10 ms from the last sample the show played, and the
// register log runs to the same instant, so that both files last as long.
// With --seconds, both then go on to the limit (or are cut there).
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "host/audio/audio_output.h"
#include "platform/timebase.h"

namespace bbsad {

// The length of the fade in chip samples.
inline uint64_t stop_fade_samples() {
    return uint64_t(std::lround(stop_fade_seconds * opl_sample_rate));
}

// The first nanosecond whose bus time lies in the sample after a fade that
// begins at `first_sample`, or the limit if that comes first.
inline int64_t fade_end_ns(uint64_t first_sample, std::optional<double> seconds) {
    const PitTime bus_end = pit_time_of_sample(first_sample + stop_fade_samples());
    const auto end = int64_t((bus_end * 1'000'000'000 + pit_hz - 1) / pit_hz);
    if (seconds && end > int64_t(*seconds * 1e9)) return int64_t(*seconds * 1e9);
    return end;
}

}  // namespace bbsad
