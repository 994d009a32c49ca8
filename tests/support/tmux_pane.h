// tmux servers of the tests' own: one pane of a given size, running bbsad
// under a script that records what the tests check, or an interactive shell.
#pragma once

#include <string>
#include <vector>

#include "support/command.h"
#include "support/scratch_dir.h"

namespace bbsad::e2e {

// `text` as one word for the shell.
std::string shell_quoted(const std::string& text);

bool tmux_available();

// A file's text with its trailing new lines removed; empty if it cannot be read.
std::string text_of(const std::string& path);

// A tmux server of its own (private socket, no configuration) with one pane
// and a directory for what runs in it, both removed at the end.
class TmuxServer {
public:
    ~TmuxServer();
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    // The pane's text, one string per row, trailing spaces removed.
    std::vector<std::string> capture() const;
    // The pane's text with its colours as SGR sequences (capture-pane -e).
    std::string capture_with_colours() const;
    // The same from the top of the pane's history (its scrollback) down:
    // the text, one string per row, and how many rows there are in all.
    std::vector<std::string> capture_history() const;
    std::string capture_history_with_colours() const;
    // A tmux format of the pane, such as "#{cursor_y}".
    std::string format(const std::string& text) const;
    void send_keys(const std::string& keys) const;
    void resize(int columns, int rows) const;
    const std::string& directory() const { return directory_; }
    std::string file(const std::string& name) const;  // a file in the directory
    void write_file(const std::string& name, const std::string& text) const;

protected:
    explicit TmuxServer(const std::string& kind);
    // Starts the server with its pane running `command` (a shell command).
    void start(const std::string& command, int columns, int rows);
    std::string tmux(const std::string& arguments) const;

    std::string socket_;
    const ScratchDir scratch_;
    const std::string directory_;
};

// The pane runs bbsad under a small shell script that records the terminal's
// modes before and after (and while stopped), the exit code and bbsad's pid.
class TmuxPane : public TmuxServer {
public:
    // Starts the server and the pane: `bbsad_arguments` are passed to bbsad.
    TmuxPane(const std::string& bbsad, const std::string& bbsad_arguments, int columns, int rows);

    // Brings bbsad back (fg) after Ctrl-Z stopped it.
    void resume() const;
    // Waits (up to `seconds`) until bbsad has exited and the modes after it
    // are recorded. False on time-out.
    bool wait_until_done(int seconds) const;
    // bbsad's pid, once it has started (0 before).
    int bbsad_pid() const;
    std::string exit_code() const { return file("rc"); }
    std::string modes_before() const { return file("before"); }
    std::string modes_after() const { return file("after"); }
};

// The pane runs an interactive bash (no start-up files, job control on, a
// fixed prompt) in the directory, typed at as a person would.
class TmuxShell : public TmuxServer {
public:
    static constexpr const char* prompt = "bbsad-test$ ";

    TmuxShell(int columns, int rows);

    // Types `line` and Enter.
    void type(const std::string& line) const;
    // True once the pane's last non-empty row is the prompt alone (up to `seconds`).
    bool wait_for_prompt(int seconds) const;
    // Types `line` as a command and waits (up to `seconds`) until the shell
    // has run it. False on time-out.
    bool run(const std::string& line, int seconds);

private:
    int commands_run_ = 0;
};

}  // namespace bbsad::e2e
