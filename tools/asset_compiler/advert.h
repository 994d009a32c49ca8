// An advert: the folder of readable sources that the asset block is compiled
// from, and the checks that a compiled block from elsewhere must pass before
// the show may play it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace bbsad::asset_tools {

// The sources of an advert, in the order they are compiled, and the README
// that a new advert folder gets beside them.
inline constexpr std::array<const char*, 7> advert_source_files = {
    "song.txt",  "figure.txt",   "credit.txt",  "closing.txt",
    "pages.txt", "bubble_a.txt", "bubble_b.txt"};
inline constexpr const char* advert_readme_file = "README.md";

// The block compiled from a folder, or every fault found: one
// "FILE:LINE: message" (or "FILE: message") for each fault: every faulty
// line of the pages and of the closing screen's text, and the first fault of
// anything else in each file (after which the rest of that file cannot be read).
struct AdvertBuild {
    std::vector<uint8_t> block;
    std::vector<std::string> faults;
};
AdvertBuild compile_advert(const std::filesystem::path& source_dir);

// The same from sources held elsewhere: `read` gives each file's text and the
// name its faults are told by, or throws an AssetError that says why it cannot.
struct AdvertSource {
    std::string name;
    std::string text;
};
AdvertBuild compile_advert(const std::function<AdvertSource(const char* file)>& read);

// The day (UTC, "CCYYMMDD") of a file's last change; empty when it cannot be told.
std::string file_date(const std::filesystem::path& path);

// The date of an advert's sources: the day of the latest change among them.
std::string advert_sources_date(const std::filesystem::path& source_dir);

// The faults of a compiled asset block, "region: message" each; none when its
// size, its module image and every screen asset hold to the block's rules.
std::vector<std::string> asset_block_faults(std::span<const uint8_t> block);

// The faults of a file offered as an asset block, "NAME: message" each: one
// longer than a block (`file_size`, of which `bytes` are the first bytes
// read, or all of it), or the faults of asset_block_faults.
std::vector<std::string> block_file_faults(const std::string& name, std::span<const uint8_t> bytes,
                                           uint64_t file_size);

// The faults of a module image in its region of the block: the header fields
// the player reads, and every Pattern and Instrument it can reach.
std::vector<std::string> module_image_faults(std::span<const uint8_t> image);

}  // namespace bbsad::asset_tools
