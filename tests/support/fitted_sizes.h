// The table of areas and the largest 4:3 picture in each
// (tests/support/fitted_sizes.txt), which the window's tests and the web
// page's read alike.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bbsad::testing_fit {

struct FittedSize {
    int area_width = 0;
    int area_height = 0;
    int width = 0;
    int height = 0;
    std::string line;  // as the table has it, for messages
};

inline std::vector<FittedSize> fitted_sizes() {
    const std::filesystem::path table =
        std::filesystem::path(__FILE__).parent_path() / "fitted_sizes.txt";
    std::ifstream in(table);
    std::vector<FittedSize> sizes;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        FittedSize size;
        size.line = line;
        if (std::sscanf(line.c_str(), "%dx%d %dx%d", &size.area_width, &size.area_height,
                        &size.width, &size.height) == 4)
            sizes.push_back(size);
    }
    return sizes;
}

}  // namespace bbsad::testing_fit
