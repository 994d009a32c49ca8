// libavformat and libavcodec, read side: each stream's decoder, the pictures
// converted to RGB by libswscale with the colour details the stream is tagged
// with, the sound to 16-bit by libswresample.
#include "decoded_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace bbsad::testing_video {
namespace {

std::string error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Converts the pixel format at unchanged size, so each output pixel comes from the frame's pixel
// at the same place. The caller keeps ownership of the frame, and the picture holds its own copy
// of the pixels.
Picture to_rgb(const AVFrame* frame) {
    Picture picture;
    picture.width = frame->width;
    picture.height = frame->height;
    picture.pixels.resize(size_t(frame->width) * size_t(frame->height));
    SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                     frame->width, frame->height, AV_PIX_FMT_0RGB32,
                                     SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                     nullptr, nullptr);
    // A frame without a matrix tag is converted with swscale's default coefficients.
    const int space =
        frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : int(frame->colorspace);
    // The source counts as full range only when tagged JPEG, and anything else as limited; the RGB
    // side is full range. Brightness 0 with contrast and saturation at 1 << 16, which is 1.0 in
    // 16.16 fixed point, leaves the values unadjusted.
    sws_setColorspaceDetails(sws, sws_getCoefficients(space),
                             frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(picture.pixels.data())};
    // Four bytes a pixel and no padding between rows, so pixel (x, y) is at y * width + x.
    const int pitch[1] = {frame->width * 4};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, out, pitch);
    sws_freeContext(sws);
    // The format leaves the top byte without meaning; clearing it lets whole words be compared.
    for (uint32_t& p : picture.pixels) p &= 0xFFFFFFu;
    return picture;
}

// libavutil returns null for a value it has no name for, which must not reach std::string.
std::string range_name(AVColorRange range) {
    const char* name = av_color_range_name(range);
    return name != nullptr ? name : "?";
}

std::string space_name(AVColorSpace space) {
    const char* name = av_color_space_name(space);
    return name != nullptr ? name : "?";
}

}  // namespace

