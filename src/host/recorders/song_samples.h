// The song's samples as a file holds them: the chip's own, as the offline
// run hands them out (faded out over 10 ms once the show has exited, as the
// speakers do: host/song_fade.h), converted to the file's rate with libsoxr
// and written as 16-bit. The audio file and the video's sound track take
// their samples from here, so both hold the same.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/audio/resampler.h"
#include "platform/timebase.h"

namespace bbsad {

// A converted sample (full scale ±1.0) as 16 bits: rounded to the nearest
// step of 1/32767 and held at the ends, so that the converter's overshoot
// near full scale clips instead of wrapping round.
inline int16_t sample16_of(float x) {
    const long v = std::lrintf(x * 32767.0f);
    return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// The chip's samples at a file's rate, 16-bit, handed to
// `consume(const int16_t*, size_t)` as they are ready.
class FileRateSamples {
public:
    // The chip's rate as a file rate: 3,579,545 / 72, rounded.
    static constexpr int native_rate =
        int((opl_clock_hz + opl_clocks_per_sample / 2) / opl_clocks_per_sample);

    explicit FileRateSamples(int rate) {
        if (rate == native_rate) return;
        resampler_ = std::make_unique<Resampler>(opl_sample_rate, double(rate));
        converted_.resize(8192);
        samples_.resize(converted_.size());
    }

    // Empty when the converter is ready, else why it is not.
    std::string error() const {
        return resampler_ && !resampler_->ok() ? resampler_->error() : std::string();
    }

    template <class Consumer>
    void push(const int16_t* samples, size_t count, Consumer&& consume) {
        if (!resampler_) {
            consume(samples, count);
            return;
        }
        while (count > 0) {
            const size_t n = std::min<size_t>(count, converted_.size() / 2);
            emit(resampler_->process(samples, n, converted_.data(), converted_.size()), consume);
            samples += n;
            count -= n;
        }
    }

    // What the converter still holds, at the end.
    template <class Consumer>
    void flush(Consumer&& consume) {
        if (!resampler_) return;
        size_t n;
        while ((n = resampler_->process(nullptr, 0, converted_.data(), converted_.size())) > 0) {
            emit(n, consume);
        }
    }

private:
    template <class Consumer>
    void emit(size_t count, Consumer& consume) {
        for (size_t i = 0; i < count; ++i) samples_[i] = sample16_of(converted_[i]);
        if (count > 0) consume(static_cast<const int16_t*>(samples_.data()), count);
    }

    std::unique_ptr<Resampler> resampler_;
    std::vector<float> converted_;
    std::vector<int16_t> samples_;
};

}  // namespace bbsad
