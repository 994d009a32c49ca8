// Window, renderer (vsync where the driver has it) and one streaming texture
// the size of the presented picture. A resize that changes the picture's size
// makes a new texture and redraws every cell; one that does not only moves it.
#include "host/window/vga_window.h"

#include <algorithm>
#include <cstring>

#include "host/window/x11_fullscreen.h"
#include "host/window/x11_window_watch.h"

namespace bbsad {

namespace {

// True for a renderer on OpenGL that a CPU rasterizes (Mesa's llvmpipe and
// softpipe, as under Xvfb or without a GPU driver). The picture is already
// drawn on the CPU, so such GL only adds copies, across a thread per core.
bool on_software_gl(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr ||
        std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int gl_renderer = 0x1F01;
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name =
        get_string != nullptr ? reinterpret_cast<const char*>(get_string(gl_renderer)) : nullptr;
    if (name == nullptr) return false;
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer"})
        if (std::strstr(name, software) != nullptr) return true;
    return false;
}

// The window's first size: the largest whole scale the screen holds, from 2x
// up; on a screen too small for 2x (a 1366x768 laptop), the largest 4:3
// picture that fits it, and never below 1x.
vga::Size opening_size(int scale) {
    if (scale > 0) return vga::presented_size(scale);
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return vga::presented_size(2);
    const int whole = vga::largest_scale(usable.w, usable.h);
    if (whole >= 2) return vga::presented_size(whole);
    const vga::Size fit = vga::fitted(usable.w, usable.h);
    const vga::Size smallest = vga::presented_size(1);
    return {std::max(fit.width, smallest.width), std::max(fit.height, smallest.height)};
}

}  // namespace

VgaWindow::VgaWindow(int scale) : rasterizer_(std::make_unique<vga::Rasterizer>()) {
    const vga::Size opening = opening_size(scale);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    window_ =
        SDL_CreateWindow("bbsad", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opening.width,
                         opening.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) throw WindowUnavailable(SDL_GetError());
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ != nullptr && SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr &&
        on_software_gl(renderer_)) {
        // SDL's own software renderer, straight to the window's shared memory.
        SDL_DestroyRenderer(renderer_);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) {
        const std::string reason = SDL_GetError();
        SDL_DestroyWindow(window_);
        throw WindowUnavailable(reason);
    }
    // No smaller than the picture at 1x, where each of its 400 lines of dots
    // still has a line of pixels: below it the glyphs' lines merge and the
    // bubbles' text no longer reads. (Only a window manager holds a window to
    // it; without one the picture fits whatever size the window is given.)
    // Set once the renderer is there: making one for OpenGL makes the X11
    // window anew, without the hints of the one before.
    SDL_SetWindowMinimumSize(window_, vga::presented_width(1), vga::presented_height(1));
    fit();
    SDL_ShowWindow(window_);
}

VgaWindow::~VgaWindow() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    // A window destroyed from outside: the refusals of these requests come now.
    X11WindowWatch::settle();
}

void VgaWindow::fit() {
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    const vga::Size picture = vga::fitted(width, height);
    placement_ = vga::centred(picture, width, height);
    needs_present_ = true;
    if (scaler_ && scaler_->size() == picture) return;
    scaler_ = std::make_unique<vga::Scaler>(picture);
    pixels_.assign(size_t(scaler_->width()) * size_t(scaler_->height()), vga::argb(0, 0, 0));
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 scaler_->width(), scaler_->height());
    if (texture_ == nullptr) throw WindowUnavailable(SDL_GetError());
    rasterizer_->invalidate();
}

void VgaWindow::refit() {
    fit();
}

void VgaWindow::toggle_fullscreen() {
    if (covering_) {
        // Back to the size and place it had.
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        covering_ = false;
    } else if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0) {
        SDL_SetWindowFullscreen(window_, 0);
    } else if (display_does_fullscreen(window_)) {
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        // No window manager to ask: the window covers its screen itself.
        const int display = SDL_GetWindowDisplayIndex(window_);
        SDL_Rect screen{};
        if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &screen) != 0) return;
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_SetWindowPosition(window_, screen.x, screen.y);
        SDL_SetWindowSize(window_, screen.w, screen.h);
        covering_ = true;
    }
    // Fitted again at the size SDL has now, and once more at its SIZE_CHANGED.
    fit();
}

void VgaWindow::show(const vga::TextFrame& frame) {
    const uint32_t rows = rasterizer_->draw(frame);
    if (rows != 0) {
        const size_t pitch = size_t(scaler_->width());
        scaler_->present(rasterizer_->picture(), rows, pixels_.data(), pitch);
        // One texture update over the span of the changed lines.
        const vga::Scaler::Lines lines = scaler_->lines_of(rows);
        const SDL_Rect span{0, lines.first, scaler_->width(), lines.end - lines.first};
        SDL_UpdateTexture(texture_, &span, &pixels_[size_t(span.y) * pitch],
                          int(pitch * sizeof(uint32_t)));
        needs_present_ = true;
    }
    if (needs_present_) present();
}

void VgaWindow::draw() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect target{placement_.x, placement_.y, placement_.width, placement_.height};
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
}

void VgaWindow::present() {
    draw();
    SDL_RenderPresent(renderer_);
    needs_present_ = false;
    if (presents_++ == 0) first_present_ms_ = double(SDL_GetTicks64());
}

std::string VgaWindow::renderer_name() const {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) != 0 || info.name == nullptr) return "unknown";
    return std::string(info.name) +
           ((info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 ? " with vsync" : " without vsync");
}

std::vector<uint32_t> VgaWindow::read_pixels(int& width, int& height) {
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    // Drawn again first: after a present the back buffer's contents are undefined.
    draw();
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                             width * int(sizeof(uint32_t))) != 0)
        throw WindowUnavailable(SDL_GetError());
    return pixels;
}

}  // namespace bbsad
