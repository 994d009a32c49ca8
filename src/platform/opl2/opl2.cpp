// The OPL2's registers: decoding the writes, the values that follow from
// registers alone (envelope rates, levels, phase steps), worked out when a
// register is written, the tremolo and vibrato steps, and the two timers with
// the status register.
#include "platform/opl2/opl2.h"

#include <algorithm>

#include "platform/opl2/opl2_tables.h"

namespace bbsad {

namespace t = opl2_tables;

Opl2::Opl2() {
    for (Operator& op : operators_) op.wave = t::waveforms[0].data();
}

void Opl2::reset() {
    *this = Opl2();
}

// Bits 1 and 2 read as 1 on the YM3812 (its successor, the YMF262, reads them as 0, and
// programs tell the two chips apart by them).
uint8_t Opl2::status() const {
    uint8_t flags = timer_flags_ & 0x60;
    return static_cast<uint8_t>((flags != 0 ? flags | 0x80 : 0) | 0x06);
}

// ---- Register writes ----

void Opl2::write(uint8_t reg, uint8_t value) {
    switch (reg) {
        case 0x01:
            waveform_select_ = (value & 0x20) != 0;
            return;
        case 0x02:
            timer_reload_[0] = value;
            return;
        case 0x03:
            timer_reload_[1] = value;
            return;
        case 0x04:
            write_timer_control(value);
            return;
        case 0x08:
            csm_ = (value & 0x80) != 0;
            note_select_ = (value & 0x40) != 0;
            for (int index = 0; index < channel_count; ++index) update_channel(index);
            return;
        case 0xBD:
            write_rhythm(value);
            return;
        default:
            break;
    }
    if ((reg >= 0x20 && reg < 0xA0) || reg >= 0xE0) {
        int slot = t::slot_of_offset[reg & 0x1F];
        if (slot >= 0) write_operator(OperatorGroup(reg & 0xE0), slot, value);
    } else if (reg >= 0xA0 && reg < 0xD0) {
        int index = reg & 0x0F;
        if (index < channel_count) write_channel(ChannelGroup(reg & 0xF0), index, value);
    }
}

void Opl2::write_operator(OperatorGroup group, int slot, uint8_t value) {
    Operator& op = operators_[slot];
    switch (group) {
        case OperatorGroup::characteristic:
            op.tremolo = (value & 0x80) != 0;
            op.vibrato = (value & 0x40) != 0;
            op.sustained = (value & 0x20) != 0;
            op.key_scale_rate = (value & 0x10) != 0;
            op.multiple = value & 0x0F;
            break;
        case OperatorGroup::levels:
            op.key_scale_select = value >> 6;
            op.total_level = value & 0x3F;
            break;
        case OperatorGroup::attack_decay:
            op.attack_rate = value >> 4;
            op.decay_rate = value & 0x0F;
            break;
        case OperatorGroup::sustain_release:
            op.sustain_level = value >> 4;
            op.release_rate = value & 0x0F;
            break;
        case OperatorGroup::waveform:
            // Without waveform select (01h bit 5) the chip ignores these writes.
            if (waveform_select_) op.wave = t::waveforms[value & 3].data();
            return;
    }
    update_operator(slot);
}

void Opl2::write_channel(ChannelGroup group, int index, uint8_t value) {
    Channel& channel = channels_[index];
    switch (group) {
        case ChannelGroup::f_number_low:
            channel.f_number = static_cast<uint16_t>((channel.f_number & 0x300) | value);
            break;
        case ChannelGroup::key_block_f_high: {
            channel.f_number =
                static_cast<uint16_t>((channel.f_number & 0xFF) | ((value & 3) << 8));
            channel.block = (value >> 2) & 7;
            channel.key_on = (value & 0x20) != 0;
            int modulator = t::modulator_slot(index);
            set_key(modulator, key_channel, channel.key_on);
            set_key(modulator + 3, key_channel, channel.key_on);
            break;
        }
        case ChannelGroup::feedback_connection:
            channel.feedback = (value >> 1) & 7;
            channel.additive = (value & 1) != 0;
            break;
    }
    update_channel(index);
}

void Opl2::write_rhythm(uint8_t value) {
    deep_tremolo_ = (value & 0x80) != 0;
    deep_vibrato_ = (value & 0x40) != 0;
    rhythm_ = (value & 0x20) != 0;
    uint8_t drums = rhythm_ ? value & 0x1F : 0;
    set_key(t::bass_drum_modulator, key_drum, drums & 0x10);
    set_key(t::bass_drum_carrier, key_drum, drums & 0x10);
    set_key(t::snare, key_drum, drums & 0x08);
    set_key(t::tom, key_drum, drums & 0x04);
    set_key(t::cymbal, key_drum, drums & 0x02);
    set_key(t::hihat, key_drum, drums & 0x01);
    update_lfo();
    for (int slot = 0; slot < operator_count; ++slot) {
        update_phase_step(operators_[slot], channels_[t::channel_of_slot(slot)]);
    }
}

void Opl2::write_timer_control(uint8_t value) {
    if (value & 0x80) {  // IRQ reset: clears the flags, leaves the rest alone
        timer_flags_ = 0;
        return;
    }
    timer_masked_[0] = (value & 0x40) != 0;
    timer_masked_[1] = (value & 0x20) != 0;
    for (size_t i = 0; i < 2; ++i) {
        bool start = ((value >> i) & 1) != 0;
        if (start && !timer_running_[i]) timer_count_[i] = timer_reload_[i];
        timer_running_[i] = start;
    }
}

void Opl2::set_key(int slot, uint8_t source, bool on) {
    Operator& op = operators_[slot];
    op.key = static_cast<uint8_t>(on ? op.key | source : op.key & ~source);
    keys_changed_ = true;
}

// ---- Derived values ----

void Opl2::update_channel(int index) {
    Channel& channel = channels_[index];
    int note_bit = (channel.f_number >> (note_select_ ? 8 : 9)) & 1;
    channel.key_scale_value = static_cast<uint8_t>((channel.block << 1) | note_bit);
    int level = (t::key_scale_level[channel.f_number >> 6] << 2) - ((8 - channel.block) << 5);
    channel.key_scale_attenuation = static_cast<uint16_t>(std::max(level, 0));
    channel.feedback_mask = static_cast<int16_t>(channel.feedback != 0 ? -1 : 0);
    channel.feedback_shift =
        static_cast<uint8_t>(channel.feedback != 0 ? 10 - channel.feedback : 0);
    channel.fm_mask = static_cast<int16_t>(channel.additive ? 0 : -1);
    channel.additive_mask = static_cast<int16_t>(channel.additive ? -1 : 0);
    int modulator = t::modulator_slot(index);
    update_operator(modulator);
    update_operator(modulator + 3);
}

void Opl2::update_operator(int slot) {
    Operator& op = operators_[slot];
    const Channel& channel = channels_[t::channel_of_slot(slot)];
    int key_scale = channel.key_scale_value >> (op.key_scale_rate ? 0 : 2);
    auto effective_rate = [key_scale](uint8_t rate) {
        return static_cast<uint8_t>(rate == 0 ? 0 : std::min(key_scale + (rate << 2), 63));
    };
    op.rates[attack] = effective_rate(op.attack_rate);
    op.rates[decay] = effective_rate(op.decay_rate);
    op.rates[sustain] = op.sustained ? 0 : effective_rate(op.release_rate);
    op.rates[release] = effective_rate(op.release_rate);
    set_stage(op, op.stage);
    op.sustain_envelope =
        static_cast<uint16_t>((op.sustain_level == 15 ? 31 : op.sustain_level) << 5);
    int key_scale_level =
        channel.key_scale_attenuation >> t::key_scale_level_shift[op.key_scale_select];
    op.level = static_cast<uint16_t>((op.total_level << 3) + (key_scale_level << 1) +
                                     (op.tremolo ? tremolo_ : 0));
    update_phase_step(op, channel);
}

// The frequency: the F-number with its vibrato offset, shifted by the block. The offset is
// the F-number's top three bits times the vibrato step in eighths; F-number and offset are
// summed in a field of 13 bits (10 of F-number, 3 of eighths), so a sum past the top of the
// F-number range wraps around, and the eighths the block does not shift up are dropped.
void Opl2::update_phase_step(Operator& op, const Channel& channel) {
    int frequency = channel.f_number << channel.block;
    if (op.vibrato) {
        int depth = t::vibrato_eighths[vibrato_position_] >> (deep_vibrato_ ? 0 : 1);
        int eighths = ((channel.f_number << 3) + ((channel.f_number >> 7) & 7) * depth) & 0x1FFF;
        frequency = (eighths << channel.block) >> 3;
    }
    op.phase_step = (static_cast<uint32_t>(frequency) * t::multiple_x2[op.multiple]) >> 1;
}

// Tremolo: a 210-step triangle, one step per 64 samples. Vibrato: 8 steps of 1024 samples.
void Opl2::update_lfo() {
    uint32_t step = (sample_counter_ >> 6) % 210;
    uint32_t triangle = step < 105 ? step : 210 - step;
    auto tremolo = static_cast<uint8_t>(triangle >> (deep_tremolo_ ? 1 : 3));
    if (tremolo != tremolo_) {
        for (Operator& op : operators_) {
            if (op.tremolo) op.level = static_cast<uint16_t>(op.level - tremolo_ + tremolo);
        }
        tremolo_ = tremolo;
    }
    auto position = static_cast<uint8_t>((sample_counter_ >> 10) & 7);
    if (position == vibrato_position_) return;
    vibrato_position_ = position;
    for (int slot = 0; slot < operator_count; ++slot) {
        Operator& op = operators_[slot];
        if (op.vibrato) update_phase_step(op, channels_[t::channel_of_slot(slot)]);
    }
}

// Timer 1 counts every 4 samples (80 us), timer 2 every 16 (320 us), from the reload value
// up to 256; an overflow reloads, raises the flag unless masked, and in CSM mode timer 1's
// keys every operator on.
void Opl2::tick_timers() {
    timer_prescaler_ = static_cast<uint8_t>((timer_prescaler_ + 1) & 15);
    for (size_t i = 0; i < 2; ++i) {
        bool tick = i == 0 ? (timer_prescaler_ & 3) == 0 : timer_prescaler_ == 0;
        if (!tick || !timer_running_[i]) continue;
        if (++timer_count_[i] < 256) continue;
        timer_count_[i] = timer_reload_[i];
        if (!timer_masked_[i]) timer_flags_ |= static_cast<uint8_t>(i == 0 ? 0x40 : 0x20);
        if (i == 0 && csm_) {
            for (int slot = 0; slot < operator_count; ++slot) set_key(slot, key_csm, true);
            csm_keyed_ = true;
        }
    }
}

}  // namespace bbsad
