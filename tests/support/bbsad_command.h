// bbsad run as a command by the app tests: all it printed, and its exit status.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/command.h"

namespace bbsad {

inline const std::string bbsad = std::string(BBSAD_BUILD_DIR) + "/bbsad";

struct Result {
    int exit_code = -1;
    std::string out;  // stdout and stderr together, unless the command says otherwise
};

inline Result run_shell(const std::string& command) {
    CommandResult r = run_command(command);
    return Result{r.status, std::move(r.output)};
}

// bbsad with these arguments, its standard error with its output, nothing on its input.
inline Result run(const std::string& arguments) {
    return run_shell(bbsad + " " + arguments + " 2>&1 </dev/null");
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace bbsad
