// --render-video read back with FFmpeg's own decoders: the lossless file's
// pictures are --screenshot's at every moment asked, its sound
// --render-audio's sample for sample; the GIF's frames are the dots; the
// lossy files come near both, in sync; every frame is at a display time.
// Short clips (--at, --seconds) keep the suite quick.
#include <gtest/gtest.h>
#include <pty.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "decoded_video.h"
#include "host/video/video_format.h"
#include "support/command.h"
#include "support/one_line_exit.h"
#include "support/png_file.h"
#include "support/read_file.h"
#include "support/scratch_dir.h"

namespace bbsad {
namespace {

namespace fs = std::filesystem;
using testing_video::decode_video;
using testing_video::DecodedVideo;
using testing_video::Picture;

const std::string bbsad = std::string(BBSAD_BUILD_DIR) + "/bbsad";
// 359200 / 25175000 is about 14.268 ms, or some 70.09 frames a second. The time checks below all
// measure against multiples of this.
constexpr double frame_seconds = 800.0 * 449.0 / 25'175'000.0;  // one display frame
constexpr int audio_rate = 48'000;

// Both output streams land in the result's output, so comparing it with "" checks that the program
// was silent on each.
CommandResult run(const std::string& arguments) {
    return run_command(bbsad + " " + arguments + " 2>&1 </dev/null");
}

// Fixed notation with six decimals, so a moment reaches the command line to the microsecond.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// The buffer is sized by frames and read by items, which agree for a mono file. It then shrinks to
// what was really read; a file that cannot be opened gives an empty vector, which the comparisons
// with decoded sound then report.
std::vector<int16_t> read_samples(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<int16_t> samples(size_t(info.frames));
    samples.resize(size_t(sf_read_short(file, samples.data(), sf_count_t(samples.size()))));
    sf_close(file);
    return samples;
}

// --screenshot at a moment of the show: 0 the dots (as 0xRRGGBB), else at 4:3.
Picture screenshot(const ScratchDir& dir, double at, int scale) {
    // Each call writes over the same file; the picture is already in memory when the next one
    // starts.
    const std::string path = dir.file("shot.png");
    const CommandResult r = run("--screenshot " + path + " --at " + number(at) +
                                (scale > 0 ? " --scale " + std::to_string(scale) : ""));
    EXPECT_EQ(r.status, 0) << r.output;
    const testing_png::PngFile png = testing_png::read_png(path);
    Picture picture{png.width, png.height, png.pixels};
    // The same mask as in the video's pictures, so that the two compare word for word.
    for (uint32_t& p : picture.pixels) p &= 0xFFFFFFu;
    return picture;
}

// Each dot n×n.
Picture enlarged(const Picture& dots, int n) {
    Picture out{dots.width * n, dots.height * n, {}};
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Integer division maps each n×n block to one dot: with n = 2, columns 0 and 1 read
            // dot 0, and columns 2 and 3 read dot 1.
            out.pixels[size_t(y) * size_t(out.width) + size_t(x)] =
                dots.pixels[size_t(y / n) * size_t(dots.width) + size_t(x / n)];
        }
    }
    return out;
}

// The pixels that differ (the video's own may be wider or taller by the
// black it was padded with: only the picture's area counts).
size_t differing(const Picture& video, const Picture& expected) {
    // A video smaller than the picture can never pass as equal, and the loops below would read
    // past its pixels.
    if (video.width < expected.width || video.height < expected.height) return SIZE_MAX;
    size_t count = 0;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            // Each picture is indexed by its own width, since padding makes the video's rows
            // longer.
            count += video.pixels[size_t(y) * size_t(video.width) + size_t(x)] !=
                     expected.pixels[size_t(y) * size_t(expected.width) + size_t(x)];
        }
    }
    return count;
}

// Peak signal-to-noise ratio in dB over the three colour channels together, higher being closer.
// If every channel is off by 8, the mean square is 64 and the result 10 * log10(65025 / 64), about
// 30.1 dB. The video must be at least as large as `expected`, whose area alone is scored.
double psnr(const Picture& video, const Picture& expected) {
    double sum = 0;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const uint32_t a = video.pixels[size_t(y) * size_t(video.width) + size_t(x)];
            const uint32_t b = expected.pixels[size_t(y) * size_t(expected.width) + size_t(x)];
            for (int shift : {0, 8, 16}) {
                const double d = double((a >> shift) & 0xFF) - double((b >> shift) & 0xFF);
                sum += d * d;
            }
        }
    }
    const double mse = sum / (3.0 * expected.width * expected.height);
    // Equal pictures would divide by zero, so they get 99, which is also where the test's running
    // minimum starts.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// How far (in samples) `decoded` lags `reference` at best match within
