// The page's picture: the snapshots of the text screen queued as the show
// runs ahead, drawn at their times as RGBA from the rasterizer's palette
// indices, only in the cell rows that changed.
#include "host/web/page_picture.h"

#include <cstring>

#include "host/vga/text_frame.h"
#include "platform/vga/palette.h"

namespace bbsad {

namespace {

// Frames between two changes of a blink (the cursor's half period; the
// characters' is twice as long).
constexpr uint64_t blink_step_frames = vga::cursor_blink_frames / 2;

bool any_blinking(const uint8_t* text) {
    for (int at = 1; at < screen_size; at += 2) {
        if (attribute_blink(text[at])) return true;
    }
    return false;
}

}  // namespace

PagePicture::PagePicture(TextDisplay& display) : display_(display) {
    display_.set_observer(this);
}

PagePicture::~PagePicture() {
    display_.set_observer(nullptr);
}

PagePicture::Snapshot& PagePicture::push() {
    // A full ring is never expected (see ring_size); the oldest snapshot then
    // gives way, as if it had been drawn and at once replaced.
    if (queued_ == ring_size) {
        first_ = (first_ + 1) % ring_size;
        --queued_;
    }
    Snapshot& snapshot = ring_[(first_ + queued_) % ring_size];
    ++queued_;
    latest_ = &snapshot;
    return snapshot;
}

void PagePicture::on_retrace_begin(const TextDisplay& display) {
    if (final_) return;
    const uint64_t frame = frame_on_display(display.clock().now_ns());
    const uint8_t* text = display.memory();
    if (latest_ != nullptr && std::memcmp(latest_->text.data(), text, screen_size) == 0 &&
        (vga::character_blink_on(frame) == vga::character_blink_on(latest_->frame) ||
         !any_blinking(text))) {
        return;  // the picture of this frame is the one queued last
    }
    Snapshot& snapshot = push();
    std::memcpy(snapshot.text.data(), text, screen_size);
    snapshot.frame = frame;
    snapshot.ns = retrace_begin_ns(frame);
    snapshot.final = false;
}

void PagePicture::show_final(int64_t exit_ns) {
    Snapshot& snapshot = push();
    std::memcpy(snapshot.text.data(), display_.memory(), screen_size);
    snapshot.frame = frame_on_display(exit_ns);
    snapshot.ns = exit_ns;
    snapshot.final = true;
    final_ = true;
}

bool PagePicture::present(int64_t now_ns) {
    const Snapshot* due = nullptr;
    while (queued_ > 0 && ring_[first_].ns <= now_ns) {
        due = &ring_[first_];
        first_ = (first_ + 1) % ring_size;
        --queued_;
    }
    if (due != nullptr) {
        shown_ns_ = due->ns;
        if (due->final) final_shown_ = true;
    }
    if (final_shown_) {
        // The screen as the show left it (nothing writes to it any more), its
        // cursor blinking by the display clock.
        return draw(text_frame(display_, frame_on_display(now_ns), true));
    }
    return due != nullptr && draw(vga::TextFrame{due->text.data(), {}, due->frame});
}

int64_t PagePicture::next_change_ns() const {
    if (queued_ > 0) return ring_[first_].ns;
    if (!final_shown_) return -1;
    return retrace_begin_ns((shown_frame_ / blink_step_frames + 1) * blink_step_frames);
}

bool PagePicture::draw(const vga::TextFrame& shown) {
    shown_frame_ = shown.frame;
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
