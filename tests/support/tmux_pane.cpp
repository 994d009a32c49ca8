// The tmux driver: every interaction is one tmux command on the private socket.
#include "support/tmux_pane.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/read_file.h"

namespace bbsad::e2e {
// Nothing is special to the shell inside single quotes except the quote itself, which closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

bool tmux_available() {
    return run_command("command -v tmux >/dev/null 2>&1").status == 0;
}

// Drops the newlines at the end, as the shell's $(...) does, so callers can compare the bare text.
// A file that is not there yet reads as empty.
std::string text_of(const std::string& path) {
    std::string out = read_file(path);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TmuxServer::TmuxServer(const std::string& kind) : scratch_(kind), directory_(scratch_.path()) {
    // The process id and the last six characters of the scratch folder's name keep servers of
    // tests running at once on separate sockets.
    socket_ = "bbsad-" + kind + "-" + std::to_string(::getpid()) + "-" +
              directory_.substr(directory_.size() - 6);
}

void TmuxServer::start(const std::string& command, int columns, int rows) {
    // A clear of the screen erases it, as xterm's does, instead of saving it
    // in the history (tmux's own habit), so the history holds only what
    // scrolled off.
    const std::string start = "new-session -d -x " + std::to_string(columns) + " -y " +
                              std::to_string(rows) + " -s pane " + shell_quoted(command) +
                              " \\; set-option -g scroll-on-clear off";
    // With /dev/null as the configuration, the user's own tmux settings cannot change what the
    // tests see.
    if (run_command("tmux -L " + shell_quoted(socket_) + " -f /dev/null " + start).status != 0) {
        throw std::runtime_error("tmux would not start");
    }
}

TmuxServer::~TmuxServer() {
    run_command("tmux -L " + shell_quoted(socket_) + " kill-server >/dev/null 2>&1");
}

// Error text and exit status are both dropped, so to the caller a failed command looks like one
// with nothing to say.
std::string TmuxServer::tmux(const std::string& arguments) const {
    return run_command("tmux -L " + shell_quoted(socket_) + " " + arguments + " 2>/dev/null")
        .output;
}

// Trailing spaces are cut, so a row compares equal whether its end was written with blanks or left
// untouched. Empty rows stay in, so the index is the screen row.
std::vector<std::string> TmuxServer::capture() const {
    std::vector<std::string> rows;
    std::istringstream text(tmux("capture-pane -p -N -t pane"));
    for (std::string line; std::getline(text, line);) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        rows.push_back(line);
    }
    return rows;
}

std::string TmuxServer::capture_with_colours() const {
    return tmux("capture-pane -p -e -N -t pane");
}

std::vector<std::string> TmuxServer::capture_history() const {
    std::vector<std::string> rows;
    // "-S -" starts at the oldest line of the history, so the visible screen comes last.
    std::istringstream text(tmux("capture-pane -p -N -S - -t pane"));
    for (std::string line; std::getline(text, line);) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        rows.push_back(line);
    }
    return rows;
}

std::string TmuxServer::capture_history_with_colours() const {
    return tmux("capture-pane -p -e -N -S - -t pane");
}