// ±`reach`, and the signal-to-noise ratio there, in dB.
struct Alignment {
    int lag = 0;
    double snr = 0;
};
// Tries each lag in turn and keeps the one with the best ratio. A positive lag pairs reference[i]
// with a later decoded sample, so the decoded sound is late. When the vectors are too short for
// the window, no sample is compared, the ratio is minus infinity and the result stays at -1e9,
// which no floor accepts.
Alignment align(const std::vector<int16_t>& decoded, const std::vector<int16_t>& reference,
                int reach) {
    Alignment best{0, -1e9};
    const size_t length = std::min(decoded.size(), reference.size());
    for (int lag = -reach; lag <= reach; ++lag) {
        double signal = 0;
        double noise = 0;
        // Leaving out `reach` samples at both ends keeps i + lag inside the vectors for every lag,
        // and scores all lags on the same reference samples.
        for (size_t i = size_t(reach); i + size_t(reach) < length; ++i) {
            const double ref = reference[i];
            const double got = decoded[size_t(ptrdiff_t(i) + lag)];
            signal += ref * ref;
            noise += (got - ref) * (got - ref);
        }
        // An exact match has no noise; the lower bound of 1 keeps the division finite.
        const double snr = 10 * std::log10(signal / std::max(noise, 1.0));
        if (snr > best.snr) best = {lag, snr};
    }
    return best;
}

// The distance from a clip time to the nearest display frame's start.
double off_display_time(double clip_time, double at) {
    // Display frames are counted from the show's start, so the clip's own start is added first.
    // With `at` 0, a time of 0.143 s is 10.02 frames in, about 0.3 ms from the start of frame 10.
    const double frames = (clip_time + at) / frame_seconds;
    return std::abs(frames - std::round(frames)) * frame_seconds;
}

// A clip of the show and moments inside it (seconds of the clip, each in
// the middle of a display frame, so that no frame edge is in doubt).
struct Clip {
    const char* name;
    double at;
    double seconds;
    std::vector<double> moments;
};

// Finds the display frame that holds at + t and returns its middle as a clip time, at most half a
// frame from t. For at = 2.0 and t = 0, 2.0 s is 140.17 frames in, so the result is 140.5 frames,
// or 2.00467 s, less 2.0: 0.00467 s.
double middle_of_frame_after(double at, double t) {
    return (std::floor((at + t) / frame_seconds) + 0.5) * frame_seconds - at;
}

std::vector<Clip> clips() {
    std::vector<Clip> table = {
        {"walk", 2.0, 1.5, {0.0, 0.4, 0.9, 1.3}},
        {"mid-bubble", 29.8, 0.6, {0.1, 0.5}},
        // The show ends at 68.19 s: the last frames of the show, then the
        // closing screen with its cursor on and off.
        {"closing screen", 67.9, 1.2, {0.1, 0.5, 0.65, 0.8, 1.0}},
    };
    for (Clip& clip : table) {
        // The moments lie many frames apart, so a shift of half a frame at most keeps them
        // ascending, as decode_video requires.
        for (double& t : clip.moments) t = middle_of_frame_after(clip.at, t);
    }
    return table;
}

// Renders clips with the program and prepares the sound to compare them with. File names are fixed
// within a test's folder, so a later render with the same extension replaces the earlier file:
// decode each one before rendering the next.
class VideoFiles : public ::testing::Test {
protected:
    ScratchDir dir_;

    std::string render(const Clip& clip, const std::string& extension, int scale) {
        // The extension is what selects the container and codecs.
        const std::string path = dir_.file(std::string("clip") + extension);
        const CommandResult r =
            run("--render-video " + path + " --at " + number(clip.at) + " --seconds " +
                number(clip.seconds) + " --scale " + std::to_string(scale));
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
        return path;
    }

