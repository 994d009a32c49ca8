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

std::optional<int> format_for(const std::string& path) {
    if (path == "-") return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;  // the one that streams
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == "wav") return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    if (ext == "flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    return std::nullopt;
}

}  // namespace

Result<std::unique_ptr<AudioFileWriter>> AudioFileWriter::create(const std::string& path,
                                                                 int rate) {
    const std::optional<int> format = format_for(path);
    if (!format) {
        return Error{"cannot tell the audio format of '" + path +
                         "': use a .wav or .flac name, or '-' for FLAC on standard output",
                     Error::Kind::usage};
    }
    std::unique_ptr<AudioFileWriter> writer(new AudioFileWriter(rate));
    if (Status opened = writer->output_.open(path); !opened) return opened.error();
    if ((*format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && !writer->output_.seekable()) {
        // A WAV header holds the length, written once the end is known.
        return Error{"cannot write '" + path +
                     "': a WAV file cannot be streamed to a pipe or terminal; use a .flac name"};
    }

    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = *format;
    writer->file_ = sf_open_fd(writer->output_.fd(), SFM_WRITE, &info, SF_FALSE);
    if (writer->file_ == nullptr) {
        // The output removes its temporary file.
        return Error{"cannot write '" + path + "': " + sf_strerror(nullptr)};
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
    if (!failed_ && sf_write_short(file_, samples, sf_count_t(count)) != sf_count_t(count)) {
        failed_ = true;
    }
}

Status AudioFileWriter::finish() {
    if (!failed_) {
        samples_.flush(
            [this](const int16_t* converted, size_t n) { write_file_rate(converted, n); });
    }
    const int close_result = sf_close(file_);
    file_ = nullptr;
    if (failed_ || close_result != 0) {
        return Error{"cannot write '" + output_.path() + "': the data was refused"};
    }
    return output_.commit();
}

}  // namespace bbsad
