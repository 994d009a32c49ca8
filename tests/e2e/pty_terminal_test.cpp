// bbsad on a pseudo-terminal driven by the test, which plays the terminal
// emulator: one that speaks the kitty keyboard protocol (answers its query
// before the device attributes, reports Esc's press and release), and one
// that never answers anything. The show must pick the keyboard protocol by
// the replies alone, count Esc exactly while held, and put the protocol back.
// Where it cannot run (too small, input or output not a terminal) it says so
// once and changes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/one_line_exit.h"
#include "support/scratch_dir.h"

namespace bbsad {
namespace {

const std::string bbsad_path = std::string(BBSAD_BUILD_DIR) + "/bbsad";

// Environment variables for the program: a value, or null to unset it.
using Environment = std::vector<std::pair<const char*, const char*>>;

class PtyProgram {
public:
    // The program gets a UTF-8 locale and an xterm's TERM unless `environment` says otherwise.
    explicit PtyProgram(int rows = 25, int columns = 80, bool input_from_null = false,
                        const Environment& environment = {}) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(columns);
        pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            if (input_from_null) {
                const int null_fd = ::open("/dev/null", O_RDONLY);
                ::dup2(null_fd, 0);
            }
            ::unsetenv("LANG");
            ::unsetenv("LC_CTYPE");
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::setenv("TERM", "xterm-256color", 1);
            for (const auto& [name, value] : environment) {
                if (value != nullptr) {
                    ::setenv(name, value, 1);
                } else {
                    ::unsetenv(name);
                }
            }
            ::execl(bbsad_path.c_str(), bbsad_path.c_str(), "--no-sound", nullptr);
            ::_exit(127);
        }
    }
    ~PtyProgram() {
        if (pid_ > 0 && !exit_code_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    bool started() const { return pid_ > 0; }

    // Reads output until `part` has appeared after position `from` (or the
    // deadline passes); returns the position after it, or npos.
    size_t read_until(std::string_view part, size_t from = 0, double seconds = 10) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const size_t at = output_.find(part, from);
            if (at != std::string::npos) return at + part.size();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !read_some(int(left.count()))) return std::string::npos;
        }
    }

    // Reads whatever comes within `ms`.
    void read_for(int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (!read_some(int(std::max<int64_t>(left.count(), 1)))) break;
        }
    }

    void type(std::string_view bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    // The exit code once the program has ended (reading its output meanwhile).
    std::optional<int> wait_exit(double seconds = 10) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!exit_code_ && std::chrono::steady_clock::now() < deadline) {
            read_some(20);
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_code_ = e2e::exit_code_of(status);
            }
        }
        read_for(50);
        return exit_code_;
    }

    bool running() {
        int status = 0;
        if (exit_code_ || ::waitpid(pid_, &status, WNOHANG) == pid_) return false;
        return true;
    }

    const std::string& output() const { return output_; }

private:
    bool read_some(int timeout_ms) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0 || (p.revents & POLLIN) == 0) return false;
        char buffer[8192];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        output_.append(buffer, size_t(n));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::string output_;
    std::optional<int> exit_code_;
};

constexpr std::string_view kitty_query = "\x1b[?u";
constexpr std::string_view attributes_request = "\x1b[c";
constexpr std::string_view push_flags = "\x1b[>3u";
constexpr std::string_view pop_flags = "\x1b[<u";
constexpr std::string_view leave_alternate = "\x1b[?1049l";
constexpr std::string_view first_frame = "\x1b[?2026h";

bool have_bbsad() {
    return ::access(bbsad_path.c_str(), X_OK) == 0;
}

class PtyTerminal : public testing::Test {
protected:
    void SetUp() override {
        if (!have_bbsad()) GTEST_SKIP() << "no " << bbsad_path;
        ASSERT_TRUE(program.started());
    }
    PtyProgram program;
};

