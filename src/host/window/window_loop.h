// The window's side of the window front end: the show runs on a thread of
// its own (on WindowHost, through the live runner), and the thread that owns
// the window runs this loop. It feeds SDL's key presses and releases into the
// keyboard latch and draws the latest finished frame at each refresh of the
// real display. After the show's end the closing screen stays, its cursor
// blinking, until a key or the close button. Written against WindowScreen and
// plain SDL_Events, so that a test drives it event by event.
#pragma once

#include <SDL.h>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <thread>

#include "host/window/vga_window.h"
#include "host/window/window_host.h"
#include "platform/machine.h"

namespace bbsad {

class AudioOutput;

class WindowLoop {
public:
    // Starts `play` on the show's thread; it plays the show on `host` and
    // returns the show's exit code.
    WindowLoop(WindowScreen& screen, WindowHost& host, Machine& machine, std::function<int()> play);
    // A show still under way is ended (exit code 1) and its thread joined.
    ~WindowLoop();
    WindowLoop(const WindowLoop&) = delete;
    WindowLoop& operator=(const WindowLoop&) = delete;

    // One event from SDL's queue.
    void handle(const SDL_Event& event);
    // The window is closed (its close button, or destroyed from outside):
    // the run ends with exit code 0.
    void close();
    // Between events: the termination signals, Ctrl-Z, and the show's end.
    // What the show's thread threw is thrown here.
    void check();
    // One refresh of the real display: the latest frame of the show, or, once
    // it is over, the closing screen with its cursor blinking.
    void refresh();

    bool show_over() const { return show_over_; }
    // Set once the window is to close: the run's exit code.
    std::optional<int> exit_code() const { return exit_code_; }

    // The window closes: a show still under way ends at its next retrace,
    // within a frame. Returns the exit code.
    int finish();

private:
    void join_show();

    WindowScreen& screen_;
    WindowHost& host_;
    Machine& machine_;
    std::atomic<int> show_code_{-1};  // the show's exit code, -1 while it runs
    std::exception_ptr show_failure_;
    std::thread show_;
    WindowHost::Frame frame_;
    bool have_frame_ = false;
    bool show_over_ = false;
    std::optional<int> exit_code_;
};

// The show in the window: the loop run on SDL's events, one refresh per
// refresh of the window's display (a late one is not made up). Returns the
// exit code.
int play_show_in_window(VgaWindow& window, Machine& machine, AudioOutput& audio);

}  // namespace bbsad
