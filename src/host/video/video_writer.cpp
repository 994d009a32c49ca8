// The encoders, the muxer and the file under them. Pictures reach the
// encoder one step late, when the next picture's time says how long each is
// shown, so every packet leaves with its duration; a variable frame rate
// follows from the times. MP4 and WebM get 4:2:0 in BT.709's limited range,
// tagged so; Matroska gets FFV1 in RGB and GIF the palette indices, both
// lossless.
#include "host/video/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "files/output_file.h"
#include "host/posix/io.h"
#include "platform/vga/palette.h"

namespace bbsad {
namespace {

// Encodes pictures and mono sound with libavcodec and muxes them through callbacks that write to
// an output file's descriptor. create() opens the file, the encoders and the muxer and writes the
// header; add_picture() and add_audio() then queue input, drain() moves finished packets to the
// muxer, and finish() empties the queues, writes the trailer and commits the file. One picture is
// held back until the next one's time is known, and sound waits until it fills an encoder frame.
// The first failure is kept, and the calls after it return the same error.
std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

constexpr int io_buffer_size = 1 << 16;

// The muxer's output: the OutputFile's descriptor, written in order, seeked
// where the file allows it. `error` keeps the first failure's errno.
struct FileSink {
    int fd = -1;
    int error = 0;
};

// The muxer's write callback. write() may take only part of the data, so it loops until all of it
// is out. A result of 0 sets no errno and is recorded as EIO, which also keeps the loop from
// spinning.
int sink_write(void* opaque, uint8_t* data, int size) {
    auto* sink = static_cast<FileSink*>(opaque);
    int left = size;
    while (left > 0) {
        const ssize_t n = retry_interrupted([&] { return ::write(sink->fd, data, size_t(left)); });
        if (n <= 0) {
            if (sink->error == 0) sink->error = n < 0 ? errno : EIO;
            return AVERROR(sink->error);
        }
        data += n;
        left -= int(n);
    }
    return size;
}

// Answers the two things libavformat asks of a seek callback: the file's size for AVSEEK_SIZE,
// without moving, or a new position. AVSEEK_FORCE is a flag added to whence that lseek does not
// know, so it is masked off.
int64_t seek_fd(int fd, int64_t offset, int whence) {
    if (whence == AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

int64_t sink_seek(void* opaque, int64_t offset, int whence) {
    return seek_fd(static_cast<FileSink*>(opaque)->fd, offset, whence);
}

// The same file read back (MP4's fast-start pass) at a position of its own,
// so the muxer's writes and these reads do not move each other.
struct FileReader {
    int fd = -1;
    int64_t position = 0;
};

// pread leaves the descriptor's own offset alone, which the muxer's writes depend on. The end of
// the file must be told as AVERROR_EOF, as libavformat does not take 0 for it.
int reader_read(void* opaque, uint8_t* data, int size) {
    auto* reader = static_cast<FileReader*>(opaque);
    const ssize_t n = retry_interrupted(
        [&] { return ::pread(reader->fd, data, size_t(size), off_t(reader->position)); });
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    reader->position += n;
    return int(n);
}

// Moves only the stored position. With position 100, SEEK_CUR and -40 give 60; SEEK_END counts
// from the file's size at the time of the call, and SEEK_SET from 0. A target before the start is
// refused and leaves the position as it was.
int64_t reader_seek(void* opaque, int64_t offset, int whence) {
    auto* reader = static_cast<FileReader*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return seek_fd(reader->fd, 0, AVSEEK_SIZE);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = reader->position;
    if (whence == SEEK_END) {
        base = seek_fd(reader->fd, 0, AVSEEK_SIZE);
        if (base < 0) return base;
    }
    if (base + offset < 0) return AVERROR(EINVAL);
    reader->position = base + offset;
    return reader->position;
}

// What the muxer opens by name: only the output again, for reading.
int open_output_again(AVFormatContext* context, AVIOContext** pb, const char* /*url*/, int flags,
                      AVDictionary** /*options*/) {
    // A second writer would share the descriptor's offset with the first, so only reading is
    // granted.
    if ((flags & AVIO_FLAG_WRITE) != 0 || context->pb == nullptr) return AVERROR(EPERM);
    auto* sink = static_cast<FileSink*>(context->opaque);
    auto* reader = new FileReader{sink->fd, 0};
    auto* buffer = static_cast<uint8_t*>(av_malloc(io_buffer_size));
    if (buffer != nullptr) {
        *pb = avio_alloc_context(buffer, io_buffer_size, 0, reader, reader_read, nullptr,
                                 reader_seek);
    }
    // An AVIOContext frees neither its buffer nor its opaque pointer, so both are released here
    // when setting up fails, and in close_output_again() otherwise.
    if (buffer == nullptr || *pb == nullptr) {
        av_free(buffer);
        delete reader;
        return AVERROR(ENOMEM);
    }
    return 0;
}

int close_output_again(AVFormatContext* /*context*/, AVIOContext* pb) {
    if (pb == nullptr) return 0;
    delete static_cast<FileReader*>(pb->opaque);
    // Freed through the context, since libavformat may have replaced the buffer it was given.
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return 0;
}

// The codec time bases: H.264 in MP4 at the usual 90 kHz, Matroska's
// milliseconds, and GIF's hundredths of a second.
AVRational video_time_base(VideoContainer container) {
    switch (container) {
        case VideoContainer::mp4:
            return {1, 90'000};
        case VideoContainer::gif:
            return {1, 100};
        case VideoContainer::webm:
        case VideoContainer::mkv:
            break;
    }
    return {1, 1'000};
}

// 33,333,333 ns become 3000 ticks at 1/90000 and 3 at 1/100. The product is taken in floating
// point because ns times 90,000 would overflow 64 bits after about 28 hours.
int64_t ticks_of_ns(int64_t ns, AVRational time_base) {
    // ns × den / (10^9 × num), rounded to the nearest tick.
    const long double ticks =
        (long double)ns * time_base.den / (1'000'000'000.0L * (long double)time_base.num);
    return int64_t(std::llround(ticks));
}

}  // namespace

// Owns the library objects of one file. The destructor's body runs before the members are
// destroyed, so the trailer it may write still finds the file open and the sink in place. It also
// serves a create() that returned halfway: the pointers start null, and the free calls accept
// that.
struct VideoWriter::Codecs {
    OutputFile file;
    FileSink sink;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    SwsContext* to_yuv = nullptr;
    SwrContext* to_audio = nullptr;
    AVFrame* pending = nullptr;  // the picture that waits for its successor
    AVPacket* packet = nullptr;
    // Keyed by time because an encoder may hold pictures back, so a packet can come out several
    // pictures after its own was sent.
    std::map<int64_t, int64_t> durations;  // by pts, for the pictures sent
    bool header_written = false;
    bool trailer_written = false;

    ~Codecs() {
        // A muxer whose header went out frees what it holds in its trailer:
        // on a failed run too (the file is removed all the same).
        if (header_written && !trailer_written) av_write_trailer(format);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        sws_freeContext(to_yuv);
        swr_free(&to_audio);
        av_frame_free(&pending);
        av_packet_free(&packet);
        if (format != nullptr) {
            // With custom I/O, avformat_free_context() leaves pb alone, so the buffer and the
            // context are freed here first.
            if (format->pb != nullptr) {
                av_freep(&format->pb->buffer);
                avio_context_free(&format->pb);
            }
            avformat_free_context(format);
        }
    }
};

// Sets everything up in the order the libraries need: file, muxer, encoders, streams, header. The
// encoders are looked for before the file is opened, so a missing one leaves the path untouched.
// Each early return destroys the half-built writer, and Codecs cleans up what exists by then.
Result<std::unique_ptr<VideoWriter>> VideoWriter::create(const std::string& path,
                                                         const VideoFormat& format, VideoSize size,
                                                         int audio_rate) {
    if (const std::optional<std::string> missing = missing_encoder(format, system_has_encoder)) {
        return Error{"cannot write '" + path + "': this system's FFmpeg libraries have no " +
                         *missing + " encoder, which " + format.extension + " needs (" +
                         format.description + ")",
                     Error::Kind::usage};
    }
    // Every failure is reported through the results; the libraries' own
    // messages would only repeat them, on top of their statistics.
    av_log_set_level(AV_LOG_QUIET);
    std::unique_ptr<VideoWriter> writer(new VideoWriter);
    writer->codecs_ = std::make_unique<Codecs>();
    writer->path_ = path;
    writer->format_ = format;
    Codecs& c = *writer->codecs_;
    const bool gif = format.container == VideoContainer::gif;
    const bool yuv =
        format.container == VideoContainer::mp4 || format.container == VideoContainer::webm;
    // 4:2:0 needs even sizes: a column (or line) of black is added.
    writer->frame_width_ = yuv ? (size.width + 1) / 2 * 2 : size.width;
    // The integer division drops the odd half: 401 becomes 402, while 400 stays 400.
    writer->frame_height_ = yuv ? (size.height + 1) / 2 * 2 : size.height;
    const int width = writer->frame_width_;
    const int height = writer->frame_height_;
    if (gif) {
        writer->dots_.assign(size_t(width) * size_t(height), 0);
    } else {
        // Opaque black, which is what the added column or line shows if no picture writes to it.
        writer->rgb_.assign(size_t(width) * size_t(height), 0xFF000000u);
    }

    if (const Status opened = c.file.open(path); !opened) return opened.error();
    // An MP4 needs places already written to be filled in later, and its fast-start pass reads the
    // file back, so a pipe cannot hold one.
    if (format.container == VideoContainer::mp4 && !c.file.seekable()) {
        return Error{"cannot write '" + path +
                     "': an MP4 file cannot be streamed to a pipe or terminal; use a .mkv or "
                     ".webm name"};
    }
    c.sink.fd = c.file.fd();

    // When the file itself failed, its errno tells more than the library's code, so it is
    // preferred.
    const auto failed = [&](const std::string& what, int code) {
        if (c.sink.error != 0)
            return Error{"cannot write '" + path + "': " + std::strerror(c.sink.error)};
        return Error{"cannot write '" + path + "': " + what + ": " + av_error_text(code)};
    };
    int code = avformat_alloc_output_context2(&c.format, nullptr, format.muxer, nullptr);
    if (code < 0 || c.format == nullptr) return failed("no muxer", code);
    auto* buffer = static_cast<uint8_t*>(av_malloc(io_buffer_size));
    if (buffer == nullptr) return failed("out of memory", AVERROR(ENOMEM));
    // Without a seek callback the muxer treats the output as a stream and does not go back to fill
    // in sizes.
    c.format->pb = avio_alloc_context(buffer, io_buffer_size, 1, &c.sink, nullptr, sink_write,
                                      c.file.seekable() ? sink_seek : nullptr);
    if (c.format->pb == nullptr) {
        av_free(buffer);
        return failed("out of memory", AVERROR(ENOMEM));
    }
    c.format->pb->seekable = c.file.seekable() ? AVIO_SEEKABLE_NORMAL : 0;
    // CUSTOM_IO tells libavformat that pb is the caller's to close. BITEXACT asks the muxer to
    // leave out data that varies from run to run.
    c.format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;

    // open_output_again() gets the descriptor from here, so it must be set before the muxer can
    // open the output a second time.
    c.format->opaque = &c.sink;
    c.format->io_open = open_output_again;
    c.format->io_close2 = close_output_again;

    // The picture.
    const AVCodec* video_codec = avcodec_find_encoder_by_name(format.video_encoder);
    c.video = avcodec_alloc_context3(video_codec);
    if (c.video == nullptr) return failed("out of memory", AVERROR(ENOMEM));
    c.video->width = width;
    c.video->height = height;
    c.video->time_base = video_time_base(format.container);
    c.video->framerate = {70'086, 1'000};  // the display's rate, where a picture changes each frame
    c.video->sample_aspect_ratio = {1, 1};
    AVDictionary* video_options = nullptr;
    if (gif) {
        c.video->pix_fmt = AV_PIX_FMT_PAL8;
    } else if (yuv) {
        c.video->pix_fmt = AV_PIX_FMT_YUV420P;
        c.video->color_range = AVCOL_RANGE_MPEG;
        c.video->colorspace = AVCOL_SPC_BT709;
        c.video->color_primaries = AVCOL_PRI_BT709;
        c.video->color_trc = AVCOL_TRC_BT709;
        c.video->gop_size = 600;  // a key frame at least every ~9 s of changes
        if (format.container == VideoContainer::mp4) {
            av_dict_set(&video_options, "preset", "veryfast", 0);
            av_dict_set(&video_options, "crf", "18", 0);
            av_dict_set(&video_options, "tune", "animation", 0);
        } else {
            av_dict_set(&video_options, "deadline", "realtime", 0);
            av_dict_set(&video_options, "cpu-used", "8", 0);
            av_dict_set(&video_options, "row-mt", "1", 0);
            av_dict_set(&video_options, "crf", "24", 0);
            // For VP9, a crf with a bit rate of 0 means constant quality; with a rate set, the crf
            // would only be a limit within it.
            c.video->bit_rate = 0;
        }
    } else {
        c.video->pix_fmt = AV_PIX_FMT_0RGB32;  // 0xXXRRGGBB words, as the frame holds them
        c.video->colorspace = AVCOL_SPC_RGB;
        c.video->color_range = AVCOL_RANGE_JPEG;
        c.video->gop_size = 1;
        // FFV1 has slices and their checksums from version 3 on, so the two options below depend
        // on this one.
        av_dict_set(&video_options, "level", "3", 0);
        av_dict_set(&video_options, "slicecrc", "1", 0);
        av_dict_set(&video_options, "slices", "4", 0);
    }
    // Four threads: the picture changes seldom, so more add memory, not speed.
    c.video->thread_count = 4;
    // Such containers store the codec's headers once, in the track's description. The flag must be
    // set before the encoder opens, which is when those headers are made.
    if ((c.format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        c.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // The call removes the options it recognises and leaves the others in the dictionary, which is
    // still to be freed.
    code = avcodec_open2(c.video, video_codec, &video_options);
    av_dict_free(&video_options);
    if (code < 0)
        return failed(std::string("cannot start the ") + format.video_encoder + " encoder", code);
    c.video_stream = avformat_new_stream(c.format, nullptr);
    if (c.video_stream == nullptr) return failed("out of memory", AVERROR(ENOMEM));
    c.video_stream->time_base = c.video->time_base;
    c.video_stream->avg_frame_rate = {0, 1};
    // Only an opened encoder has its final parameters and headers, so the copy cannot be made
    // earlier.
    avcodec_parameters_from_context(c.video_stream->codecpar, c.video);
    if (yuv) {
        c.to_yuv = sws_getContext(
            width, height, AV_PIX_FMT_0RGB32, width, height, AV_PIX_FMT_YUV420P,
            SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
        if (c.to_yuv == nullptr) return failed("no colour conversion", AVERROR(EINVAL));
        // Full-range RGB in (1), limited-range BT.709 out (0), to match the tags set on the
        // encoder. Otherwise swscale would use its default matrix, and players that follow the
        // tags would show shifted colours. 1 << 16 is a factor of 1.0 for contrast and saturation.
        sws_setColorspaceDetails(c.to_yuv, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    }

    // The sound.
    if (format.audio_encoder != nullptr) {
        const AVCodec* audio_codec = avcodec_find_encoder_by_name(format.audio_encoder);
        c.audio = avcodec_alloc_context3(audio_codec);
        if (c.audio == nullptr) return failed("out of memory", AVERROR(ENOMEM));
        c.audio->sample_rate = audio_rate;
        c.audio->ch_layout = AV_CHANNEL_LAYOUT_MONO;
        // Starts with the encoder's first format and switches to S16 where that is listed, so the
        // samples keep their form. FFmpeg's AAC encoder takes planar float only, and there the
        // converter below does real work.
        c.audio->sample_fmt =
            audio_codec->sample_fmts != nullptr ? audio_codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        for (const AVSampleFormat* f = audio_codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE;
             ++f) {
            if (*f == AV_SAMPLE_FMT_S16) c.audio->sample_fmt = AV_SAMPLE_FMT_S16;
        }
        // One tick is one sample, so audio_pts_ can simply count samples.
        c.audio->time_base = {1, audio_rate};
        if (format.container == VideoContainer::mp4) c.audio->bit_rate = 160'000;
        if (format.container == VideoContainer::webm) c.audio->bit_rate = 128'000;
        if (format.container == VideoContainer::mkv) c.audio->bits_per_raw_sample = 16;
        if ((c.format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
            c.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        AVDictionary* audio_options = nullptr;
        // FFmpeg's own AAC encoder: its fast coder is many times quicker than
        // the default search, and transparent at this rate for a song of pure tones.
        if (format.container == VideoContainer::mp4) {
            av_dict_set(&audio_options, "aac_coder", "fast", 0);
        }
        code = avcodec_open2(c.audio, audio_codec, &audio_options);
        av_dict_free(&audio_options);
        if (code < 0)
            return failed(std::string("cannot start the ") + format.audio_encoder + " encoder",
                          code);
        c.audio_stream = avformat_new_stream(c.format, nullptr);
        if (c.audio_stream == nullptr) return failed("out of memory", AVERROR(ENOMEM));
        c.audio_stream->time_base = c.audio->time_base;
        avcodec_parameters_from_context(c.audio_stream->codecpar, c.audio);
        // Rate and channels are the same on both sides and only the sample format may differ. So
        // as many samples come out as go in, which send_audio_frame() checks.
        code =
            swr_alloc_set_opts2(&c.to_audio, &c.audio->ch_layout, c.audio->sample_fmt, audio_rate,
                                &c.audio->ch_layout, AV_SAMPLE_FMT_S16, audio_rate, 0, nullptr);
        if (code < 0 || swr_init(c.to_audio) < 0) return failed("no sample conversion", code);
    }

    AVDictionary* muxer_options = nullptr;
    if (format.container == VideoContainer::mp4)
        av_dict_set(&muxer_options, "movflags", "+faststart", 0);
    if (gif) av_dict_set(&muxer_options, "loop", "0", 0);
    // The muxer may replace the streams' time bases here, which is why drain() rescales from the
    // encoder's to the stream's.
    code = avformat_write_header(c.format, &muxer_options);
    av_dict_free(&muxer_options);
    if (code < 0) return failed("cannot begin the file", code);
    // From here on the destructor owes the muxer a trailer.
    c.header_written = true;

    c.packet = av_packet_alloc();
    if (c.packet == nullptr) return failed("out of memory", AVERROR(ENOMEM));
    return writer;
}

// Defined here because unique_ptr can delete Codecs only where the type is complete.
VideoWriter::~VideoWriter() = default;

int64_t VideoWriter::min_ticks() const {
    // GIF players show a frame of a delay under 2 hundredths for 10 of them.
    return format_.container == VideoContainer::gif ? 2 : 1;
}

// Keeps only the first reason, since later failures mostly follow from it. An errno from the file
// goes before the reason given.
Status VideoWriter::fail(const std::string& reason) {
    if (!failed_) {
        failed_ = true;
        first_error_ = "cannot write '" + path_ + "': " +
                       (codecs_->sink.error != 0 ? std::strerror(codecs_->sink.error) : reason);
    }
    return Error{first_error_};
}

// Takes the picture as it stands in dots_ or rgb_ and holds it until its successor gives its
// length. For a GIF, pictures at 0, 14 and 29 ms fall on ticks 0, 1 and 3. The second is closer
// than 2 ticks, so it replaces the first and takes over time 0; the third then sends it off with a
// duration of 3. Times must not go backwards.
Status VideoWriter::add_picture(int64_t ns) {
    if (failed_) return Error{first_error_};
    Codecs& c = *codecs_;
    int64_t pts = ticks_of_ns(ns, c.video->time_base);
    if (have_pending_ && pts - pending_pts_ < min_ticks()) {
        // Too soon after the picture before, which is then never seen: in
        // the same tick, or (GIF) under the shortest delay players keep. The
        // clip's first picture keeps time 0.
        av_frame_free(&c.pending);
        have_pending_ = false;
        if (frames_ == 0) pts = pending_pts_;
    }
    if (have_pending_) {
        if (const Status sent = write_pending_picture(pts); !sent) return sent;
    }

    // A new frame for each picture, as the encoder may still hold a reference to one sent before.
    AVFrame* frame = av_frame_alloc();
    if (frame == nullptr) return fail("out of memory");
    frame->format = c.video->pix_fmt;
    frame->width = frame_width_;
    frame->height = frame_height_;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return fail("out of memory");
    }
    const size_t width = size_t(frame_width_);
    if (c.video->pix_fmt == AV_PIX_FMT_PAL8) {
        // Copied row by row, because the frame's lines may be padded beyond the width.
        for (int y = 0; y < frame_height_; ++y) {
            std::memcpy(frame->data[0] + size_t(y) * size_t(frame->linesize[0]),
                        &dots_[size_t(y) * width], width);
        }
        // PAL8 keeps its 256 colours in the second plane. Entries past the VGA's palette are set
        // to black, so that none is left undefined.
        auto* palette = reinterpret_cast<uint32_t*>(frame->data[1]);
        for (size_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u;
        for (size_t i = 0; i < vga_palette.size(); ++i) {
            palette[i] = 0xFF000000u | uint32_t(vga_palette[i].r) << 16 |
                         uint32_t(vga_palette[i].g) << 8 | vga_palette[i].b;
        }
    } else if (c.to_yuv != nullptr) {
        const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(rgb_.data())};
        const int source_pitch[1] = {int(width * sizeof(uint32_t))};
        sws_scale(c.to_yuv, source, source_pitch, 0, frame_height_, frame->data, frame->linesize);
    } else {
        for (int y = 0; y < frame_height_; ++y) {
            std::memcpy(frame->data[0] + size_t(y) * size_t(frame->linesize[0]),
                        &rgb_[size_t(y) * width], width * sizeof(uint32_t));
        }
    }
    frame->pts = pts;
    c.pending = frame;
    pending_pts_ = pts;
    have_pending_ = true;
    return {};
}

// Sends the held picture, shown until next_pts, and gives up the frame whether or not the encoder
// takes it. A caller must have a picture pending.
Status VideoWriter::write_pending_picture(int64_t next_pts) {
    Codecs& c = *codecs_;
    const int64_t duration = next_pts - pending_pts_;
    // Noted before sending, since drain() below may already receive this picture's packet.
    c.durations[pending_pts_] = duration;
    c.pending->pkt_duration = duration;
    const int code = avcodec_send_frame(c.video, c.pending);
    av_frame_free(&c.pending);
    have_pending_ = false;
    if (code < 0) return fail("the picture was refused: " + av_error_text(code));
    ++frames_;
    return drain(0);
}

// Moves the packets that are ready from one encoder to the muxer; stream 0 is the picture, any
// other the sound. EAGAIN means the encoder wants more input and EOF that it has been emptied, and
// both end the loop without an error.
Status VideoWriter::drain(int stream) {
    Codecs& c = *codecs_;
    AVCodecContext* encoder = stream == 0 ? c.video : c.audio;
    AVStream* out = stream == 0 ? c.video_stream : c.audio_stream;
    for (;;) {
        int code = avcodec_receive_packet(encoder, c.packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return {};
        if (code < 0) return fail("the encoder failed: " + av_error_text(code));
        if (stream == 1 && format_.container == VideoContainer::webm) {
            // Opus primes itself with samples that come before 0. The block
            // times hold them from 0 on, and the track's codec delay says
            // how many a player drops (and how far it moves every time back).
            // Left negative, the muxer would move every stream, the
            // pictures late by the delay.
            c.packet->pts += encoder->initial_padding;
            c.packet->dts += encoder->initial_padding;
        }
        if (stream == 0) {
            // The durations are kept in the encoder's ticks, so the lookup has to come before the
            // rescaling.
            const auto known = c.durations.find(c.packet->pts);
            if (known != c.durations.end()) {
                c.packet->duration = known->second;
                c.durations.erase(known);
            }
        }
        av_packet_rescale_ts(c.packet, encoder->time_base, out->time_base);
        c.packet->stream_index = out->index;
        // Takes over the packet's data and leaves the packet blank, so the same one serves the
        // next round. The muxer may hold data back to put both streams in order of time.
        code = av_interleaved_write_frame(c.format, c.packet);
        if (code < 0) return fail("the muxer failed: " + av_error_text(code));
    }
}

// Collects samples until they fill whole encoder frames. With a frame size of 1024 and 2500
// samples waiting, two frames go out and 452 stay for the next call. Without a sound track the
// samples are dropped.
Status VideoWriter::add_audio(const int16_t* samples, size_t count) {
    if (failed_) return Error{first_error_};
    Codecs& c = *codecs_;
    if (c.audio == nullptr) return {};
    audio_pending_.insert(audio_pending_.end(), samples, samples + count);
    // A frame size of 0 means that the encoder takes any length.
    const auto frame_size = size_t(c.audio->frame_size > 0 ? c.audio->frame_size : 4096);
    size_t used = 0;
    while (audio_pending_.size() - used >= frame_size) {
        if (const Status sent = send_audio_frame(&audio_pending_[used], int(frame_size)); !sent) {
            return sent;
        }
        used += frame_size;
    }
    // Removed once after the loop, so the remainder is moved a single time, not once per frame.
    audio_pending_.erase(audio_pending_.begin(), audio_pending_.begin() + ptrdiff_t(used));
    return {};
}

Status VideoWriter::send_audio_frame(const int16_t* samples, int count) {
    Codecs& c = *codecs_;
    AVFrame* frame = av_frame_alloc();
    if (frame == nullptr) return fail("out of memory");
    frame->format = c.audio->sample_fmt;
    frame->nb_samples = count;
    frame->sample_rate = c.audio->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &c.audio->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return fail("out of memory");
    }
    const auto* in = reinterpret_cast<const uint8_t*>(samples);
    const int converted = swr_convert(c.to_audio, frame->data, count, &in, count);
    frame->pts = audio_pts_;
    audio_pts_ += count;
    // A short conversion would leave part of the frame unfilled, so it counts as a failure and is
    // not sent.
    const int code = converted == count ? avcodec_send_frame(c.audio, frame) : AVERROR(EINVAL);
    av_frame_free(&frame);
    if (code < 0) return fail("the sound was refused: " + av_error_text(code));
    return drain(1);
}

Status VideoWriter::finish(int64_t end_ns) {
    if (failed_) return Error{first_error_};
    Codecs& c = *codecs_;
    if (have_pending_) {
        // The last picture gets at least the shortest duration: in a GIF, one pending at tick 250
        // of a clip ending at tick 251 ends at 252.
        const int64_t end =
            std::max(ticks_of_ns(end_ns, c.video->time_base), pending_pts_ + min_ticks());
        if (format_.container == VideoContainer::gif) {
            // GIF delays are taken from the next frame's time; the last one's is given.
            av_opt_set_int(c.format->priv_data, "final_delay", end - pending_pts_, 0);
        }
        if (const Status sent = write_pending_picture(end); !sent) return sent;
    }
    // A null frame tells the encoder that no more input comes, so drain() gets the packets it was
    // holding back.
    if (avcodec_send_frame(c.video, nullptr) < 0) return fail("the encoder failed");
    if (const Status drained = drain(0); !drained) return drained;
    if (c.audio != nullptr) {
        const auto frame_size = size_t(c.audio->frame_size > 0 ? c.audio->frame_size : 4096);
        if (!audio_pending_.empty()) {
            // The last frame may be short where the encoder allows it; else
            // it is filled with silence.
            if ((c.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) == 0 &&
                (c.audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) == 0) {
                // add_audio() has sent all whole frames, so what is left is shorter than one and
                // this only lengthens it.
                audio_pending_.resize(frame_size, 0);
            }
            if (const Status sent =
                    send_audio_frame(audio_pending_.data(), int(audio_pending_.size()));
                !sent) {
                return sent;
            }
            audio_pending_.clear();
        }
        if (avcodec_send_frame(c.audio, nullptr) < 0) return fail("the encoder failed");
        if (const Status drained = drain(1); !drained) return drained;
    }
    // Set before the call, so that the destructor does not write a second trailer even if this one
    // fails.
    c.trailer_written = true;
    if (const int code = av_write_trailer(c.format); code < 0) {
        return fail("cannot finish the file: " + av_error_text(code));
    }
    // Pushes out the bytes still in the I/O buffer. A write that fails now shows only in the
    // sink's error, so that is looked at before the commit.
    avio_flush(c.format->pb);
    if (c.sink.error != 0) return fail("");
    return c.file.commit();
}

}  // namespace bbsad