// Where the show cannot run: one message, exit code 2, and not one control
// sequence sent to the terminal.
TEST(UnusableTerminal, OneMessageAndExitCode2) {
    if (!have_bbsad()) GTEST_SKIP() << "no " << bbsad_path;
    struct Case {
        const char* name;
        int rows, columns;
        bool input_from_null;
        const char* message_part;
    };
    for (const Case& c :
         {Case{"too small", 20, 70, false, "70x20"}, Case{"one row short", 23, 80, false, "80x23"},
          Case{"input not a terminal", 25, 80, true, "standard input"}}) {
        SCOPED_TRACE(c.name);
        PtyProgram program(c.rows, c.columns, c.input_from_null);
        ASSERT_TRUE(program.started());
        EXPECT_EQ(program.wait_exit(), 2);
        EXPECT_NE(program.output().find(c.message_part), std::string::npos) << program.output();
        EXPECT_EQ(program.output().find('\x1b'), std::string::npos) << "the terminal was changed";
    }
}

// A terminfo directory with two terminal types of its own, compiled by tic:
// one with cursor addressing, one without. Empty where tic cannot run.
std::string terminfo_fixture() {
    struct Directory {
        const ScratchDir dir{"terminfo"};
        std::string path;
        Directory() {
            std::ofstream(dir.file("types.src"))
                << "bbsad-nocup|a printing terminal,\n\tam, cols#80, lines#24, bel=^G, cr=\\r,\n"
                << "bbsad-cup|an addressable terminal,\n\tam, cols#80, lines#24, bel=^G, cr=\\r,\n"
                << "\tclear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH,\n";
            const std::string tic = "tic -o '" + dir.path().string() + "' '" +
                                    dir.file("types.src") + "' >/dev/null 2>&1";
            if (std::system(tic.c_str()) == 0) path = dir.path().string();
        }
    };
    static const Directory directory;
    return directory.path;
}

// The environment can say that the show cannot run here: a terminal without
// cursor addressing, a character set other than UTF-8, a colour mode that
// does not exist. One line, exit code 2, nothing sent to the terminal.
TEST(UnusableTerminal, EnvironmentThatCannotShowIt) {
    if (!have_bbsad()) GTEST_SKIP() << "no " << bbsad_path;
    struct Case {
        const char* name;
        Environment environment;
        const char* message_part;
        int rows = 25, columns = 80;
    };
    std::vector<Case> cases = {
        {"TERM=dumb", {{"TERM", "dumb"}}, "TERM=dumb is a terminal that cannot move its cursor"},
        // Of two faults, the kind of terminal is the first: no size would do.
        {"TERM=dumb on 79x24", {{"TERM", "dumb"}}, "TERM=dumb", 24, 79},
        {"LANG=C on 79x24", {{"LC_ALL", nullptr}, {"LANG", "C"}}, "LC_ALL=C.UTF-8", 24, 79},
        {"LANG=C", {{"LC_ALL", nullptr}, {"LANG", "C"}}, "LC_ALL=C.UTF-8"},
        {"LC_ALL=POSIX over a UTF-8 LANG",
         {{"LC_ALL", "POSIX"}, {"LANG", "C.UTF-8"}},
         "locale is ANSI_X3.4-1968, not UTF-8"},
        {"no locale at all", {{"LC_ALL", nullptr}}, "LC_ALL=C.UTF-8"},
        {"BBSAD_COLOR=bogus", {{"BBSAD_COLOR", "bogus"}}, "16, 256, truecolor or 24bit"},
    };
    const std::string terminfo = terminfo_fixture();
    if (!terminfo.empty()) {
        cases.push_back({"terminfo entry without cup",
                         {{"TERMINFO", terminfo.c_str()}, {"TERM", "bbsad-nocup"}},
                         "TERM=bbsad-nocup"});
        cases.push_back(
            {"TERMINFO_DIRS entry without cup",
             {{"TERMINFO", nullptr}, {"TERMINFO_DIRS", terminfo.c_str()}, {"TERM", "bbsad-nocup"}},
             "TERM=bbsad-nocup"});
    } else {
        ADD_FAILURE() << "tic could not compile the terminfo fixture";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyProgram program(c.rows, c.columns, false, c.environment);
        ASSERT_TRUE(program.started());
        const int status = program.wait_exit().value_or(-1);  // -1: it did not exit
        const std::string& out = program.output();
        EXPECT_TRUE(exits_with_one_line(status, out, 2, "bbsad: ", c.message_part));
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << "the terminal was changed";
    }
}

