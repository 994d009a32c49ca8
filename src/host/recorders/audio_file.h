// Audio files through libsndfile: WAV (16-bit PCM) or FLAC, as named or by
// the file's extension ("-": FLAC on standard output, the format that
// streams), at the chip's own rate or converted (song_samples.h), of the
// samples an offline run renders (it observes the run). The output is an
// OutputFile, so a failed or interrupted run leaves no half-written file
// behind.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "host/offline.h"
#include "host/recorders/song_samples.h"
#include "result/result.h"

namespace bbsad {

class AudioFileWriter final : public OfflineRun::Observer {
public:
    static constexpr int native_rate = FileRateSamples::native_rate;

    // Opens the output. `rate` is the file's rate; native_rate means
    // no conversion. `format` ("wav" or "flac") is the file's format, else
    // the name's extension says it. An Error of kind usage when neither names
    // a format we write; of kind failed when the file can't be made.
    static Result<std::unique_ptr<AudioFileWriter>> create(
        const std::string& path, int rate, const std::optional<std::string>& format = {});
    ~AudioFileWriter() override;
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Samples at the chip's rate.
    void write(const int16_t* samples, size_t count);

    bool takes_samples() const override { return true; }
    void samples(const int16_t* samples, size_t count) override { write(samples, count); }

    // Flushes, closes and puts the file in place. An Error if any write
    // failed; the temporary file is removed then.
    Status finish();

private:
    void fail();  // a write was refused: keeps the system's reason
    explicit AudioFileWriter(int rate) : samples_(rate) {}
    void write_file_rate(const int16_t* samples, size_t count);

    OutputFile output_;
    SNDFILE* file_ = nullptr;
    FileRateSamples samples_;
    bool failed_ = false;
};

}  // namespace bbsad
