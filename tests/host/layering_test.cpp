// The layering of the source tree: a file may include only its own folder's
// headers and those of the folders below it,
//   result, cp437, files, assets < platform < player < asset_compiler < show
//   < host < app,
// with tools, tests, bench and fuzz above all. (tools/asset_compiler is also
// a library: the program compiles a board's advert sources at start.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace bbsad {
namespace {

namespace fs = std::filesystem;

// The rank of each top folder of an include path ("host/ansi/presenter.h": host).
const std::map<std::string, int> include_ranks = {
    {"result", 0}, {"cp437", 0},          {"files", 0}, {"assets", 0}, {"platform", 1},
    {"player", 2}, {"asset_compiler", 3}, {"show", 4},  {"host", 5},   {"app", 6},
};
constexpr int above_all = 7;

// The rank of a file of the tree by where it lies: src/X/..., tools/asset_compiler/...,
// or any other tools/, tests/, bench/ or fuzz/ file (above all).
std::optional<int> rank_of_file(const fs::path& relative) {
    auto part = relative.begin();
    if (part == relative.end()) return std::nullopt;
    const std::string top = part->string();
    ++part;
    if (top == "src" && part != relative.end()) {
        const auto rank = include_ranks.find(part->string());
        if (rank == include_ranks.end()) return std::nullopt;
        return rank->second;
    }
    if (top == "tools" && part != relative.end() && part->string() == "asset_compiler")
        return include_ranks.at("asset_compiler");
    if (top == "tools" || top == "tests" || top == "bench" || top == "fuzz") return above_all;
    return std::nullopt;
}

// "FILE includes HEADER" for every include of a higher folder.
std::vector<std::string> layering_faults(const fs::path& root) {
    static const std::regex include(R"re(^\s*#\s*include\s*"([a-z_0-9]+)/[^"]*")re");
    std::vector<std::string> faults;
    for (const char* top : {"src", "tools", "tests", "bench", "fuzz"}) {
        if (!fs::is_directory(root / top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
            const fs::path relative = fs::relative(entry.path(), root);
            const std::optional<int> rank = rank_of_file(relative);
            if (!rank) continue;
            std::ifstream in(entry.path());
            std::string line;
            std::smatch match;
            while (std::getline(in, line)) {
                if (!std::regex_search(line, match, include)) continue;
                const auto included = include_ranks.find(match[1].str());
                if (included != include_ranks.end() && included->second > *rank)
                    faults.push_back(relative.string() + " includes " + match[1].str() + "/");
            }
        }
    }
    return faults;
}

TEST(Layering, NoFolderIncludesAHigherOne) {
    const fs::path root = BBSAD_SOURCE_DIR;
    ASSERT_TRUE(fs::is_directory(root / "src")) << root;
    EXPECT_EQ(layering_faults(root), std::vector<std::string>{});
}

// The check itself, on a small tree: each case one file and what it includes.
TEST(Layering, FindsAnIncludeOfAHigherFolder) {
    const struct {
        const char* file;
        const char* include;
        bool fault;
    } cases[] = {
        {"src/platform/machine.cpp", "host/clocks.h", true},
        {"src/show/driver.cpp", "app/options.h", true},
        {"src/player/sequencer.cpp", "show/show.h", true},
        {"src/assets/asset_block.cpp", "platform/pc.h", true},
        {"src/host/door/door_host.cpp", "app/exit_codes.h", true},
        {"tools/asset_compiler/main.cpp", "host/offline.h", true},
        {"src/host/offline.cpp", "show/show.h", false},
        {"src/host/ansi/presenter.cpp", "host/ansi/presenter.h", false},
        {"src/platform/machine.cpp", "cp437/cp437.h", false},
        {"src/app/advert.cpp", "asset_compiler/advert.h", false},
        {"tests/host/run_stats_test.cpp", "app/modes.h", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " including " + c.include);
        const ScratchDir dir;
        const fs::path file = fs::path(dir.file(c.file));
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "// a file\n#include <vector>\n  #include \"" << c.include << "\"\n";
        const std::vector<std::string> faults = layering_faults(dir.file(""));
        EXPECT_EQ(faults.size(), c.fault ? 1u : 0u);
    }
}

}  // namespace
}  // namespace bbsad
