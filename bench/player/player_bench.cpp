// The cost of one timer tick of the embedded song: a row tick (row step and
// pitch step) and a plain tick (pitch step only). Real time per call is what
// Google Benchmark measures; the emulated time each takes on the PC, mostly
// opl_write's timer-paced waits, is the counter emulated_us. And the time
// of a whole show's register log.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "assets/asset_block.h"
#include "host/offline.h"
#include "host/recorders/register_log.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "player/player.h"
#include "player/player_state.h"
#include "player/sequencer.h"

namespace bbsad {
namespace {

// Plays the song by calling player_tick by hand with interrupts disabled, and
// times only the ticks of the wanted kind, as the song brings them.
void run_ticks(benchmark::State& state, bool row_tick) {
    StillClock clock;
    Machine machine(clock);
    install_machine(&machine);
    load_asset_block();
    reset_player_state();
    load_module_header();
    player_start();
    disable_interrupts();

    PitTime emulated = 0;
    for (auto _ : state) {
        while ((player_state.tick == 0) != row_tick) player_tick();
        const PitTime before = machine.now();
        const auto start = std::chrono::steady_clock::now();
        player_tick();
        const auto end = std::chrono::steady_clock::now();
        emulated += machine.now() - before;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["emulated_us"] = benchmark::Counter(double(emulated) * 1e6 / double(pit_hz),
                                                       benchmark::Counter::kAvgIterations);

    player_stop();  // gives interrupts back
    install_machine(nullptr);
}

void BM_RowTick(benchmark::State& state) {
    run_ticks(state, true);
}
void BM_PlainTick(benchmark::State& state) {
    run_ticks(state, false);
}

// The whole show on the virtual clock into a register log, as --opl-log runs it.
void BM_OplLogWholeShow(benchmark::State& state) {
    std::FILE* null_stream = std::fopen("/dev/null", "w");
    uint64_t writes = 0;
    for (auto _ : state) {
        RegisterLogWriter log(null_stream);
        OfflineRun run;
        run.add_observer(&log);
        run.run();
        if (std::ferror(null_stream) != 0) state.SkipWithError("the log's stream failed");
        writes = log.writes();
    }
    state.counters["writes"] = double(writes);
    std::fclose(null_stream);
}

BENCHMARK(BM_RowTick)->UseManualTime();
BENCHMARK(BM_PlainTick)->UseManualTime();
BENCHMARK(BM_OplLogWholeShow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bbsad

BENCHMARK_MAIN();
