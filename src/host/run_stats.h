// The figures of a run, printed on standard error when it ends, for every
// front end alike, when BBSAD_STATS is set (or BBSAD_AUDIO_STATS, its older
// name): the show's frames and length, then each part's own figures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bbsad {

// True when BBSAD_STATS or BBSAD_AUDIO_STATS is set.
bool stats_wanted();

struct StatsPart {
    std::string name;     // "audio", "door", "window"
    std::string figures;  // "3 underruns"
    bool own_line = false;
};

// With stats_wanted(), "bbsad: show: F frames in S s" followed by "; NAME:
// FIGURES" for each part, then a line "bbsad: NAME: FIGURES" for each part of
// its own line.
void print_run_stats(uint64_t frames, int64_t ns, const std::vector<StatsPart>& parts);

}  // namespace bbsad
