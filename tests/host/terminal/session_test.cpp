// The terminal session on a pseudo-terminal: what it refuses, what it sends
// on entering and leaving, and that the terminal's modes and type-ahead come
// back as they were on every way out, a crash and Ctrl-Z included.
#include "host/terminal/session.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>

#include "host/front_end.h"
#include "host/posix/signals.h"
#include "support/pty_fixture.h"

namespace bbsad {
namespace {

using testing_pty::has;
using testing_pty::Pty;
using testing_pty::same_modes;

// True when every part occurs in `s`, in this order.
bool in_order(const std::string& s, std::initializer_list<std::string_view> parts) {
    // `at` moves past each match, so the parts may not overlap and a part listed twice has to
    // occur twice. An empty list gives true.
    size_t at = 0;
    for (std::string_view part : parts) {
        at = s.find(part, at);
        if (at == std::string::npos) return false;
        at += part.size();
    }
    return true;
}

// Leave the alternate screen, autowrap on, cursor shown, attributes reset. The tests look for each
// of these on its own, so this array says nothing about their order.
constexpr std::string_view restored[] = {"\x1b[?1049l", "\x1b[?7h", "\x1b[?25h", "\x1b[0m"};
// OSC 104 with all sixteen entries named, so that no other palette entry of the terminal is reset.
// Matched as one piece, terminator included.
constexpr std::string_view palette_reset = "\x1b]104;0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15\x1b\\";

// The pseudo-terminal stands on one side and a pipe on the other, then the reverse, so each
// descriptor has to be checked by itself. ADD_FAILURE is reached only when the constructor did not
// throw.
TEST(TerminalSession, RefusesWhatIsNoTerminal) {
    Pty pty(25, 80);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    try {
        TerminalSession session(pty.slave(), pipe_fds[1]);
        ADD_FAILURE() << "a pipe for output was accepted";
    } catch (const TerminalUnusable& e) {
        EXPECT_TRUE(has(e.what(), "--record")) << e.what();
        EXPECT_TRUE(has(e.what(), "standard output")) << e.what();
    }
    try {
        TerminalSession session(pipe_fds[0], pty.slave());
        ADD_FAILURE() << "a pipe for input was accepted";
    } catch (const TerminalUnusable& e) {
        EXPECT_TRUE(has(e.what(), "standard input")) << e.what();
    }
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    // The slave was the valid side in both attempts; a refusal must not have written to it.
    EXPECT_EQ(pty.unexpected_output(), "");
}

TEST(TerminalSession, SizeLimits) {
    struct Size {
        int rows, columns;
        bool usable;
    };
    // One row or one column short of 24 rows by 80 columns is already too small. The fields are
    // rows first while the messages give columns first: Size{23, 80} has to be reported as
    // "80x23".
    for (const Size s : {Size{24, 80, true}, Size{25, 80, true}, Size{60, 200, true},
                         Size{23, 80, false}, Size{24, 79, false}, Size{0, 0, false}}) {
        Pty pty(s.rows, s.columns);
        const termios before = pty.modes();
        bool usable = true;
        try {
            TerminalSession session(pty.slave(), pty.slave());
        } catch (const TerminalUnusable& e) {
            usable = false;
            EXPECT_TRUE(has(e.what(), "80x24")) << e.what();
            if (s.rows != 0) {
                const std::string size = std::to_string(s.columns) + "x" + std::to_string(s.rows);
                EXPECT_TRUE(has(e.what(), size)) << e.what();
            }
        }
        EXPECT_EQ(usable, s.usable) << s.columns << "x" << s.rows;
        // The session has been destroyed by now, so this and the mode check also cover a
        // destructor that runs without enter().
        EXPECT_EQ(pty.unexpected_output(), "") << "nothing is sent before the show starts";
        EXPECT_TRUE(same_modes(pty.modes(), before));
    }
}

TEST(TerminalSession, EnterAndLeaveRestoreEverything) {
    Pty pty(25, 80);
    const termios before = pty.modes();
    {
        TerminalSession session(pty.slave(), pty.slave());
        session.enter();
        const std::string entered = pty.output();
        // The device attributes query goes last because practically every terminal answers it:
        // once its reply is in, a keyboard reply that has not come before it is not coming.
        EXPECT_TRUE(in_order(entered, {"\x1b[?1049h", "\x1b[?u", "\x1b[c"})) << entered;
        EXPECT_TRUE(has(entered, "\x1b[?25l"));
        EXPECT_TRUE(has(entered, "\x1b[?7l"));
        const termios raw = pty.modes();
        // With ISIG off Ctrl-C arrives as the byte 3 instead of raising a signal, and with ICRNL
        // off Enter stays a carriage return.
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
        // VMIN and VTIME both zero make read() return at once with whatever is there, even
        // nothing.
        EXPECT_EQ(raw.c_cc[VMIN], 0);
        EXPECT_EQ(raw.c_cc[VTIME], 0);

        session.enable_key_events();
        // This pushes an entry on the terminal's keyboard mode stack (1 for unambiguous escape
        // codes plus 2 for event types); "\x1b[<u" pops it again.
        EXPECT_EQ(pty.output(), "\x1b[>3u");

        pty.type("ls\r");  // typed during the show and never read by it
        ASSERT_TRUE(pty.wait_typed());
        session.leave("CLOSING");
        const std::string left = pty.output();
        // The pop has to precede the switch of screens, since the normal and the alternate screen
        // keep separate keyboard stacks. The closing text has to follow the switch, or it would
        // vanish with the alternate screen.
        EXPECT_TRUE(in_order(left, {"\x1b[<u", "\x1b[?1049l", "CLOSING", "\x1b[?7h"})) << left;
        // What the normal screen showed stays: the closing screen goes below it.
        EXPECT_FALSE(has(left, "\x1b[2J")) << left;
        EXPECT_FALSE(has(left, "\x1b[H")) << left;
        for (std::string_view part : restored) EXPECT_TRUE(has(left, part)) << part;
        EXPECT_TRUE(same_modes(pty.modes(), before));

        session.leave();
        EXPECT_EQ(pty.unexpected_output(), "") << "a second leave sends nothing";
        EXPECT_FALSE(session.active());
    }
    EXPECT_EQ(pty.unexpected_output(), "") << "the destructor after leave sends nothing";
    char typed[8] = {};
    // Restoring the modes with a flush of the input would lose these bytes. The carriage return
    // comes back untranslated because ICRNL acts when a byte arrives, and these arrived while it
    // was off.
    EXPECT_EQ(::read(pty.slave(), typed, sizeof typed), 3) << "type-ahead stays for the shell";
    EXPECT_EQ(std::string(typed, 3), "ls\r");
}

// The palette entries of the 16 ANSI colours get the VGA's colours: entry n
// is ANSI colour n (red, green, blue bits), +8 for the bright ones.
TEST(TerminalSession, VgaPaletteIsLoadedOnlyWhenAskedAndResetOnLeaving) {
    Pty pty(25, 80);
    {
        TerminalSession session(pty.slave(), pty.slave());
        session.enter();
        const std::string entered = pty.output();
        EXPECT_FALSE(has(entered, "\x1b]4")) << "no palette query unless asked";
        session.leave();
        EXPECT_FALSE(has(pty.output(), "\x1b]104")) << "nothing set, nothing reset";
    }
    TerminalSession session(pty.slave(), pty.slave());
    session.enter(/*query_palette=*/true);
    // The palette question asks for one entry, 6, and stands before the device attributes query,
    // whose reply therefore still marks the end of the answers.
    EXPECT_TRUE(in_order(pty.output(), {"\x1b[?u", "\x1b]4;6;?\x1b\\", "\x1b[c"}));
    session.set_vga_palette();
    const std::string set = pty.output();
    EXPECT_TRUE(set.starts_with("\x1b]4;")) << set;
    EXPECT_TRUE(set.ends_with("\x1b\\")) << set;
    struct Entry {
        const char* what;
        std::string_view colour;
    };
    // The semicolons on both sides keep an index from matching inside another, as 1 would in 11.
    // Blue is entry 4 here, although it is 1 in the VGA's own order, and brown has half the green
    // that a plain dark yellow would. White is the last entry, so an escape follows it instead of
    // a semicolon.
    for (const Entry& e :
         {Entry{"black", ";0;rgb:00/00/00;"}, Entry{"red", ";1;rgb:aa/00/00;"},
          Entry{"brown", ";3;rgb:aa/55/00;"}, Entry{"blue", ";4;rgb:00/00/aa;"},
          Entry{"light grey", ";7;rgb:aa/aa/aa;"}, Entry{"dark grey", ";8;rgb:55/55/55;"},
          Entry{"light green", ";10;rgb:55/ff/55;"}, Entry{"yellow", ";11;rgb:ff/ff/55;"},
          Entry{"light blue", ";12;rgb:55/55/ff;"}, Entry{"white", ";15;rgb:ff/ff/ff\x1b"}}) {
        EXPECT_TRUE(has(set, e.colour)) << e.what << " in " << set;
    }
    // The only colon of an entry is the one in "rgb:", so colons count entries.
    EXPECT_EQ(std::count(set.begin(), set.end(), ':'), 16) << "sixteen entries";
    EXPECT_TRUE(session.vga_palette_set());
    session.set_vga_palette();
    EXPECT_EQ(pty.unexpected_output(), "") << "loaded once";
    session.leave("CLOSING");
    EXPECT_TRUE(in_order(pty.output(), {"CLOSING", palette_reset}));
}

TEST(TerminalSession, UnwindingRestores) {
    Pty pty(25, 80);
    const termios before = pty.modes();
    try {
        TerminalSession session(pty.slave(), pty.slave());
        session.enter();
        // Leaves the scope without a call to leave(), so the destructor alone has to restore the
        // terminal before the handler runs.
        throw FrontEndExit{exit_code_of_signal(SIGTERM)};
    } catch (const FrontEndExit& e) {
        EXPECT_EQ(e.code, exit_code_of_signal(SIGTERM));
    }
    const std::string out = pty.output();
    for (std::string_view part : restored) EXPECT_TRUE(has(out, part)) << part;
    // An unmatched pop could take away an entry that another program had pushed.
    EXPECT_FALSE(has(out, "\x1b[<u")) << "nothing was pushed, so nothing is popped";
    EXPECT_TRUE(same_modes(pty.modes(), before));
}

TEST(TerminalSession, ReadsInputAndNoticesHangUp) {
    Pty pty(25, 80);
    TerminalSession session(pty.slave(), pty.slave());
    session.enter();
    pty.output();
    std::string input;
    // True with no input means "nothing yet"; false is kept for a terminal that has gone, as after
    // the hang-up below.
    EXPECT_TRUE(session.read_available(input));
    EXPECT_EQ(input, "") << "nothing typed: the read does not wait";
    pty.type("\x1b[27u");
    EXPECT_TRUE(session.wait_for_input(1000));
    EXPECT_TRUE(session.read_available(input));
    EXPECT_EQ(input, "\x1b[27u");
    pty.hang_up();
    EXPECT_FALSE(session.read_available(input));
    EXPECT_TRUE(session.gone());
    EXPECT_FALSE(session.write("frame"));
    session.leave();  // quietly: nothing to write to
}

// Runs `child` in a forked process (in a process group of its own, so that
// terminal stop signals are not discarded) and returns its pid.
template <typename F>
pid_t spawn(F child) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        // Objects made inside `child` are destroyed when it returns. The _exit() after it skips
        // the exit handlers and stdio buffers copied from the test process, which would otherwise
        // run or be written twice.
        child();
        ::_exit(0);
    }
    return pid;
}

