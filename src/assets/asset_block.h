// The AssetBlock: the one embedded, writable data block that holds the song
// and every picture and line of text the show draws, each at a fixed offset.
#pragma once

#include <cstdint>

namespace bbsad {

inline constexpr uint16_t asset_block_size = 0x5260;  // 21,088 bytes

// Region offsets and sizes.
inline constexpr uint16_t module_image_offset = 0x0000;
inline constexpr uint16_t module_image_size = 11'590;
inline constexpr uint16_t module_trailer_offset = 0x2D46;
inline constexpr uint16_t module_trailer_size = 26;
inline constexpr uint16_t figure_sheet_offset = 0x2D60;
inline constexpr uint16_t figure_sheet_size = 1'760;
inline constexpr uint16_t spare_after_sheet_offset = 0x3440;
inline constexpr uint16_t credit_line_offset = 0x3445;
inline constexpr uint16_t credit_line_size = 156;
inline constexpr uint16_t spare_after_credit_offset = 0x34E1;
inline constexpr uint16_t closing_screen_offset = 0x34E2;
inline constexpr uint16_t closing_screen_size = 3'676;
inline constexpr uint16_t spare_after_closing_offset = 0x433E;
inline constexpr uint16_t text_pages_offset = 0x4396;
inline constexpr uint16_t text_page_size = 72;
inline constexpr uint16_t text_page_count = 17;
inline constexpr uint16_t bubble_image_a_offset = 0x485E;
inline constexpr uint16_t spare_between_bubbles_offset = 0x4D5E;
inline constexpr uint16_t bubble_image_b_offset = 0x4D5F;
inline constexpr uint16_t bubble_image_a_size = 1'280;
inline constexpr uint16_t bubble_image_b_size = 1'279;
inline constexpr uint16_t page_counter_offset = 0x525E;

// The figure sheet's three frames (top-left Cell of each) and their shape.
inline constexpr uint16_t frame_a = 0x2D60;
inline constexpr uint16_t frame_b = 0x2D90;
inline constexpr uint16_t frame_c = 0x2DC0;
inline constexpr int frame_columns = 21;
inline constexpr int frame_rows = 11;
inline constexpr int sheet_row_bytes = 160;

// Bubble windows: 30 Cells of each of 8 image rows, 98 bytes into the row.
inline constexpr int bubble_window_skip = 98;
inline constexpr int bubble_window_bytes = 60;
inline constexpr int bubble_window_rows = 8;
inline constexpr int image_row_bytes = 160;

// The block as the running system sees it; page_counter is written in place.
extern uint8_t asset_block[asset_block_size];

// The block as it was built, before anything wrote to it.
const uint8_t* built_asset_block();

// The advert the system plays: the built block unless another (already
// checked) was chosen at start. Program load copies it into asset_block.
void select_asset_block(const uint8_t (&block)[asset_block_size]);
const uint8_t* selected_asset_block();

// Program load: the block gets the selected advert's contents again.
void load_asset_block();

}  // namespace bbsad
