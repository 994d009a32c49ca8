// What the page shows. The show runs ahead of the real clock (as far as the
// sound has been rendered), so each retrace that changes the picture leaves a
// snapshot of the text screen, stamped with the retrace's display time, in a
// small ring; the page draws each one at its own time, by the moment rule: at
// display time T the picture is the latest snapshot whose retrace began at or
// before T. Drawing one runs the VGA rasterizer into a 720×400 RGBA picture
// for the page's canvas, in the cell rows that changed. From the show's exit
// on it shows the screen as the show left it, with the cursor blinking where
// the prompt would follow.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/pc.h"
#include "platform/text_display.h"
#include "platform/vga/rasterizer.h"

namespace bbsad {

class PagePicture final : public DisplayObserver {
public:
    explicit PagePicture(TextDisplay& display);
    ~PagePicture() override;
    PagePicture(const PagePicture&) = delete;
    PagePicture& operator=(const PagePicture&) = delete;

    void on_retrace_begin(const TextDisplay& display) override;

    // The show has exited at display time exit_ns: from then on the picture
    // is the display as the show left it, cursor shown.
    void show_final(int64_t exit_ns);

    // Draws what the display shows at display time now_ns: the latest
    // snapshot due by then (or, after the exit, the closing screen with the
    // cursor's blink at now_ns). True if the picture changed.
    bool present(int64_t now_ns);

    // The display time at which the picture next changes: the next snapshot's,
    // or after the exit the next blink; -1 when nothing is due to change.
    int64_t next_change_ns() const;

    // The display time of the snapshot on the picture (-1 before the first).
    int64_t shown_ns() const { return shown_ns_; }

    const uint8_t* rgba() const { return rgba_.data(); }

    // The rows of cells drawn anew since the latest call, one bit a row; all
    // of them before the first.
    uint32_t take_changed_rows() {
        const uint32_t rows = changed_rows_;
        changed_rows_ = 0;
        return rows;
    }

    // Snapshots the ring holds. The show runs at most half a second ahead
    // and changes the picture at most every 16 frames (a blink) or every 20
    // (a pause of the show): a few of them at a time.
    static constexpr size_t ring_size = 16;

private:
    struct Snapshot {
        std::array<uint8_t, screen_size> text{};
        uint64_t frame = 0;  // it sets the blink phases
        int64_t ns = 0;      // its retrace's beginning
        bool final = false;  // the screen as the show left it
    };

    bool draw(const vga::TextFrame& frame);
    Snapshot& push();

    TextDisplay& display_;
    std::array<Snapshot, ring_size> ring_{};
    size_t first_ = 0;  // the oldest snapshot not yet drawn
    size_t queued_ = 0;
    // What the latest snapshot queued shows (to tell whether a retrace changes it).
    const Snapshot* latest_ = nullptr;
    bool final_ = false;        // the show has exited
    bool final_shown_ = false;  // and its closing screen is on the picture
    int64_t shown_ns_ = -1;
    uint64_t shown_frame_ = 0;  // the frame drawn last
    uint32_t changed_rows_ = (1u << screen_rows) - 1;
    vga::Rasterizer rasterizer_;
    std::array<uint8_t, size_t(vga::picture_width) * vga::picture_height * 4> rgba_{};
};

}  // namespace bbsad
