// The built-in advert's readable sources, embedded as they stand in
// src/assets/, so that an installed program can hand them out as the starting
// point of a new advert.
#pragma once

#include <span>
#include <string_view>

namespace bbsad {

struct AdvertSourceFile {
    const char* name;       // the file name in an advert folder
    std::string_view text;  // its contents
};

// Every source of the built-in advert and the README on their formats.
std::span<const AdvertSourceFile> built_advert_sources();

// The date of those sources as they were built ("CCYYMMDD": the day of the
// latest change among them), or empty where it could not be told.
std::string_view built_advert_date();

}  // namespace bbsad
