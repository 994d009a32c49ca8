// The asset block at run time: the writable block the system reads and whose
// page_counter it advances, and the contents it is loaded from: the built
// block (both arrays are defined in the source that asset-compiler generates)
// or an advert chosen at start.
#include "assets/asset_block.h"

#include <cstring>

namespace bbsad {

extern const uint8_t built_asset_bytes[asset_block_size];

namespace {
uint8_t chosen_bytes[asset_block_size];
const uint8_t* selected = built_asset_bytes;
}  // namespace

const uint8_t* built_asset_block() {
    return built_asset_bytes;
}

void select_asset_block(const uint8_t (&block)[asset_block_size]) {
    std::memcpy(chosen_bytes, block, asset_block_size);
    selected = chosen_bytes;
}

const uint8_t* selected_asset_block() {
    return selected;
}

void load_asset_block() {
    std::memcpy(asset_block, selected, asset_block_size);
}

}  // namespace bbsad