std::string TmuxServer::format(const std::string& text) const {
    std::string out = tmux("display-message -p -t pane " + shell_quoted(text));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The keys go to the shell unquoted, so one call can send several key names; a caller has to quote
// special characters itself.
void TmuxServer::send_keys(const std::string& keys) const {
    tmux("send-keys -t pane " + keys);
}

void TmuxServer::resize(int columns, int rows) const {
    tmux("resize-window -t pane -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

std::string TmuxServer::file(const std::string& name) const {
    return text_of(directory_ + "/" + name);
}

void TmuxServer::write_file(const std::string& name, const std::string& text) const {
    std::ofstream(directory_ + "/" + name) << text;
}

// The script's files tell the test how far it has come. Those renamed with mv appear complete or
// not at all, and rc comes only after the modes are in "after". The pid file holds bbsad's own id,
// because exec keeps the shell's. The long sleep at the end keeps the pane open for captures.
TmuxPane::TmuxPane(const std::string& bbsad, const std::string& bbsad_arguments, int columns,
                   int rows)
    : TmuxServer("e2e") {
    {
        // The inner block closes the stream, so the script is fully on disk before the shell
        // starts to read it.
        std::ofstream script(directory_ + "/run.sh");
        script << "cd " << shell_quoted(directory_) << "\n"
               << "export BBSAD_COLOR=truecolor\n"  // colours the capture can name exactly
               << "export LC_ALL=C.UTF-8\n"         // the show draws in UTF-8
               << "stty -a > before\n"
               // Job control, as in an interactive shell: bbsad runs in a
               // process group of its own, so that Ctrl-Z can stop it, and
               // the test says when to bring it back with fg.
               << "set -m\n"
               << "sh -c 'echo $$ > pid.tmp; mv pid.tmp pid; exec \"$0\" \"$@\"' "
               << shell_quoted(bbsad) << " " << bbsad_arguments << "\n"
               << "rc=$?\n"
               << "while [ $rc = 148 ] || [ $rc = 147 ]; do\n"  // stopped: SIGTSTP, SIGSTOP
               << "  stty -a > stopped.tmp; mv stopped.tmp stopped\n"
               << "  tmux -L " << shell_quoted(socket_) << " wait-for resume\n"
               << "  fg > /dev/null; rc=$?\n"
               << "done\n"
               << "echo $rc > rc.tmp\n"
               << "stty -a > after\n"
               << "mv rc.tmp rc\n"
               << "tmux -L " << shell_quoted(socket_) << " wait-for -S done\n"
               << "exec sleep 600\n";
    }
    start("sh " + shell_quoted(directory_ + "/run.sh"), columns, rows);
}

void TmuxPane::resume() const {
    tmux("wait-for -S resume");
}

// When the time is up, timeout exits with a status other than 0, which gives false.
bool TmuxPane::wait_until_done(int seconds) const {
    return run_command("timeout " + std::to_string(seconds) + " tmux -L " + shell_quoted(socket_) +
                       " wait-for done")
               .status == 0;
}

int TmuxPane::bbsad_pid() const {
    const std::string pid = file("pid");
    // 0 means not started yet. Check for it before sending a signal, since kill with 0 reaches the
    // caller's own process group.
    return pid.empty() ? 0 : std::atoi(pid.c_str());
}

TmuxShell::TmuxShell(int columns, int rows) : TmuxServer("shell") {
    // env -i clears the environment, so the tester's own settings stay out. "$TERM" is expanded by
    // the outer shell before that, which hands on the value tmux set.
    const std::string command =
        "cd " + shell_quoted(directory_) + " && exec env -i HOME=" + shell_quoted(directory_) +
        " TERM=\"$TERM\" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 BBSAD_COLOR=truecolor PS1=" +
        shell_quoted(prompt) + " bash --norc --noprofile -i";
    start(command, columns, rows);
}

void TmuxShell::type(const std::string& line) const {
    // With -l the text is typed letter by letter, even if it spells a key name such as Enter; the
    // real Enter key needs a call of its own.
    tmux("send-keys -t pane -l " + shell_quoted(line));
    tmux("send-keys -t pane Enter");
}

bool TmuxShell::run(const std::string& line, int seconds) {
    // A new number each time, so the mark of an earlier command cannot end the wait. The semicolon
    // makes the mark whatever the line's exit status, so true means finished, not succeeded.
    const std::string mark = ".ran-" + std::to_string(++commands_run_);
    type(line + "; : > " + mark);
    for (int tries = 0; tries < seconds * 50; ++tries) {
        if (::access((directory_ + "/" + mark).c_str(), F_OK) == 0) return true;
        ::usleep(20'000);
    }
    return false;
}

bool TmuxShell::wait_for_prompt(int seconds) const {
    // capture() cuts trailing spaces, so the prompt has to lose its own before the two can match.
    std::string bare(prompt);
    while (!bare.empty() && bare.back() == ' ') bare.pop_back();
    for (int tries = 0; tries < seconds * 50; ++tries) {
        std::vector<std::string> rows = capture();
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        // The prompt must stand alone on the last row in use, and the alternate screen must be
        // off, so that a full-screen program still running does not count.
        if (!rows.empty() && rows.back() == bare && format("#{alternate_on}") == "0") return true;
        ::usleep(20'000);
    }
    return false;
}

}  // namespace bbsad::e2e