DecodedVideo decode_video(const std::string& path, const std::vector<double>& moments) {
    DecodedVideo out;
    AVFormatContext* format = nullptr;
    if (int code = avformat_open_input(&format, path.c_str(), nullptr, nullptr); code < 0) {
        out.error = "cannot open: " + error_text(code);
        return out;
    }
    avformat_find_stream_info(format, nullptr);
    // A negative index means there is no such stream. Missing video is an error, while missing
    // sound just leaves the audio fields at their defaults.
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video < 0) {
        out.error = "no video stream";
        avformat_close_input(&format);
        return out;
    }
    AVCodecContext* decoders[2] = {nullptr, nullptr};
    const int streams[2] = {video, audio};
    // Slot 0 is the picture and slot 1 the sound, in streams, decoders and receive alike.
    for (int i = 0; i < 2; ++i) {
        if (streams[i] < 0) continue;
        const AVCodecParameters* par = format->streams[streams[i]]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        decoders[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[i], par);
        // The unit of the packets' timestamps, which the decoder needs to move a frame's time when
        // it drops leading samples.
        decoders[i]->pkt_timebase = format->streams[streams[i]]->time_base;
        avcodec_open2(decoders[i], codec, nullptr);
        (i == 0 ? out.video_codec : out.audio_codec) = codec->name;
    }
    const AVCodecParameters* vpar = format->streams[video]->codecpar;
    out.width = vpar->width;
    out.height = vpar->height;
    out.color_range = range_name(vpar->color_range);
    out.color_space = space_name(vpar->color_space);
    // The container counts in microseconds, so 1500000 becomes 1.5; an unknown length becomes 0.
    out.duration = format->duration == AV_NOPTS_VALUE ? 0 : double(format->duration) / AV_TIME_BASE;
    if (audio >= 0) out.audio_rate = format->streams[audio]->codecpar->sample_rate;

    const AVRational video_base = format->streams[video]->time_base;
    AVFrame* frame = av_frame_alloc();
    AVFrame* previous = av_frame_alloc();
    bool have_previous = false;
    size_t next_moment = 0;
    SwrContext* swr = nullptr;
    bool first_audio = true;

    // A frame is on show until the next one starts, so moments are answered one frame late, from
    // `previous`. With frames at 0, 0.5 and 1.0 and moments 0.4 and 0.5, the frame at 0.5 settles
    // only 0.4; the one at 1.0 then gives 0.5 the frame at 0.5. next_moment only moves forward,
    // hence the ascending order.
    const auto take_video = [&](AVFrame* f) {
        const int64_t ts = f->best_effort_timestamp;
        const double time = double(ts) * av_q2d(video_base);
        while (have_previous && next_moment < moments.size() && moments[next_moment] < time) {
            out.pictures.push_back(to_rgb(previous));
            ++next_moment;
        }
        out.frame_times.push_back(time);
        // av_frame_move_ref does not release what its target holds, so that goes first. The move
        // leaves f blank for the next receive.
        av_frame_unref(previous);
        av_frame_move_ref(previous, f);
        have_previous = true;
    };
    const auto take_audio = [&](AVFrame* f) {
        if (first_audio) {
            first_audio = false;
            out.audio_start =
                double(f->best_effort_timestamp) * av_q2d(format->streams[audio]->time_base);
            // Layout and rate are the same on both sides, so only the sample format changes and no
            // samples are added or lost.
            swr_alloc_set_opts2(&swr, &f->ch_layout, AV_SAMPLE_FMT_S16, f->sample_rate,
                                &f->ch_layout, AVSampleFormat(f->format), f->sample_rate, 0,
                                nullptr);
            swr_init(swr);
        }
        const size_t at = out.audio.size();
        out.audio.resize(at + size_t(f->nb_samples) * size_t(f->ch_layout.nb_channels));
        auto* dst = reinterpret_cast<uint8_t*>(&out.audio[at]);
        const int n = swr_convert(swr, &dst, f->nb_samples,
                                  const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        // swr_convert returns samples per channel, which for mono is the number of values written;
        // a negative result adds nothing.
        out.audio.resize(at + size_t(n > 0 ? n : 0));
        av_frame_unref(f);
    };
    const auto receive = [&](int which) {
        // One packet may yield no frame or several. Emptying the decoder here means it can accept
        // the next packet.
        while (avcodec_receive_frame(decoders[which], frame) == 0) {
            if (which == 0) {
                take_video(frame);
            } else {
                take_audio(frame);
            }
        }
    };

    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == video && packet->pts != AV_NOPTS_VALUE) {
            // Packets come in decoding order, so the last one read need not be the last one shown;
            // hence the maximum.
            out.end_time =
                std::max(out.end_time, double(packet->pts + packet->duration) * av_q2d(video_base));
        }
        for (int i = 0; i < 2; ++i) {
            if (decoders[i] != nullptr && packet->stream_index == streams[i]) {
                avcodec_send_packet(decoders[i], packet);
                receive(i);
            }
        }
        av_packet_unref(packet);
    }
    for (int i = 0; i < 2; ++i) {
        if (decoders[i] == nullptr) continue;
        // A null packet starts draining, which brings out the frames a decoder still holds back.
        avcodec_send_packet(decoders[i], nullptr);
        receive(i);
    }
    // Moments from the last frame's start onwards have no later frame to settle them, so they get
    // the last frame. If nothing was decoded, pictures stays empty.
    while (have_previous && next_moment < moments.size()) {
        out.pictures.push_back(to_rgb(previous));
        ++next_moment;
    }

    av_packet_free(&packet);
    av_frame_free(&frame);
    av_frame_free(&previous);
    swr_free(&swr);
    for (AVCodecContext*& decoder : decoders) avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return out;
}

}  // namespace bbsad::testing_video
