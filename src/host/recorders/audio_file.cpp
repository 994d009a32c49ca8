// The audio file writer.
#include "host/recorders/audio_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/timebase.h"

namespace bbsad {

namespace {

// The format a name says, if it says one: its extension, or FLAC for '-'.
std::optional<std::string> format_named_by(const std::string& path) {
    if (path == "-") return "flac";  // the one that streams
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::nullopt;
    }
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == "wav" || ext == "flac") return ext;
    return std::nullopt;
}

}  // namespace

Result<std::unique_ptr<AudioFileWriter>> AudioFileWriter::create(
    const std::string& path, int rate, const std::optional<std::string>& format_name) {
    std::optional<std::string> name = format_name;
    if (!name) name = format_named_by(path);
    if (!name) {
        return Error{"cannot tell the audio format of '" + path +
                         "': use a .wav or .flac name, or --audio-format wav|flac",
                     Error::Kind::usage};
    }
    const std::optional<int> format = *name == "wav"    ? SF_FORMAT_WAV | SF_FORMAT_PCM_16
                                      : *name == "flac" ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                                                        : std::optional<int>();
    if (!format) {
        return Error{"--audio-format is wav or flac, not '" + *name + "'", Error::Kind::usage};
    }
    std::unique_ptr<AudioFileWriter> writer(new AudioFileWriter(rate));
    if (Status opened = writer->output_.open(path); !opened) return opened.error();
    if ((*format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && !writer->output_.seekable()) {
        // A WAV header holds the length, written once the end is known.
        return writer->output_.failed(
            "a WAV file cannot be streamed to a pipe or terminal; use FLAC (a .flac name, or "
            "--audio-format flac)");
    }

    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = *format;
    errno = 0;
    writer->file_ = sf_open_fd(writer->output_.fd(), SFM_WRITE, &info, SF_FALSE);
    if (writer->file_ == nullptr) {
        // The output removes its temporary file. A refused write (a WAV
        // header) is said as the system says it, as for every output.
        const int error_number = errno;
        if (sf_error(nullptr) == SF_ERR_SYSTEM && error_number != 0) {
            return writer->output_.failed(error_number);
        }
        return writer->output_.failed(std::string(sf_strerror(nullptr)));
    }
    if (const std::string error = writer->samples_.error(); !error.empty()) {
        return Error{"cannot set up the rate converter: " + error};
    }
    return writer;
}

AudioFileWriter::~AudioFileWriter() {
    if (file_ != nullptr) sf_close(file_);
}

void AudioFileWriter::write(const int16_t* samples, size_t count) {
    if (failed_) return;
    samples_.push(samples, count,
                  [this](const int16_t* converted, size_t n) { write_file_rate(converted, n); });
}

void AudioFileWriter::write_file_rate(const int16_t* samples, size_t count) {
    if (failed_) return;
    errno = 0;
    if (sf_write_short(file_, samples, sf_count_t(count)) != sf_count_t(count)) fail();
}

void AudioFileWriter::fail() {
    // libsndfile writes to the descriptor itself and leaves the system's
    // reason in errno; its own message would wrap it in words of its own.
    output_.note_write_error(errno != 0 ? errno : EIO);
    failed_ = true;
}

Status AudioFileWriter::finish() {
    if (!failed_) {
        samples_.flush(
            [this](const int16_t* converted, size_t n) { write_file_rate(converted, n); });
    }
    errno = 0;
    const int close_result = sf_close(file_);
    file_ = nullptr;
    if (close_result != 0 && !failed_) fail();
    if (failed_) return output_.failed();
    return output_.commit();
}

}  // namespace bbsad
