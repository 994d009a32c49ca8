// Adverts other than the built-in one: a folder of sources compiled at start,
// or a compiled asset block from a file, checked before the show may use it;
// and the options that make, check and export them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/options.h"

namespace bbsad {

// The block of the advert at `path` (a folder of sources or a compiled
// block), or every fault found in it, one line each.
struct LoadedAdvert {
    std::vector<uint8_t> block;
    std::vector<std::string> faults;
};
LoadedAdvert load_advert(const std::string& path);

// What a checked block holds: pages, words, the song's shape and length, and
// the size of each region against its limit; one line each.
std::vector<std::string> advert_summary(std::span<const uint8_t> block);

// --advert PATH: loads and selects the advert. 0 when the show may start,
// else the exit code, with every fault already said: that nothing was
// written when the run makes a file (`makes_file`), else nothing was played.
int select_advert(const std::string& path, bool makes_file);

int run_new_advert(const Options& options);
int run_check_advert(const Options& options);
int run_export_block(const Options& options);

}  // namespace bbsad
