// The SDL window that shows the VGA picture: the largest 4:3 picture that
// fits it, centred on black. Each frame is drawn on the CPU by the rasterizer
// and the presentation of host/vga/ (only the cell rows that changed) and
// copied to the window one to one, so at a whole scale the window shows
// exactly the pixels of `--screenshot --scale`, and between whole scales the
// same dots sampled by area. Everything here runs on one thread.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/vga/presentation.h"
#include "platform/vga/rasterizer.h"

namespace bbsad {

struct WindowUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the window loop draws on: the window, or a test's stand-in.
class WindowScreen {
public:
    virtual ~WindowScreen() = default;
    // Draws `frame` and presents it if anything changed since the last call.
    virtual void show(const vga::TextFrame& frame) = 0;
    // The window changed size or was uncovered: fit and present again.
    virtual void refit() = 0;
    virtual void toggle_fullscreen() = 0;
};

class VgaWindow final : public WindowScreen {
public:
    // Opens the window at `scale` (0: the largest whole scale that fits the
    // screen, at least 2, or on a screen too small for 2 the largest 4:3
    // picture that fits it). SDL's video must be initialised. Throws
    // WindowUnavailable with SDL's reason.
    explicit VgaWindow(int scale = 0);
    ~VgaWindow() override;
    VgaWindow(const VgaWindow&) = delete;
    VgaWindow& operator=(const VgaWindow&) = delete;

    // Draws `frame` and presents it if anything changed since the last
    // call, or the window needs it after a resize or an expose.
    void show(const vga::TextFrame& frame) override;
    void refit() override;
    // Fullscreen on the window's screen and back; on a display without a
    // window manager, by covering the screen (host/window/x11_fullscreen.h).
    void toggle_fullscreen() override;

    // The window's pixels as 0xAARRGGBB, row by row, and its size.
    std::vector<uint32_t> read_pixels(int& width, int& height);
    // The picture's size in the window.
    vga::Size picture_size() const { return scaler_ ? scaler_->size() : vga::Size{}; }
    uint32_t id() const { return SDL_GetWindowID(window_); }
    SDL_Window* sdl_window() const { return window_; }
    uint64_t presents() const { return presents_; }
    double first_present_ms() const { return first_present_ms_; }
    // The SDL renderer in use (software, opengl, ...), for the statistics.
    std::string renderer_name() const;

private:
    void fit();
    void draw();
    void present();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::unique_ptr<vga::Rasterizer> rasterizer_;
    std::unique_ptr<vga::Scaler> scaler_;
    std::vector<uint32_t> pixels_;  // the presented picture at its current size
    vga::Placement placement_;
    bool needs_present_ = true;
    // Fullscreen where no window manager does it: the window moved and sized
    // over its screen, and where it was before.
    bool covering_ = false;
    SDL_Rect windowed_{};
    uint64_t presents_ = 0;
    double first_present_ms_ = 0;
};

}  // namespace bbsad
