// Programs the tests start and always end: each in a process group of its
// own, so that ending it ends what it started, and reaped.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bbsad::e2e {

// Appends what can be read now from the non-blocking `fd`; false once the
// stream has ended (or the descriptor is closed).
bool drain(int fd, std::string& into);

// The exit code a shell gives for a wait status: 128 + N for signal N.
int exit_code_of(int wait_status);

// The programs these need, by name, that are not on PATH.
std::vector<std::string> missing_programs(const std::vector<std::string>& names);

// A started program, ended (SIGTERM, then SIGKILL) and reaped on destruction.
class Child {
public:
    Child() = default;
    // Runs argv[0] from PATH with `environment` ("NAME=value") added, its
    // output and errors into `log` (or nowhere), `keep_fd` left open for it.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
          int keep_fd = -1, const std::string& log = "");
    ~Child();
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    pid_t pid() const { return pid_; }
    bool running();

private:
    void end();
    pid_t pid_ = -1;
};

}  // namespace bbsad::e2e
