// Audio files through libsndfile: WAV (16-bit PCM) or FLAC by the file's
// extension, at the chip's own rate or converted with libsoxr. The file is
// written under a temporary name beside the target and renamed at the end,
// so a failed run leaves no half-written file behind.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/audio/resampler.h"
#include "platform/timebase.h"

namespace bbsad {

class AudioFileWriter {
public:
    // The chip's rate as a file rate: 3,579,545 / 72, rounded.
    static constexpr int native_rate =
        int((opl_clock_hz + opl_clocks_per_sample / 2) / opl_clocks_per_sample);

    // Opens the temporary file. `rate` is the file's rate; native_rate means
    // no conversion. On failure returns null with a message and an exit code
    // (2: the extension names no format we write; 1: the file can't be made).
    static std::unique_ptr<AudioFileWriter> create(const std::string& path, int rate,
                                                   std::string& error, int& exit_code);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Samples at the chip's rate.
    void write(const int16_t* samples, size_t count);

    // Flushes, closes and renames into place. False (with a message) if any
    // write failed; the temporary file is removed then.
    bool finish(std::string& error);

private:
    AudioFileWriter() = default;
    void write_converted(const float* samples, size_t count);

    std::string path_;
    std::string temp_path_;
    SNDFILE* file_ = nullptr;
    std::unique_ptr<Resampler> resampler_;
    std::vector<float> converted_;
    bool failed_ = false;
    bool finished_ = false;
};

}  // namespace bbsad
