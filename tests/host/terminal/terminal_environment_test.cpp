// What the terminal type can do, as the terminfo database says: entries
// compiled by tic into folders of the test's own, found through TERMINFO and
// TERMINFO_DIRS, in both of tic's formats; and that the lookup never says
// anything on the terminal, whatever it finds.
#include "host/terminal/terminal_environment.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/scratch_dir.h"

namespace bbsad {
namespace {

// Terminal types of the test's own. bbsad-colours has numbers above 32767,
// which tic -x writes in the format with 32-bit numbers.
constexpr const char* entries =
    "bbsad-cup|an addressable terminal,\n"
    "\tam, cols#80, lines#24, bel=^G, cr=\\r,\n"
    "\tclear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH,\n"
    "bbsad-nocup|a glass teletype,\n"
    "\tam, cols#80, lines#24, bel=^G, cr=\\r,\n"
    "bbsad-cancelled|an addressable terminal whose cursor addressing is taken away,\n"
    "\tcup@, use=bbsad-cup,\n"
    "bbsad-hardcopy|a printing terminal,\n"
    "\thc, cols#132, bel=^G, cr=\\r,\n"
    "bbsad-colours|an addressable terminal with direct colour,\n"
    "\tam, cols#80, lines#24, colors#0x1000000, pairs#0x10000, bel=^G, cr=\\r,\n"
    "\tclear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH,\n";

// Sets (or with nullptr unsets) an environment variable until the end of the scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class Terminfo : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(compiled());
        std::filesystem::create_directories(empty());
        std::ofstream(scratch.file("entries.src")) << entries;
        const CommandResult tic = run_command("tic -x -o '" + compiled() + "' '" +
                                              scratch.file("entries.src") + "' 2>&1");
        if (tic.status == 127) GTEST_SKIP() << "no tic (ncurses-bin) to compile the entries";
        ASSERT_EQ(tic.status, 0) << tic.output;
    }

    std::string compiled() const { return scratch.file("compiled"); }
    std::string empty() const { return scratch.file("empty"); }

    ScratchDir scratch;
    // Nothing of the user's own: no ~/.terminfo, no TERMINFO of theirs.
    ScopedVariable home{"HOME", "/nonexistent"};
};

TEST_F(Terminfo, EntriesAreFoundWhereverNcursesLooks) {
    const std::string dir = compiled();
    const std::string both = empty() + ":" + dir;
    const std::string none = empty();
    struct Case {
        const char* name;
        const char* terminfo;
        const char* terminfo_dirs;
        const char* term;
        std::optional<bool> cursor_addressing;
    };
    for (const Case& c : {
             Case{"TERMINFO: with cup", dir.c_str(), nullptr, "bbsad-cup", true},
             Case{"TERMINFO: without cup", dir.c_str(), nullptr, "bbsad-nocup", false},
             Case{"cup cancelled in a use= entry", dir.c_str(), nullptr, "bbsad-cancelled", false},
             Case{"a hardcopy terminal", dir.c_str(), nullptr, "bbsad-hardcopy", false},
             Case{"32-bit numbers", dir.c_str(), nullptr, "bbsad-colours", true},
             Case{"TERMINFO_DIRS: found in its second folder", nullptr, both.c_str(), "bbsad-cup",
                  true},
             Case{"TERMINFO_DIRS: without cup", nullptr, both.c_str(), "bbsad-nocup", false},
             Case{"TERMINFO_DIRS: in none of its folders", nullptr, none.c_str(), "bbsad-cup",
                  std::nullopt},
             Case{"an unknown type", dir.c_str(), nullptr, "bbsad-no-such-terminal", std::nullopt},
             Case{"a name that is a path", dir.c_str(), nullptr, "../compiled/b/bbsad-cup",
                  std::nullopt},
             Case{"the system's own", nullptr, nullptr, "dumb", false},
         }) {
        SCOPED_TRACE(c.name);
        ScopedVariable terminfo("TERMINFO", c.terminfo);
        ScopedVariable terminfo_dirs("TERMINFO_DIRS", c.terminfo_dirs);
        EXPECT_EQ(terminfo_cursor_addressing(c.term), c.cursor_addressing);
    }
}

