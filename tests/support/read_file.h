// Whole files as bytes or as raw samples, for the tests' checks of what was written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bbsad {

// The bytes of the file at `path`; empty if it cannot be read.
std::string read_file(const std::filesystem::path& path);

// A raw sound file's samples: signed 16-bit little-endian, as opl2-render and
// --render-audio's raw output write them (an odd last byte is left out).
std::vector<int16_t> read_raw_samples(const std::filesystem::path& path);

}  // namespace bbsad
