// player_tick and its steps. Every width and wrap is that of the player's
// 8- and 16-bit fields; all module reads go through module_byte.
#include "player/sequencer.h"

#include "platform/pc.h"
#include "player/module_format.h"
#include "player/opl_ports.h"
#include "player/player_state.h"
#include "player/timer_control.h"

namespace bbsad {

namespace {

uint8_t chip_channel(uint8_t ch) {
    return uint8_t(ch - 1);
}

}  // namespace

void player_tick() {
    disable_interrupts();
    const uint8_t old_mask = mask_interrupts();
    set_timer_divisor(player_state.timer_divisor);
    if (player_state.tick == 0) row_step();
    pitch_step();
    end_of_interrupt();
    restore_interrupt_mask(old_mask);
}

void row_step() {
    PlayerState& s = player_state;
    uint16_t read = s.row_pointer;
    for (uint8_t ch = s.voices; ch >= 1; --ch) {
        const uint8_t note = module_byte(s.pattern_data, uint16_t(read + cell_note_byte));
        const uint8_t instrument =
            module_byte(s.pattern_data, uint16_t(read + cell_instrument_byte));
        const uint8_t effect = module_byte(s.pattern_data, uint16_t(read + cell_effect_byte));
        const uint8_t p = module_byte(s.pattern_data, uint16_t(read + cell_parameter_byte));
        read = uint16_t(read + pattern_cell_size);

        if (note != 0) {
            ChannelState& c = channel_state(ch);
            c.pending_key = note_pending_key;
            c.wobble = 0;
            c.slide = 0;
            c.reset_period = 0;
            c.freq = c.base_freq = note_freqs[note - 1];
            opl_write(uint8_t(key_on_register + chip_channel(ch)), 0x00);
        }
        if (instrument != 0) load_instrument(ch, instrument);
        apply_effect(ch, uint8_t(effect & 0x0F), p);
    }
    s.row_pointer = uint16_t(read + s.row_skip);

    s.row = uint8_t(s.row + 1);
    if (s.row < pattern_rows) return;
    s.row = 0;
    s.position = uint8_t(s.position + 1);
    if (s.position > s.last_position) s.position = s.restart_position;
    s.row_pointer = first_row_of_position();
}

void load_instrument(uint8_t ch, uint8_t n) {
    const ModuleRef& table = player_state.order_table;
    const uint16_t record = uint16_t(table.offset + order_table_size + (n - 1) * instrument_size);
    auto byte = [&](uint16_t b) { return module_byte(table, uint16_t(record + b)); };
    if (byte(instrument_type_byte) != loaded_instrument_type) return;

    // Register, record byte, and whether the register is the channel's (else the operator's).
    struct InstrumentRegister {
        uint8_t reg;
        uint8_t byte;
        bool per_channel;
    };
    static constexpr InstrumentRegister load_order[] = {
        {0x20, instrument_characteristic_bytes.modulator, false},
        {0x23, instrument_characteristic_bytes.carrier, false},
        {0x40, instrument_level_bytes.modulator, false},
        {0x43, instrument_level_bytes.carrier, false},
        {0x60, instrument_attack_decay_bytes.modulator, false},
        {0x63, instrument_attack_decay_bytes.carrier, false},
        {0x80, instrument_sustain_release_bytes.modulator, false},
        {0x83, instrument_sustain_release_bytes.carrier, false},
        {channel_register, instrument_feedback_connection_byte, true},
        {0xE0, instrument_waveform_bytes.modulator, false},
        {0xE3, instrument_waveform_bytes.carrier, false},
    };
    const uint8_t op = operator_offsets[chip_channel(ch)];
    for (const InstrumentRegister& r : load_order) {
        opl_write(uint8_t(r.reg + (r.per_channel ? chip_channel(ch) : op)), byte(r.byte));
    }
}

void apply_effect(uint8_t ch, uint8_t code, uint8_t p) {
    PlayerState& s = player_state;
    ChannelState& c = channel_state(ch);
    switch (code) {
        case effect_wobble:
            if (p != 0) c.wobble = int16_t(p);
            break;
        case effect_slide_down:
            c.slide = int16_t(-int(p));
            break;
        case effect_slide_up:
            c.slide = int16_t(p);
            break;
        case effect_step_up:
            c.freq = uint16_t(c.freq + p);
            c.set_pending(1);
            break;
        case effect_step_down:
            c.freq = uint16_t(c.freq - p);
            c.set_pending(1);
            break;
        case effect_carrier_level:
            opl_write(uint8_t(carrier_level_register + operator_offsets[chip_channel(ch)]), p);
            break;
        case effect_reset_period:
            c.reset_period = p;
            c.reset_count = 0;
            break;
        case effect_set_speed:
            s.speed = p;
            break;
        case effect_jump:
            s.position = uint8_t(p - 1);
            s.row = pattern_rows - 1;
            break;
        case effect_control:
            if (p == control_restart) {
                s.position = uint8_t(s.restart_position - 1);
                s.row = pattern_rows - 1;
            } else if (p == control_break) {
                s.row = pattern_rows - 1;
            } else if (p == control_key_off) {
                c.set_key_bit(0);
                opl_write(uint8_t(key_on_register + chip_channel(ch)), 0x00);
            }
            break;
        default:
            break;
    }
}

void pitch_step() {
    PlayerState& s = player_state;
    s.tick = uint8_t(s.tick + 1);
    if (s.tick >= s.speed) s.tick = 0;
    for (uint8_t ch = s.voices; ch >= 1; --ch) {
        ChannelState& c = channel_state(ch);
        const uint16_t out = uint16_t((uint16_t(c.freq + c.wobble) & 0x03FF) | (c.freq & 0xFC00));
        c.wobble = int16_t(-c.wobble);
        c.freq = uint16_t(c.freq + c.slide);
        c.reset_count = uint8_t(c.reset_count + 1);
        if (c.reset_count == c.reset_period) {
            c.reset_count = 0;
            c.freq = c.base_freq;
        }
        if (c.pending() != 0 || c.wobble != 0 || c.slide != 0 || c.reset_period != 0) {
            opl_write(uint8_t(f_number_register + chip_channel(ch)), uint8_t(out));
            opl_write(uint8_t(key_on_register + chip_channel(ch)),
                      uint8_t((out >> 8) | c.key_bit()));
            c.set_pending(0);
        }
    }
}

}  // namespace bbsad