// And where it can: a terminal type with cursor addressing, a UTF-8 locale
// the system has not installed (the terminal still speaks UTF-8), no TERM.
TEST(UsableTerminal, EnvironmentThatCanShowIt) {
    if (!have_bbsad()) GTEST_SKIP() << "no " << bbsad_path;
    const std::string terminfo = terminfo_fixture();
    ASSERT_FALSE(terminfo.empty()) << "tic could not compile the terminfo fixture";
    struct Case {
        const char* name;
        Environment environment;
    };
    for (const Case& c : {
             Case{"terminfo entry with cup",
                  {{"TERMINFO", terminfo.c_str()}, {"TERM", "bbsad-cup"}}},
             Case{"a UTF-8 locale not installed", {{"LC_ALL", "xx_YY.UTF-8"}}},
             Case{"TERM unset", {{"TERM", nullptr}}},
             Case{"BBSAD_COLOR=256", {{"BBSAD_COLOR", "256"}}},
         }) {
        SCOPED_TRACE(c.name);
        PtyProgram program(25, 80, false, c.environment);
        ASSERT_TRUE(program.started());
        ASSERT_NE(program.read_until(first_frame), std::string::npos) << program.output();
        program.type("\x1b");
        EXPECT_EQ(program.wait_exit(), 0);
    }
}

TEST(UnusableTerminal, OutputToAPipeSuggestsRecord) {
    if (!have_bbsad()) GTEST_SKIP() << "no " << bbsad_path;
    FILE* pipe = ::popen(("'" + bbsad_path + "' --no-sound 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[1024];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(exits_with_one_line(WEXITSTATUS(status), output, 2, "bbsad: ", "--record"));
    EXPECT_EQ(output.find('\x1b'), std::string::npos);
}

TEST_F(PtyTerminal, KittyTerminalGetsKeyEventsAndEscCountsWhileHeld) {
    const size_t queried = program.read_until(attributes_request);
    ASSERT_NE(queried, std::string::npos) << "no device attributes request";
    ASSERT_NE(program.output().find(kitty_query), std::string::npos);
    program.type("\x1b[?0u\x1b[?62;22c");
    const size_t pushed = program.read_until(push_flags, queried);
    ASSERT_NE(pushed, std::string::npos) << "key events were not asked for";

    // Pressed and released within one frame: the latest event is the release.
    program.type("\x1b[27u\x1b[27;1:3u");
    program.read_for(300);
    EXPECT_TRUE(program.running()) << "Esc's release ended the show";
    // Held, then another key while held.
    program.type("\x1b[27u\x1b[97u");
    program.read_for(300);
    EXPECT_TRUE(program.running()) << "a key pressed after Esc still counted as Esc";

    program.type("\x1b[27;1:2u");  // held: the repeat is Esc's make code again
    EXPECT_EQ(program.wait_exit(), 0);
    const size_t popped = program.output().find(pop_flags, pushed);
    ASSERT_NE(popped, std::string::npos) << "the keyboard protocol was not put back";
    EXPECT_NE(program.output().find(leave_alternate, popped), std::string::npos)
        << "popped on the show's own screen, before leaving it";
}

TEST_F(PtyTerminal, SilentTerminalStillShowsAndTakesALoneEsc) {
    // Never answers: the show starts all the same.
    ASSERT_NE(program.read_until(first_frame), std::string::npos) << "no frame without replies";
    program.type("\x1b[A\x1bOP");  // arrow up, F1
    program.read_for(300);
    EXPECT_TRUE(program.running()) << "an escape sequence counted as Esc";
    program.type("\x1b");
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_EQ(program.output().find(push_flags), std::string::npos);
    EXPECT_EQ(program.output().find(pop_flags), std::string::npos);
}

}  // namespace
}  // namespace bbsad