    // --render-audio to the clip's end, from the clip's first sample on.
    std::vector<int16_t> rendered_audio(const Clip& clip) {
        const std::string path = dir_.file("song.wav");
        // The sound is rendered from the show's start, so --seconds is the clip's end, not its
        // length; the part before the clip is cut off below.
        const CommandResult r =
            run("--render-audio " + path + " --seconds " + number(clip.at + clip.seconds));
        EXPECT_EQ(r.status, 0) << r.output;
        std::vector<int16_t> samples = read_samples(path);
        // Rounded, because a product such as 29.8 * 48000 may come out a hair below 1430400, and
        // truncation would then shift everything by one sample.
        const auto first = size_t(std::llround(clip.at * audio_rate));
        // If the file is shorter than the clip's start, everything is erased and the empty result
        // fails the comparison.
        samples.erase(samples.begin(),
                      samples.begin() + ptrdiff_t(std::min(first, samples.size())));
        return samples;
    }
};

TEST_F(VideoFiles, MatroskaIsTheScreenshotsAndTheAudioFileExactly) {
    for (const Clip& clip : clips()) {
        SCOPED_TRACE(clip.name);
        constexpr int scale = 2;
        const DecodedVideo video = decode_video(render(clip, ".mkv", scale), clip.moments);
        ASSERT_EQ(video.error, "");
        EXPECT_EQ(video.video_codec, "ffv1");
        EXPECT_EQ(video.audio_codec, "flac");
        // At 4:3, 800 rows call for 1066.67 columns, rounded to 1067.
        EXPECT_EQ(video.width, 1067);
        EXPECT_EQ(video.height, 800);
        // ASSERT, since the loop below indexes pictures by moment and must not run past a short
        // list.
        ASSERT_EQ(video.pictures.size(), clip.moments.size());
        for (size_t i = 0; i < clip.moments.size(); ++i) {
            SCOPED_TRACE("at " + number(clip.at + clip.moments[i]));
            // Moments are clip times while --screenshot takes show times, so clip.at is added.
            EXPECT_EQ(
                differing(video.pictures[i], screenshot(dir_, clip.at + clip.moments[i], scale)),
                0u);
        }
        EXPECT_EQ(video.audio_rate, audio_rate);
        // The samples are compared from index 0 on, which only means sync if the first of them is
        // shown at time 0.
        EXPECT_EQ(video.audio_start, 0.0);
        const std::vector<int16_t> expected = rendered_audio(clip);
        EXPECT_EQ(video.audio.size(), expected.size());
        // Comparing inside EXPECT_TRUE keeps a failure to one phrase instead of a listing of
        // samples; the sizes are reported by the line above.
        EXPECT_TRUE(video.audio == expected) << "the samples differ";
        EXPECT_NEAR(video.duration, clip.seconds, 0.001);
    }
}

TEST_F(VideoFiles, GifIsTheDotsEnlargedAtTheirTimes) {
    for (const Clip& clip : clips()) {
        SCOPED_TRACE(clip.name);
        constexpr int scale = 2;
        const std::string path = render(clip, ".gif", scale);
        const DecodedVideo video = decode_video(path, clip.moments);
        ASSERT_EQ(video.error, "");
        EXPECT_EQ(video.video_codec, "gif");
        EXPECT_EQ(video.audio_codec, "");
        // Twice 720 by 400: the dots themselves, without the 4:3 stretch of the other formats.
        EXPECT_EQ(video.width, 1440);
        EXPECT_EQ(video.height, 800);
        ASSERT_EQ(video.pictures.size(), clip.moments.size());
        for (size_t i = 0; i < clip.moments.size(); ++i) {
            SCOPED_TRACE("at " + number(clip.at + clip.moments[i]));
            // Scale 0 makes the screenshot helper leave out --scale and return the plain dots,
            // which are then enlarged by the factor the GIF was rendered with.
            EXPECT_EQ(differing(video.pictures[i],
                                enlarged(screenshot(dir_, clip.at + clip.moments[i], 0), scale)),
                      0u);
        }
        // Delays are whole hundredths, each frame within 10 ms of its
        // display time however many came before; the clip keeps its length.
        for (size_t i = 1; i < video.frame_times.size(); ++i) {
            // Frame 0 is left out: it starts with the clip, and clip.at need not be the start of a
            // display frame. For the clip at 2.0 s it is 140.17 frames in.
            EXPECT_LE(off_display_time(video.frame_times[i], clip.at), 0.010)
                << "frame " << i << " at " << video.frame_times[i];
        }
        EXPECT_NEAR(video.end_time, clip.seconds, 0.010);
        EXPECT_NEAR(video.duration, clip.seconds, 0.010);
        // This application extension carries a GIF's loop count; without it players show the
        // animation once.
        EXPECT_NE(read_file(path).find("NETSCAPE2.0"), std::string::npos) << "no loop";
    }
}

