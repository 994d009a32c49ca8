// The show in a web page: the emulated PC, driven from the page's script
// (page.js beside it). The show runs on the page's main thread and its waits yield
// to the browser (Asyncify), so the show's code is the same as everywhere
// else. The page's audio worklet asks for samples, and rendering them carries
// the machine's bus time along: the audio clock drives the timer, as with a
// sound device. The page runs the show ahead with the sound, as far as the
// samples rendered reach; the retraces on the way leave snapshots of the
// screen, which the page draws each at its own time.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asset_compiler/advert.h"
#include "asset_compiler/source_file.h"
#include "assets/advert_sources.h"
#include "assets/asset_block.h"
#include "host/web/page_picture.h"
#include "platform/chip_pipeline.h"
#include "platform/machine.h"
#include "platform/timebase.h"
#include "show/program_load.h"
#include "show/show.h"

namespace bbsad {

// The page's clock and the page's news, in page.js. page_wait_until_ns is
// the one call that yields: the page resumes the show once its clock reaches t.
// Within a run up to a later time, page_step_to_ns moves the clock to t at once
// and the show goes on without yielding.
EM_JS(double, page_now_ns, (), { return Module.bbsadPage.nowNs(); });
EM_JS(int, page_step_to_ns, (double t), { return Module.bbsadPage.stepToNs(t) ? 1 : 0; });
EM_JS(void, page_wait_until_ns, (double t),
      { Asyncify.handleSleep(function(wakeUp) { Module.bbsadPage.waitUntilNs(t, wakeUp); }); });
EM_JS(void, page_show_ended, (int code), { Module.bbsadPage.showEnded(code); });

namespace {

class PageClock final : public Clock {
public:
    int64_t now_ns() override { return int64_t(page_now_ns()); }
    void wait_until_ns(int64_t t) override {
        if (now_ns() < t && page_step_to_ns(double(t)) == 0) page_wait_until_ns(double(t));
    }
};

// Block of samples handed to the page per render call.
constexpr int max_render = 8192;

struct PageShow {
    PageClock clock;
    Machine machine{clock};
    ChipPipeline pipeline{machine};
    PagePicture picture{machine.display};
};

std::optional<PageShow> show;
std::array<int16_t, max_render> samples{};

// Bytes the page hands over: an advert's block, or one of its source files.
std::vector<uint8_t> input;
// What the latest check of an advert found, one fault a line.
std::string faults_text;

// The advert's sources the page compiles: the built-in advert's, each
// replaced by the page's own file of that name.
std::array<std::string, asset_tools::advert_source_files.size()> sources;

void say_faults(const std::vector<std::string>& faults) {
    faults_text.clear();
    for (const std::string& fault : faults) faults_text += fault + "\n";
}

// The advert's block, checked: selected for the next show when it has no fault.
void select_checked(const std::vector<uint8_t>& block, std::vector<std::string> faults) {
    say_faults(faults);
    if (!faults.empty()) return;
    uint8_t chosen[asset_block_size];
    std::memcpy(chosen, block.data(), asset_block_size);
    select_asset_block(chosen);
}

}  // namespace

}  // namespace bbsad

using namespace bbsad;

