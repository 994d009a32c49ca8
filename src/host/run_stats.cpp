// The one printer of a run's figures.
#include "host/run_stats.h"

#include <cstdio>
#include <cstdlib>

namespace bbsad {

bool stats_wanted() {
    return std::getenv("BBSAD_STATS") != nullptr || std::getenv("BBSAD_AUDIO_STATS") != nullptr;
}

void print_run_stats(uint64_t frames, int64_t ns, const std::vector<StatsPart>& parts) {
    if (!stats_wanted()) return;
    char show[96];
    std::snprintf(show, sizeof show, "bbsad: show: %llu frames in %.3f s",
                  static_cast<unsigned long long>(frames), double(ns) / 1e9);
    std::string text = show;
    for (const StatsPart& part : parts) {
        if (!part.own_line) text += "; " + part.name + ": " + part.figures;
    }
    text += '\n';
    for (const StatsPart& part : parts) {
        if (part.own_line) text += "bbsad: " + part.name + ": " + part.figures + '\n';
    }
    std::fputs(text.c_str(), stderr);
}

}  // namespace bbsad
