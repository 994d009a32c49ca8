// A tmux server of its own (private socket, no configuration) with one pane
// of a given size running bbsad under a small shell script that records the
// terminal's modes before and after (and while stopped), the exit code and
// bbsad's pid.
#pragma once

#include <string>
#include <vector>

#include "support/command.h"

namespace bbsad::e2e {

// `text` as one word for the shell.
std::string quoted(const std::string& text);

bool tmux_available();

class TmuxPane {
public:
    // Starts the server and the pane: `bbsad_arguments` are passed to bbsad.
    TmuxPane(const std::string& bbsad, const std::string& bbsad_arguments, int columns, int rows);
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // The pane's text, one string per row, trailing spaces removed.
    std::vector<std::string> capture() const;
    // The pane's text with its colours as SGR sequences (capture-pane -e).
    std::string capture_with_colours() const;
    // A tmux format of the pane, such as "#{cursor_y}".
    std::string format(const std::string& text) const;
    void send_keys(const std::string& keys) const;
    void resize(int columns, int rows) const;

    // Brings bbsad back (fg) after Ctrl-Z stopped it.
    void resume() const;
    // Waits (up to `seconds`) until bbsad has exited and the modes after it
    // are recorded. False on time-out.
    bool wait_until_done(int seconds) const;
    // bbsad's pid, once it has started (0 before).
    int bbsad_pid() const;
    std::string file(const std::string& name) const;  // a file the script wrote
    std::string exit_code() const { return file("rc"); }
    std::string modes_before() const { return file("before"); }
    std::string modes_after() const { return file("after"); }

private:
    std::string tmux(const std::string& arguments) const;

    std::string socket_;
    std::string directory_;
};

// A tmux server of its own with one pane running an interactive bash (no
// start-up files, job control on, a fixed prompt) in a directory of its own,
// typed at as a person would.
class TmuxShell {
public:
    static constexpr const char* prompt = "bbsad-test$ ";

    TmuxShell(int columns, int rows);
    ~TmuxShell();
    TmuxShell(const TmuxShell&) = delete;
    TmuxShell& operator=(const TmuxShell&) = delete;

    // Types `line` and Enter.
    void type(const std::string& line) const;
    void send_keys(const std::string& keys) const;
    std::vector<std::string> capture() const;
    std::string capture_with_colours() const;
    std::string format(const std::string& text) const;
    // True once the pane's last non-empty row is the prompt alone (up to `seconds`).
    bool wait_for_prompt(int seconds) const;
    std::string directory() const { return directory_; }
    std::string file(const std::string& name) const;
    void write_file(const std::string& name, const std::string& text) const;

private:
    std::string tmux(const std::string& arguments) const;

    std::string socket_;
    std::string directory_;
};

}  // namespace bbsad::e2e