// The whole show from 1 s on: a rounding error that accumulated would show
// by the end. No delay is under 2 hundredths (players show those for 10),
// the last (the closing screen's 10 ms, under the fade) included.
TEST_F(VideoFiles, GifDelaysDoNotAccumulateError) {
    const std::string path = dir_.file("show.gif");
    const CommandResult r = run("--render-video " + path + " --at 1");
    ASSERT_EQ(r.status, 0) << r.output;
    // No moments are given, so no picture is converted and only the times are collected.
    const DecodedVideo video = decode_video(path);
    ASSERT_EQ(video.error, "");
    // Makes sure that the loop has enough frames to say something, and that back() below has an
    // element.
    ASSERT_GT(video.frame_times.size(), 50u);
    double worst = 0;
    for (size_t i = 1; i < video.frame_times.size(); ++i) {
        worst = std::max(worst, off_display_time(video.frame_times[i], 1.0));
        // Times are whole ticks multiplied by the time base in floating point, so a delay of
        // exactly 0.02 s may come out slightly smaller.
        EXPECT_GE(video.frame_times[i] - video.frame_times[i - 1], 0.02 - 1e-9) << "frame " << i;
    }
    EXPECT_LE(worst, 0.010);
    // The last frame has no successor to measure against; its length comes from the end of its
    // packet.
    EXPECT_GE(video.end_time - video.frame_times.back(), 0.02 - 1e-9);
    // The show's end at 68.1974 s, less the 1 s skipped by --at.
    EXPECT_NEAR(video.end_time, 68.1974 - 1.0, 0.015);
}

