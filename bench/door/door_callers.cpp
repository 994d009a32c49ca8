// Doors as a board runs them, one per node: the real bbsad --door, each on a
// socket pair of its own (standard input and output), each caller's side
// read by this program in one poll loop, its terminal answering the door's
// questions as a terminal would. Prints, as tables:
//   - the time from the door's start to its first frame, with a terminal that
//     answers and with one that answers nothing (the 500 ms wait);
//   - N doors at once (64 by default), half of the readers at 2,400 bit/s:
//     each door's exit code, whether its caller's terminal was left with the
//     right closing screen, the frame rate its show kept, and the CPU time
//     and peak memory each took.
//   door_callers [DOORS]     (bbsad is looked for beside the build's bench/)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/door/door_host.h"
#include "host/offline.h"
#include "support/screen_check.h"
#include "support/terminal_model.h"

namespace {

using Clock = std::chrono::steady_clock;
using bbsad::test::TerminalModel;

const std::string bbsad_path = std::string(BBSAD_BUILD_DIR) + "/bbsad";

constexpr std::string_view answers = "\x1b[25;80R\x1b[?1;2c";

struct Door {
    pid_t pid = -1;
    int caller = -1;          // the caller's end of the socket pair
    int errors = -1;          // the door's standard error (its figures)
    int bits_per_second = 0;  // the reader's pace (0: as fast as it can)
    bool answer = true;
    bool answered = false;
    Clock::time_point started;
    Clock::time_point first_frame{};
    std::string received;
    std::string stats;
    int exit_code = -1;
    rusage usage{};
    double read_credit = 0;  // bytes the reader may still take
};

Door start_door(int bits_per_second, bool answer) {
    Door door;
    door.bits_per_second = bits_per_second;
    door.answer = answer;
    int pair[2], err[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0 || ::pipe(err) != 0) {
        std::perror("socketpair");
        std::exit(1);
    }
    door.started = Clock::now();
    door.pid = ::fork();
    if (door.pid == 0) {
        ::dup2(pair[1], 0);
        ::dup2(pair[1], 1);
        ::dup2(err[1], 2);
        for (int fd : {pair[0], pair[1], err[0], err[1]}) ::close(fd);
        ::setenv("BBSAD_STATS", "1", 1);
        ::execl(bbsad_path.c_str(), "bbsad", "--door", nullptr);
        ::_exit(127);
    }
    ::close(pair[1]);
    ::close(err[1]);
    door.caller = pair[0];
    door.errors = err[0];
    ::fcntl(door.caller, F_SETFL, O_NONBLOCK);
    ::fcntl(door.errors, F_SETFL, O_NONBLOCK);
    return door;
}

// One pass over a door's caller side: read what its pace allows, answer the
// questions once they have come.
void serve(Door& door, double seconds_since_last) {
    if (door.caller < 0) return;
    size_t allowed = 1 << 16;
    if (door.bits_per_second > 0) {
        door.read_credit =
            std::min(door.read_credit + seconds_since_last * door.bits_per_second / 10.0, 4096.0);
        allowed = size_t(door.read_credit);
    }
    char buffer[4096];
    while (allowed > 0) {
        const ssize_t n = ::read(door.caller, buffer, std::min(allowed, sizeof buffer));
        if (n > 0) {
            door.received.append(buffer, size_t(n));
            allowed -= size_t(n);
            if (door.bits_per_second > 0) door.read_credit -= double(n);
        } else {
            if (n == 0) {
                ::close(door.caller);
                door.caller = -1;
            }
            break;
        }
    }
    if (door.caller >= 0 && door.answer && !door.answered &&
        door.received.find(bbsad::door_questions) != std::string::npos) {
        door.answered =
            ::write(door.caller, answers.data(), answers.size()) == ssize_t(answers.size());
    }
    if (door.first_frame == Clock::time_point{} &&
        door.received.find(bbsad::door_take_modes) != std::string::npos) {
        door.first_frame = Clock::now();
    }
    for (ssize_t n; (n = ::read(door.errors, buffer, sizeof buffer)) > 0;) {
        door.stats.append(buffer, size_t(n));
    }
}

// Runs the doors until every one has exited and every caller read all.
void run(std::vector<Door>& doors, double stop_after_first_frame_seconds = -1) {
    auto last = Clock::now();
    while (true) {
        std::vector<pollfd> fds;
        for (const Door& d : doors) {
            if (d.caller >= 0) fds.push_back({d.caller, POLLIN, 0});
        }
        ::poll(fds.data(), fds.size(), 10);
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - last).count();
        last = now;
        bool all_done = true;
        for (Door& d : doors) {
            serve(d, elapsed);
            if (d.exit_code < 0) {
                int status = 0;
                if (::wait4(d.pid, &status, WNOHANG, &d.usage) == d.pid) {
                    d.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                    serve(d, 0);
                }
            }
            if (stop_after_first_frame_seconds >= 0 && d.first_frame != Clock::time_point{} &&
                d.exit_code < 0 &&
                std::chrono::duration<double>(now - d.first_frame).count() >
                    stop_after_first_frame_seconds) {
                ::kill(d.pid, SIGTERM);
            }
            all_done = all_done && d.exit_code >= 0 && d.caller < 0;
        }
        if (all_done) break;
    }
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// "bbsad: show: N frames in T s; ...": the frame rate.
double frame_rate(const std::string& stats) {
    unsigned long long frames = 0;
    double secs = 0;
    const size_t at = stats.find("bbsad: show: ");
    if (at == std::string::npos ||
        std::sscanf(stats.c_str() + at, "bbsad: show: %llu frames in %lf s", &frames, &secs) != 2 ||
        secs <= 0) {
        return 0;
    }
    return double(frames) / secs;
}

bool shows_closing_screen(const std::string& received, const uint8_t* closing) {
    TerminalModel terminal(25, 80, bbsad::test::ModelCharset::cp437_controls);
    terminal.feed(received);
    if (!terminal.errors().empty() || terminal.cursor_row() != 23) return false;
    for (int row = 0; row < 23; ++row) {
        for (int column = 0; column < 80; ++column) {
            if (!bbsad::test::shows_cell(terminal, row, column, closing[row * 160 + column * 2],
                                         closing[row * 160 + column * 2 + 1], 0,
                                         bbsad::test::CellView::ansi_caller)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 64;
    ::signal(SIGPIPE, SIG_IGN);

    std::printf("time from the door's start to its first frame (5 runs each):\n");
    for (const bool answer : {true, false}) {
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            std::vector<Door> one{start_door(0, answer)};
            run(one, 0.2);  // stopped (SIGTERM) 0.2 s after its first frame
            times.push_back(seconds(one[0].first_frame - one[0].started) * 1000);
        }
        std::sort(times.begin(), times.end());
        std::printf("  %-28s median %7.1f ms  (%.1f to %.1f)\n",
                    answer ? "a terminal that answers" : "a terminal that answers none", times[2],
                    times.front(), times.back());
    }

    bbsad::OfflineRun closing_run;
    closing_run.run();
    const uint8_t* closing = closing_run.machine().display.memory();

    std::printf("\n%d doors at once, half of the readers at 2,400 bit/s:\n", count);
    const auto start = Clock::now();
    std::vector<Door> doors;
    for (int i = 0; i < count; ++i) doors.push_back(start_door(i % 2 == 1 ? 2'400 : 0, true));
    run(doors);
    const double wall = seconds(Clock::now() - start);
    std::printf("%-12s %5s %8s %8s %9s %9s %9s %8s\n", "reader", "exit", "closing", "fps", "bytes",
                "cpu ms", "cpu %", "rss KB");
    struct Sum {
        int n = 0, ok = 0, closing = 0;
        double fps_min = 1e9, fps_max = 0, cpu = 0, cpu_max = 0;
        long rss_max = 0, rss = 0;
        size_t bytes = 0;
    } sums[2];
    for (const Door& d : doors) {
        const double cpu = double(d.usage.ru_utime.tv_sec + d.usage.ru_stime.tv_sec) * 1000 +
                           double(d.usage.ru_utime.tv_usec + d.usage.ru_stime.tv_usec) / 1000;
        const double fps = frame_rate(d.stats);
        const bool good_end = shows_closing_screen(d.received, closing);
        Sum& s = sums[d.bits_per_second > 0 ? 1 : 0];
        ++s.n;
        s.ok += d.exit_code == 0;
        s.closing += good_end;
        s.fps_min = std::min(s.fps_min, fps);
        s.fps_max = std::max(s.fps_max, fps);
        s.cpu += cpu;
        s.cpu_max = std::max(s.cpu_max, cpu);
        s.rss += d.usage.ru_maxrss;
        s.rss_max = std::max(s.rss_max, d.usage.ru_maxrss);
        s.bytes += d.received.size();
    }
    for (int k = 0; k < 2; ++k) {
        const Sum& s = sums[k];
        if (s.n == 0) continue;
        std::printf("%-12s %2d/%-2d %4d/%-3d %4.1f-%4.1f %9zu %9.0f %9.2f %8ld\n",
                    k == 0 ? "unpaced" : "2,400 bit/s", s.ok, s.n, s.closing, s.n, s.fps_min,
                    s.fps_max, s.bytes / size_t(s.n), s.cpu / s.n, s.cpu / s.n / 10 / 68.2,
                    s.rss / s.n);
        std::printf("%-12s %5s %8s %9s %9s %9.0f %9s %8ld  (worst door)\n", "", "", "", "", "",
                    s.cpu_max, "", s.rss_max);
    }
    std::printf(
        "wall time %.1f s (the 2,400 bit/s readers take the last frames in after "
        "their doors end)\n",
        wall);
    int failures = 0;
    for (const Sum& s : sums) failures += (s.n - s.ok) + (s.n - s.closing);
    return failures == 0 ? 0 : 1;
}
