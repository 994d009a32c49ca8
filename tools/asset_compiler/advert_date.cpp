// The date of an advert's sources, as the art files' SAUCE records give it:
// the day of the latest change among the files it is compiled from.
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "advert.h"

namespace bbsad::asset_tools {

std::string file_date(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return {};
    std::tm day{};
    if (::gmtime_r(&status.st_mtime, &day) == nullptr) return {};
    char text[16];
    if (std::strftime(text, sizeof text, "%Y%m%d", &day) != 8) return {};
    return text;
}

std::string advert_sources_date(const std::filesystem::path& source_dir) {
    std::string latest;
    // "CCYYMMDD" strings order as their days do.
    for (const char* name : advert_source_files) {
        latest = std::max(latest, file_date(source_dir / name));
    }
    return latest;
}

}  // namespace bbsad::asset_tools
