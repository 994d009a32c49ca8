// Program load: the asset block (page_counter included) and the player's
// control block return to their built values.
#include "show/program_load.h"

#include "assets/asset_block.h"
#include "player/player_state.h"

namespace bbsad {

void load_program_image() {
    load_asset_block();
    reset_player_state();
}

}  // namespace bbsad