TEST(TerminalSession, CrashRestoresTheTerminal) {
    Pty pty(25, 80);
    const termios before = pty.modes();
    const pid_t pid = spawn([&] {
        TerminalSession session(pty.slave(), pty.slave());
        session.enter(true);
        session.enable_key_events();
        session.set_vga_palette();
        // abort() does not unwind, so the session's destructor never runs and the restoring has to
        // happen while SIGABRT is handled.
        std::abort();
    });
    int status = 0;
    // Waiting first makes the child's output and the modes final before they are checked.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT) << "the crash still ends the process as a crash";
    const std::string out = pty.output();
    EXPECT_TRUE(in_order(out, {"\x1b[>3u", "\x1b]4;", "\x1b[<u", "\x1b[?1049l", palette_reset}))
        << out;
    for (std::string_view part : restored) EXPECT_TRUE(has(out, part)) << part;
    EXPECT_TRUE(same_modes(pty.modes(), before));
}

TEST(TerminalSession, SecondTerminationRequestEndsAStuckShow) {
    Pty pty(25, 80);
    const termios before = pty.modes();
    // The child reports its progress here: "r" once the session is entered, "t" once it has seen
    // the first request.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = spawn([&] {
        TerminalSession session(pty.slave(), pty.slave());
        session.enter();
        ::write(ready[1], "r", 1);
        while (SignalWatch::termination() == 0) ::pause();
        ::write(ready[1], "t", 1);
        for (;;) ::pause();  // stuck: never acts on the request
    });
    char r;
    // A SIGTERM sent before the session is set up could end the child by the default action.
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    ::kill(pid, SIGTERM);
    ASSERT_EQ(::read(ready[0], &r, 1), 1) << "the first request only sets the flag";
    int status = 0;
    // With WNOHANG, 0 means that the child is still running.
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0);
    ::kill(pid, SIGTERM);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // 128 + 15, the number of SIGTERM: the child exits with a code here and is not killed by the
    // signal.
    EXPECT_EQ(WEXITSTATUS(status), 143);
    const std::string out = pty.output();
    for (std::string_view part : restored) EXPECT_TRUE(has(out, part)) << part;
    EXPECT_TRUE(same_modes(pty.modes(), before));
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(TerminalSession, SuspendGivesBackAndResumeRetakes) {
    Pty pty(25, 80);
    const termios before = pty.modes();
    const pid_t pid = spawn([&] {
        TerminalSession session(pty.slave(), pty.slave());
        session.enter(true);
        session.enable_key_events();
        session.set_vga_palette();
        session.suspend();
        session.write("RESUMED");
        session.leave();
    });
    int status = 0;
    // WUNTRACED makes waitpid() report a stopped child. Without it the call would wait for an exit
    // that cannot come before the SIGCONT below.
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    const std::string stopped = pty.output();
    EXPECT_TRUE(
        in_order(stopped, {"\x1b[?1049h", "\x1b[>3u", "\x1b[<u", "\x1b[?1049l", palette_reset}))
        << stopped;
    for (std::string_view part : restored) EXPECT_TRUE(has(stopped, part)) << part;
    EXPECT_TRUE(same_modes(pty.modes(), before)) << "stopped with the terminal as it was";

    ::kill(pid, SIGCONT);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string resumed = pty.output();
    // The child calls nothing between suspend() and "RESUMED", so suspend() itself has to bring
    // back the screen, the key events and the palette before it returns. The restoring sequences
    // after "RESUMED" come from leave().
    EXPECT_TRUE(in_order(resumed, {"\x1b[?1049h", "\x1b[>3u", "\x1b]4;", "RESUMED", "\x1b[<u",
                                   "\x1b[?1049l", palette_reset}))
        << resumed;
    EXPECT_FALSE(has(resumed, "\x1b[c")) << "no second query on resume";
    EXPECT_TRUE(same_modes(pty.modes(), before));
}

}  // namespace
}  // namespace bbsad
