// Adverts other than the built-in one: a folder of sources compiled at start,
// or a compiled asset block from a file, checked before the show may use it;
// and the options that make, check and export them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/options.h"
#include "host/recorders/art_files.h"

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

// The board's name in a block: the text of its credit line (the foot of the
// opening screen) before the first separator glyph (∙ · | or " - "), trimmed.
std::string board_name(std::span<const uint8_t> block);

// What the art files' SAUCE records say of the advert that plays (the one at
// `advert_path`, or the built-in one): the board's name as title and author,
// and the date of its sources (for a folder, the latest change among its
// sources; for a compiled block, the file's last change).
ArtCredits advert_credits(std::span<const uint8_t> block,
                          const std::optional<std::string>& advert_path);

int run_new_advert(const Options& options);
int run_check_advert(const Options& options);
int run_export_block(const Options& options);

}  // namespace bbsad
