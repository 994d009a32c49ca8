// How the song ends when the show does: what still sounds fades out over
// 10 ms, on the speakers and at the end of a file alike (an audio file, a
// video's sound track).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/timebase.h"

namespace bbsad {

// When the show ends, what is still sounding fades out over this long.
inline constexpr double stop_fade_seconds = 0.010;

// The length of the fade in chip samples.
inline uint64_t stop_fade_samples() {
    return uint64_t(std::lround(stop_fade_seconds * opl_sample_rate));
}

// A linear fade to silence over a number of chip samples, once begun; then silence.
class FadeOut {
public:
    void begin(uint64_t length) {
        length_ = length;
        done_ = 0;
        fading_ = true;
    }

    // The samples as they should sound: in place when no fade has begun.
    const int16_t* apply(const int16_t* samples, size_t count) {
        if (!fading_) return samples;
        faded_.resize(count);
        for (size_t i = 0; i < count; ++i, ++done_) {
            const double gain = done_ < length_ ? double(length_ - done_ - 1) / double(length_) : 0;
            faded_[i] = int16_t(std::lround(samples[i] * gain));
        }
        return faded_.data();
    }

private:
    uint64_t length_ = 0;
    uint64_t done_ = 0;
    bool fading_ = false;
    std::vector<int16_t> faded_;
};

}  // namespace bbsad