extern "C" {

// Runs one show from program load to its exit. It returns to the page at the
// show's first wait and the page resumes it from there; when the show has
// exited, the page hears of it through showEnded. The machine is kept (the
// closing screen stays on the page) until the next show.
EMSCRIPTEN_KEEPALIVE void bbsad_run_show() {
    show.reset();
    load_program_image();
    show.emplace();
    InstalledMachine installed(show->machine);
    int code = 0;
    try {
        show_main();
    } catch (const ExitToSystem& exit) {
        code = exit.code;
    }
    show->picture.show_final(show->clock.now_ns());
    page_show_ended(code);
}

// Renders `count` more samples (at most max_render) at the chip's rate and
// returns where they are. After the show (or before one) they are silence.
EMSCRIPTEN_KEEPALIVE const int16_t* bbsad_render(int count) {
    if (count > max_render) count = max_render;
    if (count < 0) count = 0;
    if (show && show->machine.opl.chip() != nullptr) {
        show->pipeline.render(samples.data(), size_t(count));
    } else {
        samples.fill(0);
    }
    return samples.data();
}

// The chip samples that lie before display time t (nanoseconds): where the
// audio stands when the virtual clock moves to t.
EMSCRIPTEN_KEEPALIVE double bbsad_samples_before_ns(double t) {
    return double(sample_at(pit_of_ns(int64_t(t))));
}

// A key event from the page: a scan code of set 1 (80h added on release).
EMSCRIPTEN_KEEPALIVE void bbsad_key(int scan_code) {
    if (show) show->machine.keyboard.key_event(uint8_t(scan_code));
}

// Draws into the page's RGBA picture what the display shows at display time t
// (nanoseconds): the latest snapshot due by then, or after the exit the
// closing screen with its cursor's blink. Returns true when the picture changed.
EMSCRIPTEN_KEEPALIVE int bbsad_present(double t) {
    if (!show) return 0;
    return show->picture.present(int64_t(t)) ? 1 : 0;
}

// The display time at which the picture next changes (-1: none is queued).
EMSCRIPTEN_KEEPALIVE double bbsad_next_change_ns() {
    return show ? double(show->picture.next_change_ns()) : -1.0;
}

// The display time of the snapshot on the picture (-1: none yet).
EMSCRIPTEN_KEEPALIVE double bbsad_shown_ns() {
    return show ? double(show->picture.shown_ns()) : -1.0;
}

// Room for `size` bytes from the page: a block, or a source file.
EMSCRIPTEN_KEEPALIVE uint8_t* bbsad_input(int size) {
    input.assign(size_t(size < 0 ? 0 : size), 0);
    return input.data();
}

// The input, the first bytes of a file of `file_size` bytes, offered as an
// advert's block: checked as bbsad --advert FILE.bin checks one, and played
// by the next show when it passes. The faults go to bbsad_faults, named
// after the block's `name` (the input's first `name_length` bytes).
EMSCRIPTEN_KEEPALIVE int bbsad_use_block(int name_length, double file_size) {
    const size_t split = std::min(input.size(), size_t(name_length < 0 ? 0 : name_length));
    const std::string name(input.begin(), input.begin() + long(split));
    const std::vector<uint8_t> block(input.begin() + long(split), input.end());
    select_checked(block, asset_tools::block_file_faults(name, block, uint64_t(file_size)));
    return faults_text.empty() ? 1 : 0;
}

// A fresh set of advert sources: the built-in advert's, which the page's own
// files then replace one by one.
EMSCRIPTEN_KEEPALIVE void bbsad_begin_sources() {
    for (size_t i = 0; i < sources.size(); ++i) {
        for (const AdvertSourceFile& source : built_advert_sources()) {
            if (source.name == std::string_view(asset_tools::advert_source_files[i])) {
                sources[i] = source.text;
            }
        }
    }
}

// The input as the source file `which` (its place in the advert's list of sources).
EMSCRIPTEN_KEEPALIVE void bbsad_add_source(int which) {
    if (which < 0 || size_t(which) >= sources.size()) return;
    sources[size_t(which)].assign(input.begin(), input.end());
}

// Compiles the sources as bbsad --advert DIR does, each file named as the
// page's visitor named it; the faults, as FILE:LINE: message, go to
// bbsad_faults. The next show plays the advert when it has none.
EMSCRIPTEN_KEEPALIVE int bbsad_compile_sources() {
    const asset_tools::AdvertBuild build = asset_tools::compile_advert([](const char* file) {
        for (size_t i = 0; i < sources.size(); ++i) {
            if (std::string_view(file) == asset_tools::advert_source_files[i]) {
                return asset_tools::AdvertSource{file, sources[i]};
            }
        }
        throw asset_tools::AssetError(std::string(file) + ": no such source");
    });
    select_checked(build.block, build.faults);
    return faults_text.empty() ? 1 : 0;
}

// The faults of the latest check, one a line (UTF-8), and their length.
EMSCRIPTEN_KEEPALIVE const char* bbsad_faults() {
    return faults_text.c_str();
}
EMSCRIPTEN_KEEPALIVE int bbsad_faults_length() {
    return int(faults_text.size());
}

// Retraces the display has seen end in this show: how far the show has got.
EMSCRIPTEN_KEEPALIVE double bbsad_retraces() {
    return show ? double(show->machine.display.retraces_ended()) : 0.0;
}

// The rows of cells of the picture changed since the latest call, one bit a row
// (row 0 the lowest bit).
EMSCRIPTEN_KEEPALIVE uint32_t bbsad_take_changed_rows() {
    return show ? show->picture.take_changed_rows() : 0;
}

// The 720×400 RGBA picture of the latest finished frame.
EMSCRIPTEN_KEEPALIVE const uint8_t* bbsad_picture() {
    return show ? show->picture.rgba() : nullptr;
}

}  // extern "C"
