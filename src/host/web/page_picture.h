// What the page shows: the display's latest finished frame, kept at each
// retrace begin and drawn then by the VGA rasterizer into a 720×400 RGBA
// picture for the page's canvas; the page is told when it has changed, and
// draws it at its next animation frame. After the show's exit it shows the
// screen as the show left it, with the cursor blinking where the prompt
// would follow.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"
#include "platform/text_display.h"
#include "platform/vga/rasterizer.h"

namespace bbsad {

class PagePicture final : public DisplayObserver {
public:
    // `changed` is called whenever a retrace has changed the picture.
    PagePicture(TextDisplay& display, void (*changed)());
    ~PagePicture() override;
    PagePicture(const PagePicture&) = delete;
    PagePicture& operator=(const PagePicture&) = delete;

    void on_retrace_begin(const TextDisplay& display) override;

    // From now on the picture is the display as it stands, cursor shown.
    void show_final() { final_ = true; }

    // After the exit: draws the screen as shown at display time now_ns (the
    // cursor's blink); true if the picture changed.
    bool present(int64_t now_ns);
    const uint8_t* rgba() const { return rgba_.data(); }

    // The rows of cells drawn anew since the latest call, one bit a row; all
    // of them before the first.
    uint32_t take_changed_rows() {
        const uint32_t rows = changed_rows_;
        changed_rows_ = 0;
        return rows;
    }

private:
    bool draw(const vga::TextFrame& frame);

    TextDisplay& display_;
    void (*changed_)();
    std::array<uint8_t, screen_size> text_{};  // the latest finished frame
    uint64_t frame_ = 0;                       // its number (it sets the blink phases)
    bool final_ = false;
    uint32_t changed_rows_ = (1u << screen_rows) - 1;
    vga::Rasterizer rasterizer_;
    std::array<uint8_t, size_t(vga::picture_width) * vga::picture_height * 4> rgba_{};
};

}  // namespace bbsad
