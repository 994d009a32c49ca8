// What presenting the picture costs the window: every line (a new size, the
// first frame) and the lines of one changed cell row (most frames of the
// show), at whole scales and at the sizes between them that a resized window
// or a fullscreen screen gives.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/vga/presentation.h"

namespace {

using bbsad::vga::Picture;
using bbsad::vga::Scaler;
using bbsad::vga::Size;

std::unique_ptr<Picture> stripes() {
    auto picture = std::make_unique<Picture>();
    for (size_t i = 0; i < picture->size(); ++i)
        (*picture)[i] = uint8_t((i % bbsad::vga::picture_width / 9 + i / 7200) % 16);
    return picture;
}

void run(benchmark::State& state, uint32_t cell_rows) {
    const Size size{int(state.range(0)), int(state.range(1))};
    const auto picture = stripes();
    Scaler scaler(size);
    std::vector<uint32_t> pixels(size_t(size.width) * size_t(size.height));
    for (auto _ : state) {
        scaler.present(*picture, cell_rows, pixels.data(), size_t(size.width));
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * size.width * size.height);
}

void every_line(benchmark::State& state) {
    run(state, bbsad::vga::all_cell_rows);
}
void one_cell_row(benchmark::State& state) {
    run(state, 1u << 12);
}

// 2x and 3x; 1366x768's, 1920x1080's and 1280x1024's fit; 800x600; a phone's.
#define SIZES                \
    Args({1067, 800})        \
        ->Args({1600, 1200}) \
        ->Args({1024, 768})  \
        ->Args({1440, 1080}) \
        ->Args({1280, 960})  \
        ->Args({800, 600})   \
        ->Args({389, 292})

BENCHMARK(every_line)->SIZES;
BENCHMARK(one_cell_row)->SIZES;

}  // namespace

BENCHMARK_MAIN();