// tic -x wrote bbsad-colours in ncurses 6's format with 32-bit numbers (magic
// 01036, little-endian), the others in the legacy one (0432): both are read.
TEST_F(Terminfo, BothEntryFormatsAreCompiled) {
    const auto magic = [&](const char* term) {
        std::ifstream in(compiled() + "/b/" + term, std::ios::binary);
        const std::vector<unsigned char> head((std::istreambuf_iterator<char>(in)), {});
        return head.size() < 2 ? -1 : head[0] | (head[1] << 8);
    };
    EXPECT_EQ(magic("bbsad-colours"), 01036);
    EXPECT_EQ(magic("bbsad-cup"), 0432);
    ScopedVariable terminfo("TERMINFO", compiled().c_str());
    EXPECT_EQ(terminfo_cursor_addressing("bbsad-colours"), true);
}

// The checks' answers and their one line, for the environment's TERM.
TEST_F(Terminfo, TerminalTypeCheck) {
    ScopedVariable terminfo("TERMINFO", compiled().c_str());
    struct Case {
        const char* term;
        const char* refusal;  // nullptr: the show runs
    };
    for (const Case& c : {
             Case{nullptr, nullptr},
             Case{"", nullptr},
             Case{"bbsad-cup", nullptr},
             Case{"bbsad-colours", nullptr},
             Case{"bbsad-no-such-terminal", nullptr},
             Case{"dumb",
                  "TERM=dumb is a terminal that cannot move its cursor, which the show needs"},
             Case{"bbsad-nocup",
                  "TERM=bbsad-nocup is a terminal that cannot move its cursor, which the show "
                  "needs"},
             Case{"bbsad-hardcopy",
                  "TERM=bbsad-hardcopy is a terminal that cannot move its "
                  "cursor, which the show needs"},
         }) {
        SCOPED_TRACE(c.term == nullptr ? "TERM unset" : c.term);
        const Status status = check_terminal_type(c.term);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(status) << status.error().message;
        } else {
            ASSERT_FALSE(status);
            EXPECT_EQ(status.error().message, c.refusal);
            EXPECT_EQ(status.error().kind, Error::Kind::usage);
        }
    }
}

// The library prints its complaints unless asked not to, and may exit: the
// lookup of an unknown type, a hardcopy one and one with no database at all
// leaves standard output and standard error as they were, and returns.
TEST_F(Terminfo, TheLookupSaysNothing) {
    const std::string log = scratch.file("said");
    const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    const int saved_out = ::dup(STDOUT_FILENO);
    const int saved_err = ::dup(STDERR_FILENO);
    ::dup2(file, STDOUT_FILENO);
    ::dup2(file, STDERR_FILENO);
    std::vector<std::optional<bool>> answers;
    {
        ScopedVariable terminfo("TERMINFO", compiled().c_str());
        for (const char* term : {"bbsad-no-such-terminal", "bbsad-hardcopy", "bbsad-nocup"}) {
            answers.push_back(terminfo_cursor_addressing(term));
        }
    }
    {
        ScopedVariable terminfo("TERMINFO", empty().c_str());
        ScopedVariable terminfo_dirs("TERMINFO_DIRS", empty().c_str());
        answers.push_back(terminfo_cursor_addressing("bbsad-cup"));
    }
    ::dup2(saved_out, STDOUT_FILENO);
    ::dup2(saved_err, STDERR_FILENO);
    ::close(saved_out);
    ::close(saved_err);
    ::close(file);
    EXPECT_EQ(answers,
              (std::vector<std::optional<bool>>{std::nullopt, false, false, std::nullopt}));
    std::ifstream in(log);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
}

}  // namespace
}  // namespace bbsad
