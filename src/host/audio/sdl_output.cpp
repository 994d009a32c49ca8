// The SDL2 device. Its callback pulls from the pipeline, converts the chip's
// rate with libsoxr and duplicates mono to every channel. The callback
// allocates nothing, does no I/O and locks nothing but the machine.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "host/audio/audio_output.h"
#include "host/posix/quiet_stderr.h"

namespace bbsad {

namespace {

void discard_sdl_log(void*, int, SDL_LogPriority, const char*) {}

// SDL's audio subsystem, held for the lifetime of one output: taken when
// made, given back exactly once when destroyed, on every path.
class AudioSubsystem {
public:
    AudioSubsystem() : held_(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {}
    ~AudioSubsystem() {
        if (!held_) return;
        QuietStderr quiet;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    AudioSubsystem(const AudioSubsystem&) = delete;
    AudioSubsystem& operator=(const AudioSubsystem&) = delete;

    bool held() const { return held_; }

private:
    bool held_;
};

class SdlOutput final : public AudioOutput {
public:
    explicit SdlOutput(Machine& machine) : pipeline_(machine) {}

    ~SdlOutput() override {
        if (device_ == 0) return;
        stop();
        QuietStderr quiet;
        SDL_CloseAudioDevice(device_);
    }

    // Opens the device (paused) with this object as the callback's target.
    Status open() {
        if (!subsystem_.held()) return Error{SDL_GetError()};
        SDL_AudioSpec want{};
        want.freq = 48'000;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        // 43 ms a buffer: the audio thread wakes 23 times a second, and each
        // wake (a cold start for the chip and the converter) renders twice the
        // samples it did at 1024, for a fifth less of its time. The sound lags
        // the picture by 43 to 85 ms, below what a viewer notices (audio behind
        // the picture is noticed from about 125 ms); nothing else here waits
        // on the sound but Esc's fade.
        want.samples = 2048;
        want.callback = &SdlOutput::callback;
        want.userdata = this;
        device_ =
            SDL_OpenAudioDevice(nullptr, 0, &want, &obtained_,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
        if (device_ == 0) return Error{SDL_GetError()};
        resampler_.emplace(opl_sample_rate, double(obtained_.freq));
        if (!resampler_->ok()) {
            return Error{"cannot set up the rate converter: " + resampler_->error()};
        }
        fade_step_ = 1.0f / (float(stop_fade_seconds) * float(obtained_.freq));
        return {};
    }

    static void callback(void* self, Uint8* stream, int length) {
        static_cast<SdlOutput*>(self)->fill(reinterpret_cast<float*>(stream),
                                            size_t(length) / sizeof(float) / channels_of(self));
    }

    void start() override {
        started_ = true;
        SDL_PauseAudioDevice(device_, 0);
    }

    void stop() override {
        if (!started_ || stopped_.exchange(true)) return;
        fading_.store(true);
        // Let the fade play out, then stop pulling.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (!faded_.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        SDL_PauseAudioDevice(device_, 1);
    }

    uint64_t underruns() const override { return late_callbacks_.load(); }

private:
    static size_t channels_of(void* self) {
        return static_cast<SdlOutput*>(self)->obtained_.channels;
    }

    void fill(float* out, size_t frames) {
        note_timing(frames);
        const size_t channels = obtained_.channels;
        size_t done = 0;
        while (done < frames) {
            if (fifo_size_ == 0) refill(frames - done);
            const size_t n = std::min(frames - done, fifo_size_);
            const float* from = fifo_.data() + fifo_start_;
            float* to = out + done * channels;
            if (!fading_.load(std::memory_order_relaxed)) {
                for (size_t i = 0; i < n; ++i) {
                    for (size_t c = 0; c < channels; ++c) to[i * channels + c] = from[i];
                }
            } else {
                for (size_t i = 0; i < n; ++i) {
                    float v = from[i] * gain_;
                    gain_ = std::max(0.0f, gain_ - fade_step_);
                    if (gain_ == 0.0f) faded_.store(true, std::memory_order_relaxed);
                    for (size_t c = 0; c < channels; ++c) to[i * channels + c] = v;
                }
            }
            fifo_start_ += n;
            fifo_size_ -= n;
            done += n;
        }
    }

    // Renders the chip samples for about `frames` device frames in one piece (one trip
    // through the machine and one call of the converter a callback) and converts them into
    // the fifo.
    void refill(size_t frames) {
        const double per_frame = opl_sample_rate / double(obtained_.freq);
        const size_t wanted = size_t(double(frames) * per_frame) + 1;
        const size_t n = std::clamp<size_t>(wanted, min_chunk, chip_.size());
        pipeline_.render(chip_.data(), n);
        fifo_start_ = 0;
        fifo_size_ = resampler_->process(chip_.data(), n, fifo_.data(), fifo_.size());
    }

    // The device ran dry if, by the time it asks again, it has had time to
    // play everything handed to it (a millisecond of grace for the clock's
    // jitter). Like a double-buffered device it starts playing one buffer
    // after the first is handed over, and it holds at most two buffers ahead.
    void note_timing(size_t frames) {
        const auto now = std::chrono::steady_clock::now();
        const double period = double(frames) / obtained_.freq;
        const auto start_playing = [&] {
            playing_since_ = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                       std::chrono::duration<double>(period));
            handed_seconds_ = 0;
        };
        if (callbacks_++ == 0) {
            start_playing();
        } else {
            const double played = std::chrono::duration<double>(now - playing_since_).count();
            if (played > handed_seconds_ + 0.001) {
                ++late_callbacks_;
                start_playing();
            } else {
                handed_seconds_ = std::min(handed_seconds_, played + 2 * period);
            }
        }
        handed_seconds_ += period;
    }

    // A refill renders at least min_chunk chip samples (the converter's start holds some
    // back) and at most a callback's worth of the largest buffer SDL is asked for, at the
    // lowest device rate, with room to spare.
    static constexpr size_t min_chunk = 64;
    static constexpr size_t max_chunk = 8192;

    AudioSubsystem subsystem_;  // first in, last out: around everything below
    ChipPipeline pipeline_;
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec obtained_{};  // what the device gave
    std::optional<Resampler> resampler_;
    std::array<int16_t, max_chunk> chip_{};
    std::array<float, 2 * max_chunk> fifo_{};
    size_t fifo_start_ = 0;
    size_t fifo_size_ = 0;
    float gain_ = 1.0f;
    float fade_step_ = 0.0f;  // the gain's fall per frame in the stop fade
    std::atomic<bool> fading_{false};
    std::atomic<bool> faded_{false};
    std::atomic<bool> stopped_{false};
    bool started_ = false;
    std::chrono::steady_clock::time_point playing_since_{};
    double handed_seconds_ = 0;
    uint64_t callbacks_ = 0;
    std::atomic<uint64_t> late_callbacks_{0};
};

}  // namespace

Result<std::unique_ptr<AudioOutput>> open_sdl_output(Machine& machine) {
    QuietStderr quiet;
    SDL_LogSetOutputFunction(discard_sdl_log, nullptr);
    // The terminal host owns SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    auto output = std::make_unique<SdlOutput>(machine);
    if (Status opened = output->open(); !opened) return opened.error();
    return std::unique_ptr<AudioOutput>(std::move(output));
}

}  // namespace bbsad
