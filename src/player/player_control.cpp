// player_start and player_stop. The vector, the timer and the mask change
// only with interrupts disabled and every line masked.
#include "platform/pc.h"
#include "player/module_format.h"
#include "player/opl_ports.h"
#include "player/player.h"
#include "player/player_state.h"
#include "player/timer_control.h"

namespace bbsad {

void player_start() {
    PlayerState& s = player_state;
    s.row = 0;
    s.tick = 0;
    for (ChannelState& c : s.channel) {
        c.base_freq = 0x000F;
        c.freq = 0x000F;
        c.wobble = 0;
        c.reset_period = 0;
        c.reset_count = 0;
        c.pending_key = start_pending_key;
    }
    s.row_pointer = first_row_of_position();
    if (s.channels > max_voices) {
        s.row_skip = uint16_t(pattern_cell_size * (s.channels - max_voices));
        s.voices = max_voices;
    } else {
        s.row_skip = 0;
        s.voices = s.channels;
    }

    for (int ch = max_voices; ch >= 1; --ch) opl_write(uint8_t(key_on_register + ch - 1), 0x00);
    opl_write(0xBD, 0xC0);  // tremolo and vibrato depth deep, melodic mode
    opl_write(0x01, 0x00);  // test bits and waveform select enable clear
    opl_write(0x04, 0x00);  // chip timers stopped
    opl_write(0x08, 0x00);  // composite sine off, note select 0

    disable_interrupts();
    const uint8_t old_mask = mask_interrupts();
    install_tick();
    set_timer_divisor(s.timer_divisor);
    restore_interrupt_mask(old_mask);
    enable_interrupts();
}

void player_stop() {
    disable_interrupts();
    const uint8_t old_mask = mask_interrupts();
    restore_tick();
    set_timer_divisor(0);
    for (int ch = max_voices; ch >= 1; --ch) {
        opl_write(uint8_t(key_on_register + ch - 1), 0x00);
        opl_write(uint8_t(carrier_level_register + operator_offsets[ch - 1]), 0xFF);
    }
    restore_interrupt_mask(old_mask);
    enable_interrupts();
}

}  // namespace bbsad
