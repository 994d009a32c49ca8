// A folder of its own for one test's files, removed with everything in it at
// the end. Tests of several worktrees and builds run at once on one machine,
// so no two may share a file name in /tmp: every test that needs files on
// disk makes them in a ScratchDir.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace bbsad {

class ScratchDir {
public:
    // `kind` names the folder ("bbsad-KIND-XXXXXX" in the temporary folder),
    // so that one left behind by a killed test says whose it was.
    explicit ScratchDir(const std::string& kind = "test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("bbsad-" + kind + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a scratch folder like " + pattern);
        }
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` inside the folder.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Opens the folder to every user (mkdtemp makes it the owner's alone), for
    // a test that runs a program as another user inside it.
    void open_to_all() const { ::chmod(path_.c_str(), 0755); }

private:
    std::filesystem::path path_;
};

}  // namespace bbsad