// One container's expectations: the codecs it must hold and how near its pictures and sound must
// come.
struct Lossy {
    const char* extension;
    const char* video_codec;
    const char* audio_codec;
    double psnr_floor;  // dB, against --screenshot
    double snr_floor;   // dB, against --render-audio
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the parameter in its
// messages; otherwise it would print the struct's bytes.
void PrintTo(const Lossy& format, std::ostream* out) {
    *out << format.extension;
}

// Joins the rendering helpers to the parameter, so that the test body below runs once for each
// format.
class LossyVideo : public VideoFiles, public ::testing::WithParamInterface<Lossy> {};

TEST_P(LossyVideo, ComesNearTheScreenshotsAndTheSongInSync) {
    const Lossy& format = GetParam();
    for (const Clip& clip : clips()) {
        SCOPED_TRACE(clip.name);
        constexpr int scale = 2;
        const DecodedVideo video =
            decode_video(render(clip, format.extension, scale), clip.moments);
        ASSERT_EQ(video.error, "");
        EXPECT_EQ(video.video_codec, std::string(format.video_codec));
        EXPECT_EQ(video.audio_codec, std::string(format.audio_codec));
        EXPECT_EQ(video.width, 1068) << "1067 made even";
        EXPECT_EQ(video.height, 800);
        EXPECT_EQ(video.color_range, "tv");
        EXPECT_EQ(video.color_space, "bt709");
        ASSERT_EQ(video.pictures.size(), clip.moments.size());
        double least_psnr = 99;
        for (size_t i = 0; i < clip.moments.size(); ++i) {
            SCOPED_TRACE("at " + number(clip.at + clip.moments[i]));
            // psnr scores only the screenshot's 1067 columns, so the column added to reach an even
            // width does not count.
            const double value =
                psnr(video.pictures[i], screenshot(dir_, clip.at + clip.moments[i], scale));
            EXPECT_GE(value, format.psnr_floor);
            least_psnr = std::min(least_psnr, value);
        }
        for (size_t i = 1; i < video.frame_times.size(); ++i) {
            // Rounding to whole milliseconds moves a time by half a millisecond at most, which is
            // the margin here.
            EXPECT_LE(off_display_time(video.frame_times[i], clip.at), 0.0005)
                << "frame " << i << " at " << video.frame_times[i];
        }
        EXPECT_NEAR(video.frame_times.front(), 0.0, 0.0005);
        // A sound track ends on a whole codec frame, and 1024 samples of AAC last 21.3 ms at 48
        // kHz, so the file may run past the clip by about that much.
        EXPECT_NEAR(video.duration, clip.seconds, 0.025);
        // The sound against the song, on the pictures' time line: the clip's
        // first frame is its time 0.
        EXPECT_EQ(video.audio_rate, audio_rate);
        const std::vector<int16_t> expected = rendered_audio(clip);
        // How many samples after the first picture the sound starts. A start 10 ms late gives 480,
        // and as many zeros are put in front; a start 6.5 ms early gives -312, and the first 312
        // samples are dropped. After that, index 0 is the first picture's time in both vectors.
        const auto lead = std::lround((video.audio_start - video.frame_times.front()) * audio_rate);
        std::vector<int16_t> decoded(size_t(std::max(0L, lead)), 0);
        decoded.insert(decoded.end(), video.audio.begin() + std::max(0L, -lead), video.audio.end());
        // Searches 480 samples, or 10 ms, either way, while only 48 samples, or 1 ms, are accepted
        // below. A larger offset can thus still be measured and reported.
        const Alignment aligned = align(decoded, expected, audio_rate / 100);
        EXPECT_LE(std::abs(aligned.lag), audio_rate / 1000) << "offset in samples";
        EXPECT_GE(aligned.snr, format.snr_floor);
        // Printed when the test passes too, so that the distance to the floors can be seen.
        std::printf(
            "[ %s %s ] picture PSNR at least %.1f dB; A/V offset %d samples (%.3f ms), "
            "sound SNR %.1f dB\n",
            format.extension, clip.name, least_psnr, aligned.lag, 1000.0 * aligned.lag / audio_rate,
            aligned.snr);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, LossyVideo,
                         ::testing::Values(Lossy{".mp4", "h264", "aac", 30, 15},
                                           Lossy{".webm", "vp9", "opus", 30, 15}),
                         [](const auto& param_info) {
                             // Skips the dot, turning ".mp4" into "mp4": GoogleTest allows only
                             // letters, digits and underscores in such a name.
                             return std::string(param_info.param.extension + 1);
                         });

// The top-level boxes of an MP4 file, in order.
std::vector<std::string> mp4_boxes(const std::string& bytes) {
    std::vector<std::string> boxes;
    size_t at = 0;
    // A box header takes at least 8 bytes: a 4-byte size, then a 4-byte type. Fewer bytes than
    // that end the walk.
    while (at + 8 <= bytes.size()) {
        // The size is big-endian and includes the header, so adding it to `at` lands on the next
        // box. The bytes 00 00 00 20 mean 32 bytes in all. They go through uint8_t because a plain
        // char may be negative.
        uint64_t size = uint64_t(uint8_t(bytes[at])) << 24 |
                        uint64_t(uint8_t(bytes[at + 1])) << 16 |
                        uint64_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
        boxes.push_back(bytes.substr(at + 4, 4));
        // A size of 1 means that the real size follows the type as 64 bits.
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (int i = 0; i < 8; ++i) size = size << 8 | uint8_t(bytes[at + 8 + size_t(i)]);
        }
        // A size of 0 means the box runs to the end of the file, so nothing follows it. Stopping
        // here also keeps the walk from standing still; the box's name has already been recorded.
        if (size < 8) break;
        at += size;
    }
    return boxes;
}

TEST_F(VideoFiles, Mp4HasItsIndexAtTheFront) {
    const std::string bytes = read_file(render({"short", 10, 0.5, {}}, ".mp4", 1));
    const std::vector<std::string> boxes = mp4_boxes(bytes);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    // Both iterators point into the same vector, so this compares file positions. With moov, the
    // index, ahead of mdat, the media data, a player can start before it has the whole file.
    EXPECT_LT(moov, mdat);
}

// ffprobe, the libraries' own checker, reads every packet of each container
// and has nothing to warn of.
TEST_F(VideoFiles, FfprobeReadsEveryContainerWithoutAWarning) {
    if (run_command("command -v ffprobe >/dev/null").status != 0) {
        GTEST_SKIP() << "ffprobe is not installed (Debian's ffmpeg package)";
    }
    for (const char* extension : {".mp4", ".webm", ".mkv", ".gif"}) {
        SCOPED_TRACE(extension);
        const std::string path = render({"short", 30, 1.0, {}}, extension, 1);
        // The order of the redirections matters: stderr is first sent to where stdout goes, and
        // only then is stdout discarded. The output therefore holds nothing but ffprobe's
        // messages, without the packet listing.
        const CommandResult probe =
            run_command("ffprobe -v warning -show_packets -show_streams -show_format " + path +
                        " 2>&1 >/dev/null");
        EXPECT_EQ(probe.status, 0);
        EXPECT_EQ(probe.output, "");
    }
}

// The whole show: the clip ends where --render-audio's does, 10 ms after
// the show's last frame, and its first frame is the opening screen.
TEST_F(VideoFiles, TheWholeShowEndsWithTheFade) {
    const std::string path = dir_.file("show.mkv");
    const CommandResult r = run("--render-video " + path + " --scale 1");
    ASSERT_EQ(r.status, 0) << r.output;
    // Half a frame is the middle of the first display frame, clear of either edge.
    const DecodedVideo video = decode_video(path, {0.5 * frame_seconds});
    ASSERT_EQ(video.error, "");
    ASSERT_EQ(video.pictures.size(), 1u);
    EXPECT_EQ(differing(video.pictures[0], screenshot(dir_, 0.5 * frame_seconds, 1)), 0u);
    const std::string song = dir_.file("song.wav");
    ASSERT_EQ(run("--render-audio " + song).status, 0);
    const std::vector<int16_t> expected = read_samples(song);
    EXPECT_TRUE(video.audio == expected)
        << video.audio.size() << " samples, not " << expected.size();
    // The expected length comes from the sound file itself: its sample count divided by 48000.
    EXPECT_NEAR(video.duration, double(expected.size()) / audio_rate, 0.001);
}

// What cannot work is refused in one line with exit code 2, before
// anything is written.
TEST(VideoCommandLine, RefusesWhatCannotWork) {
    // In both strings {} stands for the case's scratch folder. A null message leaves the wording
    // open and checks only the exit code and the one-line form.
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"--render-video {}/show.avi",
         "bbsad: cannot tell the video format of '{}/show.avi': use a .mp4, .webm, .mkv or .gif "
         "name\n"},
        {"--render-video {}/show",
         "bbsad: cannot tell the video format of '{}/show': use a .mp4, "
         ".webm, .mkv or .gif name\n"},
        {"--render-video {}/show.mp4 --scale 0",
         "bbsad: --scale: wants a whole number from 1 to 8, not '0' (see bbsad --help)\n"},
        {"--render-video {}/show.gif --scale 9",
         "bbsad: --scale: wants a whole number from 1 to 8, not '9' (see bbsad --help)\n"},
        {"--render-video {}/show.mkv --seconds 0", nullptr},
        {"--render-video {}/show.mkv --at 100",
         "bbsad: --at 100 is past the end of the show (68.2 s); add --seconds S to film the "
         "closing screen\n"},
        {"--render-video {}/show.mkv --screenshot {}/a.png", nullptr},
        {"--render-video {}/show.mkv --render-audio {}/a.wav", nullptr},
        {"--render-video ''",
         "bbsad: --render-video: needs a name, not an empty one (see bbsad "
         "--help)\n"},
        {"--render-video {}/show.webm --rate 44100", nullptr},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that the emptiness check at the end speaks for this run
        // alone.
        ScratchDir dir;
        const std::string folder = fs::path(dir.file("x")).parent_path().string();
        const auto with_folder = [&](std::string text) {
            // Replaces each {} in turn, since some cases name two files.
            for (size_t at; (at = text.find("{}")) != std::string::npos;) {
                text.replace(at, 2, folder);
            }
            return text;
        };
        SCOPED_TRACE(c.arguments);
        const CommandResult r = run(with_folder(c.arguments));
        EXPECT_TRUE(exits_with_one_line(r.status, r.output, 2, "bbsad: "));
        if (c.message != nullptr) {
            EXPECT_EQ(r.output, with_folder(c.message));
        }
        EXPECT_TRUE(fs::is_empty(folder)) << "something was written";
    }
}

