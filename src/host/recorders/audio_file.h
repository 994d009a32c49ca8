// Audio files through libsndfile: WAV (16-bit PCM) or FLAC, as named or by
// the file's extension ("-": FLAC on standard output, the format that
// streams), at the
// chip's own rate or converted with libsoxr. The output is an OutputFile, so
// a failed or interrupted run leaves no half-written file behind.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "host/audio/resampler.h"
#include "platform/timebase.h"
#include "result/result.h"

namespace bbsad {

class AudioFileWriter {
public:
    // The chip's rate as a file rate: 3,579,545 / 72, rounded.
    static constexpr int native_rate =
        int((opl_clock_hz + opl_clocks_per_sample / 2) / opl_clocks_per_sample);

    // Opens the output. `rate` is the file's rate; native_rate means
    // no conversion. `format` ("wav" or "flac") is the file's format, else
    // the name's extension says it. An Error of kind usage when neither names
    // a format we write; of kind failed when the file can't be made.
    static Result<std::unique_ptr<AudioFileWriter>> create(
        const std::string& path, int rate, const std::optional<std::string>& format = {});
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Samples at the chip's rate.
    void write(const int16_t* samples, size_t count);

    // Flushes, closes and puts the file in place. An Error if any write
    // failed; the temporary file is removed then.
    Status finish();

private:
    void fail();  // a write was refused: keeps the system's reason
    AudioFileWriter() = default;
    void write_converted(const float* samples, size_t count);

    OutputFile output_;
    SNDFILE* file_ = nullptr;
    std::unique_ptr<Resampler> resampler_;
    std::vector<float> converted_;
    bool failed_ = false;
};

}  // namespace bbsad
