// The page's picture: palette indices from the rasterizer, as RGBA, redrawn
// only in the cell rows that changed.
#include "host/web/page_picture.h"

#include <cstring>

#include "host/vga/text_frame.h"
#include "platform/vga/palette.h"

namespace bbsad {

PagePicture::PagePicture(TextDisplay& display, void (*changed)())
    : display_(display), changed_(changed) {
    display_.set_observer(this);
    std::memcpy(text_.data(), display_.memory(), screen_size);
}

PagePicture::~PagePicture() {
    display_.set_observer(nullptr);
}

void PagePicture::on_retrace_begin(const TextDisplay& display) {
    if (final_) return;
    std::memcpy(text_.data(), display.memory(), screen_size);
    frame_ = frame_on_display(display.clock().now_ns());
    // While the show runs: the frame as it finished, without the cursor.
    if (draw(vga::TextFrame{text_.data(), {}, frame_})) changed_();
}

bool PagePicture::present(int64_t now_ns) {
    return final_ && draw(text_frame(display_, frame_on_display(now_ns), true));
}

bool PagePicture::draw(const vga::TextFrame& shown) {
    const uint32_t rows = rasterizer_.draw(shown);
    if (rows == 0) return false;
    changed_rows_ |= rows;
    const vga::Picture& picture = rasterizer_.picture();
    for (int row = 0; row < screen_rows; ++row) {
        if ((rows & (1u << row)) == 0) continue;
        const size_t first = size_t(row) * vga::cell_height * vga::picture_width;
        const size_t last = first + size_t(vga::cell_height) * vga::picture_width;
        for (size_t dot = first; dot < last; ++dot) {
            const Rgb& colour = vga_palette[picture[dot]];
            uint8_t* out = &rgba_[dot * 4];
            out[0] = colour.r;
            out[1] = colour.g;
            out[2] = colour.b;
            out[3] = 0xFF;
        }
    }
    return true;
}

}  // namespace bbsad