// A file the system refuses to hold (a link to /dev/full) is one line with
// the system's reason, exit code 1, in every container.
TEST(VideoCommandLine, AFailedWriteSaysWhy) {
    ScratchDir dir;
    for (const char* name : {"full.mp4", "full.webm", "full.mkv", "full.gif"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        // /dev/full can be opened like an ordinary file but fails each write with ENOSPC, so the
        // run gets past opening its output and fails on writing.
        fs::create_symlink("/dev/full", path);
        const CommandResult r = run("--render-video " + path + " --seconds 2");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, "bbsad: cannot write '" + path + "': No space left on device\n");
    }
}

TEST(VideoFormats, AMissingEncoderIsNamed) {
    const auto without = [](std::string lacking) {
        return [lacking](const char* name) { return lacking != name; };
    };
    struct Case {
        const char* path;
        const char* lacking;
        std::optional<std::string> missing;
    };
    // The first six rows take away each of a format's two encoders in turn, with a.MP4 showing
    // that the extension's case does not matter. The last two lack an encoder that the format does
    // not use, so nothing is missing.
    const Case cases[] = {
        {"a.mp4", "libx264", "libx264"},  {"a.MP4", "aac", "aac"},
        {"a.webm", "libopus", "libopus"}, {"a.webm", "libvpx-vp9", "libvpx-vp9"},
        {"a.mkv", "ffv1", "ffv1"},        {"a.mkv", "flac", "flac"},
        {"a.gif", "aac", std::nullopt},   {"a.mp4", "flac", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " without " + c.lacking);
        const std::optional<VideoFormat> format = video_format_for(c.path);
        ASSERT_TRUE(format.has_value());
        EXPECT_EQ(missing_encoder(*format, without(c.lacking)), c.missing);
    }
    // Here the dot belongs to a folder's name, and the file itself, b, has no extension.
    EXPECT_FALSE(video_format_for("a.mp4/b").has_value());
    EXPECT_FALSE(video_format_for("clip.mov").has_value());
    // This system's libraries have every encoder the formats name.
    for (const char* path : {"a.mp4", "a.webm", "a.mkv", "a.gif"}) {
        EXPECT_EQ(missing_encoder(*video_format_for(path), system_has_encoder), std::nullopt)
            << path;
    }
}

