// The page's work compiled natively, for comparison with its WebAssembly build
// (show_cost.js, run under node): the same show, sound and picture, driven the
// same way. Run by hand:
//
//   build/bench/web/web_show_cost [--rounds N]
//
// The show runs on a virtual clock that moves as the page's does (woken every
// four frames, the show run through every wait up to there), and at each step
// the sound is rendered up to the clock, in blocks of at most 8192 samples,
// through the chip pipeline as the page renders it; the page's picture is
// drawn at each step that a snapshot of the show falls due. The first round hashes every sample and
// every picture the show changes (the same hashes as show_cost.js), the N
// rounds after it (default 5) are timed: the sound is the time in the render,
// the show the rest; the best round first, then the median.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "host/web/page_picture.h"
#include "platform/chip_pipeline.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/timebase.h"
#include "show/program_load.h"
#include "show/show.h"

namespace bbsad {
namespace {

using Steady = std::chrono::steady_clock;

constexpr size_t audio_block = 8192;

double ms_since(Steady::time_point began) {
    return std::chrono::duration<double, std::milli>(Steady::now() - began).count();
}

struct Round {
    double seconds = 0;
    uint64_t samples = 0;
    double sound_ms = 0;
    double show_ms = 0;
    uint32_t sample_hash = 2166136261u;
    uint32_t picture_hash = 0;
    int pictures = 0;
};

Round* current = nullptr;
bool hashing = false;

// The page's display clock on its virtual clock: woken every four frames of the
// display, the show runs to the wake's time through every wait on the way, and a
// wait beyond it leaves the clock at the wake's time until the next. At each
// step the sound follows the clock.
class PageLikeClock final : public Clock {
public:
    int64_t now_ns() override { return int64_t(now_); }
    void wait_until_ns(int64_t t) override {
        if (now_ns() >= t) return;
        while (double(t) > run_end_) {
            step_to(run_end_);
            run_end_ += wake_ns;
        }
        step_to(double(t));
    }
    // After the show: the wake it ended in runs to its time.
    void finish() { step_to(run_end_); }
    void attach(ChipPipeline* pipeline, PagePicture* picture) {
        pipeline_ = pipeline;
        picture_ = picture;
    }

private:
    static constexpr double wake_ns = 4 * 1e9 * double(dots_per_frame) / double(vga_dot_hz);

    void step_to(double t) {
        now_ = std::max(now_, t);
        follow();
        if (picture_ != nullptr && picture_->present(now_ns())) picture_changed(*picture_);
    }
    void follow() {
        const uint64_t total = sample_at(pit_of_ns(now_ns()));
        while (pipeline_ != nullptr && current->samples < total) {
            const size_t count = size_t(std::min<uint64_t>(audio_block, total - current->samples));
            const Steady::time_point began = Steady::now();
            pipeline_->render(samples_.data(), count);
            current->sound_ms += ms_since(began);
            if (hashing) {
                uint32_t h = current->sample_hash;
                for (size_t i = 0; i < count; ++i) h = (h ^ uint16_t(samples_[i])) * 16777619u;
                current->sample_hash = h;
            }
            current->samples += count;
        }
    }

    double now_ = 0;
    double run_end_ = 0;  // the time the current wake runs to
    ChipPipeline* pipeline_ = nullptr;
    PagePicture* picture_ = nullptr;
    std::array<int16_t, audio_block> samples_{};

    static void picture_changed(const PagePicture& picture);
};

struct BenchShow {
    PageLikeClock clock;
    Machine machine{clock};
    ChipPipeline pipeline{machine};
    PagePicture picture{machine.display};
};

std::optional<BenchShow> show;

void PageLikeClock::picture_changed(const PagePicture& picture) {
    if (!hashing) return;
    const uint8_t* rgba = picture.rgba();
    uint32_t h = current->picture_hash;
    for (size_t i = 0; i < size_t(720) * 400; ++i) {
        uint32_t word;
        std::memcpy(&word, rgba + 4 * i, 4);
        h = h * 31 + word;
    }
    current->picture_hash = h;
    ++current->pictures;
}

Round run_round(bool hash) {
    Round result;
    current = &result;
    hashing = hash;
    const Steady::time_point began = Steady::now();
    show.reset();
    load_program_image();
    show.emplace();
    show->clock.attach(&show->pipeline, &show->picture);
    {
        InstalledMachine installed(show->machine);
        try {
            show_main();
        } catch (const ExitToSystem&) {
            // the show's own end
        }
    }
    show->clock.finish();
    result.show_ms = ms_since(began) - result.sound_ms;
    result.seconds = double(show->clock.now_ns()) / 1e9;
    current = nullptr;
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace
}  // namespace bbsad

int main(int argc, char** argv) {
    using namespace bbsad;
    int rounds = 5;
    if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0) rounds = std::atoi(argv[2]);
    if (argc != 1 && (argc != 3 || rounds < 1)) {
        std::fprintf(stderr, "usage: web_show_cost [--rounds N] (N of 1 or more)\n");
        return 2;
    }
    const Round check = run_round(true);
    std::printf("native %.3f s of show, %llu samples 0x%08x, %d pictures 0x%08x\n", check.seconds,
                static_cast<unsigned long long>(check.samples), check.sample_hash, check.pictures,
                check.picture_hash);
    std::vector<double> sound;
    std::vector<double> shown;
    for (int i = 0; i < rounds; ++i) {
        const Round r = run_round(false);
        sound.push_back(r.sound_ms / check.seconds);
        shown.push_back(r.show_ms / check.seconds);
    }
    const auto figures = [](const char* name, std::vector<double> ms) {
        std::printf("%s %.2f (median %.2f) ms per s of show", name,
                    *std::min_element(ms.begin(), ms.end()), median(ms));
    };
    std::printf("native ");
    figures("sound", sound);
    std::printf(", %.1f ns a sample; ", *std::min_element(sound.begin(), sound.end()) *
                                            check.seconds * 1e6 / double(check.samples));
    figures("show", shown);
    std::printf("; best of %d\n", rounds);
    return 0;
}
