// What choosing an advert at start costs: compiling the built-in advert's
// sources as --advert DIR does, checking a compiled block as --advert
// FILE.bin does, and the summary of --check-advert, which plays the song
// through on the player to measure its length.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <span>

#include "app/advert.h"
#include "asset_compiler/advert.h"
#include "assets/asset_block.h"

namespace bbsad {
namespace {

const std::filesystem::path sources = std::filesystem::path(BBSAD_SOURCE_DIR) / "src/assets";

void BM_CompileAdvertFolder(benchmark::State& state) {
    for (auto _ : state) {
        asset_tools::AdvertBuild build = asset_tools::compile_advert(sources);
        if (!build.faults.empty()) state.SkipWithError(build.faults[0].c_str());
        benchmark::DoNotOptimize(build.block.data());
    }
}
BENCHMARK(BM_CompileAdvertFolder)->Unit(benchmark::kMillisecond);

void BM_CheckBlock(benchmark::State& state) {
    const std::span<const uint8_t> block(built_asset_block(), asset_block_size);
    for (auto _ : state) {
        auto faults = asset_tools::asset_block_faults(block);
        benchmark::DoNotOptimize(faults.data());
    }
}
BENCHMARK(BM_CheckBlock)->Unit(benchmark::kMicrosecond);

void BM_AdvertSummary(benchmark::State& state) {
    const std::span<const uint8_t> block(built_asset_block(), asset_block_size);
    for (auto _ : state) {
        auto lines = advert_summary(block);
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_AdvertSummary)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bbsad

BENCHMARK_MAIN();