// All that bbsad writes on a terminal (through a pty) while it renders.
std::string on_a_terminal(const std::string& arguments) {
    int master = -1;
    // The child gets the new terminal as its stdin, stdout and stderr; the shell command then
    // replaces only stdin. If the shell cannot be started, _exit ends the child at once, without
    // running the test program's exit handlers, and 127 fails the status check below.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", (bbsad + " " + arguments + " </dev/null").c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The output is read to its end before waiting for the child. The other way round, a child
    // that filled the terminal's buffer would block on writing while the parent waited for it. The
    // loop ends on an error as well as on 0, since Linux reports EIO once the child's side is
    // closed.
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(master, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    return out;
}

TEST(VideoProgress, ALineOnATerminalClearedAtTheEndAndNothingOnAPipe) {
    ScratchDir dir;
    const std::string arguments = "--render-video " + dir.file("a.mkv") + " --at 20 --seconds 4";
    const std::string terminal = on_a_terminal(arguments);
    EXPECT_NE(terminal.find("\rbbsad: frame "), std::string::npos) << terminal;
    // 4 s divided by 14.268 ms is 280.3 display frames, counted as 281.
    EXPECT_NE(terminal.find(" of 281, "), std::string::npos) << terminal;
    EXPECT_NE(terminal.find(" s left"), std::string::npos) << terminal;
    // Carriage return, then the terminal sequence that erases to the end of the line.
    const std::string clear = "\r\033[K";
    // Without this, a shorter output would make the subtraction below wrap around.
    ASSERT_GE(terminal.size(), clear.size());
    EXPECT_EQ(terminal.substr(terminal.size() - clear.size()), clear) << "not cleared at the end";
    // Each update returns to the start of the same line, so a newline anywhere would leave old
    // progress on the screen.
    EXPECT_EQ(terminal.find('\n'), std::string::npos) << "the line moves on";

    const CommandResult piped = run(arguments + " | cat");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.output, "");
}

}  // namespace
}  // namespace bbsad
