// The plain OPL2, sample by sample. Slots are numbered 0-17 in register
// order (offsets 00h-05h, 08h-0Dh, 10h-15h); a channel's modulator is its
// first slot and its carrier the slot three on.
#include "plain_opl2.h"

#include <algorithm>

#include "platform/opl2/opl2_tables.h"

namespace bbsad {

namespace t = opl2_tables;

namespace {

// Each group of six slots takes eight register offsets, the last two without a slot: slot 13 gives
// 2 * 8 + 1 = 11h.
int offset_of(int slot) {
    return (slot / 6) * 8 + slot % 6;
}
// A modulator and its carrier are three apart, so slot % 3 gives both the same channel: 13 and 16
// are channel 7.
int channel_of(int slot) {
    return (slot / 6) * 3 + slot % 3;
}
int modulator_of(int channel) {
    return (channel / 3) * 6 + channel % 3;
}

// The YM3014's format: a signed 10-bit mantissa shifted by a 3-bit exponent; a sum beyond
// the 16-bit range gives the end of the range.
int16_t dac(int sum) {
    if (sum > 32767) return 32767;
    if (sum < -32768) return -32768;
    int shift = 0;
    while (sum < -(512 << shift) || sum >= (512 << shift)) ++shift;
    // The right shift rounds towards minus infinity, so 1001 becomes 1000 and -1001 becomes -1002.
    return static_cast<int16_t>((sum >> shift) * (1 << shift));
}

}  // namespace

void PlainOpl2::write(uint8_t reg, uint8_t value) {
    if (reg == 0x04 && (value & 0x80) != 0) {  // IRQ reset: the flags only
        // Returning before the store keeps the masks and start bits of the last ordinary write to
        // 04h.
        timer_flags_ = 0;
        return;
    }
    if (reg >= 0xE0) {
        // With the enable bit clear the write is dropped. Clearing the bit later leaves the stored
        // waveforms in force, since output() reads them from ops_.
        if ((regs_[0x01] & 0x20) == 0) return;
        for (int slot = 0; slot < 18; ++slot) {
            if (offset_of(slot) == reg - 0xE0) ops_[slot].waveform = value & 3;
        }
        return;
    }
    regs_[reg] = value;
    if (reg == 0x04) {
        for (int i = 0; i < 2; ++i) {
            bool start = ((value >> i) & 1) != 0;
            // A start bit written again leaves a running timer's count alone, and a new preset
            // waits for the next start or overflow.
            if (start && !timer_running_[i]) timer_count_[i] = regs_[0x02 + i];
            timer_running_[i] = start;
        }
    }
}

uint8_t PlainOpl2::status() const {
    return static_cast<uint8_t>((timer_flags_ != 0 ? 0x80 | timer_flags_ : 0) | 0x06);
}

void PlainOpl2::render(int16_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) out[i] = dac(sample());
}

// The register key, CSM and drum bits are ORed, so a slot stays keyed until the last of them goes.
// sample() acts on changes of this result, so a second source on a keyed slot does not restart its
// note.
bool PlainOpl2::key_of(int slot) const {
    int channel = channel_of(slot);
    bool key = (regs_[0xB0 + channel] & 0x20) != 0 || ops_[slot].csm_key;
    uint8_t rhythm = regs_[0xBD];
    if ((rhythm & 0x20) == 0) return key;
    switch (slot) {
        case 12:
        case 15:
            return key || (rhythm & 0x10) != 0;  // bass drum
        case 16:
            return key || (rhythm & 0x08) != 0;  // snare
        case 14:
            return key || (rhythm & 0x04) != 0;  // tom
        case 17:
            return key || (rhythm & 0x02) != 0;  // cymbal
        case 13:
            return key || (rhythm & 0x01) != 0;  // hi-hat
        default:
            return key;
    }
}

// Rate 0 stays 0 whatever the key scaling, and the envelope then stands still. Otherwise block 4
// with the note bit set gives 4 * 2 + 1 = 9, added whole when bit 10h is set and as 9 >> 2 = 2
// when it is not. Rate 15 would give 60 + 9 and is held to 63.
int PlainOpl2::effective_rate(int slot, int rate) const {
    if (rate == 0) return 0;
    int channel = channel_of(slot);
    int f_number = regs_[0xA0 + channel] | ((regs_[0xB0 + channel] & 3) << 8);
    int block = (regs_[0xB0 + channel] >> 2) & 7;
    int note = (f_number >> ((regs_[0x08] & 0x40) != 0 ? 8 : 9)) & 1;
    int key_scale = (block * 2 + note) >> ((regs_[0x20 + offset_of(slot)] & 0x10) != 0 ? 0 : 2);
    return std::min(key_scale + 4 * rate, 63);
}

int PlainOpl2::stage_rate(int slot) const {
    int offset = offset_of(slot);
    switch (ops_[slot].stage) {
        case attack:
            return effective_rate(slot, regs_[0x60 + offset] >> 4);
        case decay:
            return effective_rate(slot, regs_[0x60 + offset] & 15);
        case sustain:
            // This bit holds the envelope at the sustain level until key-off; without it the note
            // goes on falling at the release rate while still keyed.
            if ((regs_[0x20 + offset] & 0x20) != 0) return 0;
            return effective_rate(slot, regs_[0x80 + offset] & 15);
        default:
            return effective_rate(slot, regs_[0x80 + offset] & 15);
    }
}

// The envelope clock is 12 bits. A rate below 48 steps every 2^(11 - rate/4) samples, by 0
// or 1 from the pattern of its quarter; 48-59 every sample by 1 or 2, doubled per octave
// above 48; 60-63 by 8.
void PlainOpl2::step_envelope(int slot, uint32_t clock) {
    Operator& op = ops_[slot];
    int sustain_level = regs_[0x80 + offset_of(slot)] >> 4;
    // Both checks come before the rate is chosen, so an attack that has reached 0 with sustain
    // level 0 passes through decay into sustain in one sample.
    if (op.stage == attack && op.envelope == 0) op.stage = decay;
    if (op.stage == decay && op.envelope >= (sustain_level == 15 ? 31 : sustain_level) * 32) {
        op.stage = sustain;
    }
    int rate = stage_rate(slot);
    if (rate == 0) return;
    int octave = rate / 4;
    int quarter = rate % 4;
    int step = 0;
    if (octave < 12) {
        int shift = 11 - octave;
        if ((clock & ((1u << shift) - 1)) != 0) return;
        step = t::envelope_pattern[quarter][(clock >> shift) & 7];
    } else if (octave < 15) {
        step = t::envelope_pattern[4 + quarter][clock & 7] << (octave - 12);
    } else {
        step = 8;
    }
    if (op.stage != attack) {
        op.envelope = std::min(op.envelope + step, 0x3FF);
    } else if (rate < 62) {
        // ~envelope is -(envelope + 1), so steps shrink towards 0 and rounding down still gets
        // there: with step 1, 1023 loses 64 and 1 loses 1. Rates 62 and 63 take no step here;
        // sample() sets the envelope to 0 at key-on.
        op.envelope += (~op.envelope * step) >> 4;
    }
}

int PlainOpl2::attenuation(int slot) const {
    int offset = offset_of(slot);
    int channel = channel_of(slot);
    int f_number = regs_[0xA0 + channel] | ((regs_[0xB0 + channel] & 3) << 8);
    int block = (regs_[0xB0 + channel] >> 2) & 7;
    int key_scale = std::max(t::key_scale_level[f_number >> 6] * 4 - (8 - block) * 32, 0);
    key_scale >>= t::key_scale_level_shift[regs_[0x40 + offset] >> 6];
    int level = (regs_[0x40 + offset] & 0x3F) * 8 + key_scale * 2;
    if ((regs_[0x20 + offset] & 0x80) != 0) {
        uint32_t step = (counter_ / 64) % 210;
        // The triangle climbs to 105 and back over 210 steps of 64 samples; its peak adds 52 with
        // the depth bit set and 13 without.
        uint32_t triangle = step < 105 ? step : 210 - step;
        level += static_cast<int>(triangle >> ((regs_[0xBD] & 0x80) != 0 ? 1 : 3));
    }
    return std::min(ops_[slot].envelope + level, 0x3FF);
}

// The F-number with its vibrato offset in eighths, in a 13-bit field, shifted by the block.
uint32_t PlainOpl2::phase_step(int slot) const {
    int offset = offset_of(slot);
    int channel = channel_of(slot);
    int f_number = regs_[0xA0 + channel] | ((regs_[0xB0 + channel] & 3) << 8);
    int block = (regs_[0xB0 + channel] >> 2) & 7;
    int eighths = f_number * 8;
    if ((regs_[0x20 + offset] & 0x40) != 0) {
        int depth = t::vibrato_eighths[(counter_ / 1024) % 8];
        if ((regs_[0xBD] & 0x40) == 0) depth /= 2;
        // The sum wraps within the field instead of growing past it: F-number 3FFh is 8184
        // eighths, and an offset of 14 would leave 8198 - 8192 = 6.
        eighths = (eighths + (f_number >> 7) * depth) % 8192;
    }
    auto frequency = static_cast<uint32_t>((eighths << block) / 8);
    return frequency * t::multiple_x2[regs_[0x20 + offset] & 15] / 2;
}

// An operator's output: the log-sine of its phase plus four times its attenuation, turned
// into a 13-bit magnitude by the exponent ROM, with the wave's sign.
int PlainOpl2::output(int slot, uint32_t phase, int attenuation) const {
    // The mask lets callers add a negative modulation as unsigned, because 2^32 is a whole number
    // of 1024-step cycles.
    phase &= 0x3FF;
    int quarter = static_cast<int>(phase & 0xFF);
    if (phase & 0x100) quarter ^= 0xFF;
    bool second_half = (phase & 0x200) != 0;
    bool negative = false;
    bool silent = false;
    switch (ops_[slot].waveform) {
        case 0:
            negative = second_half;
            break;
        case 1:
            silent = second_half;
            break;
        case 2:
            break;
        default:
            silent = (phase & 0x100) != 0;
            quarter = static_cast<int>(phase & 0xFF);
            break;
    }
    int level = (silent ? t::log_sine[0] : t::log_sine[quarter]) + 4 * attenuation;
    // Each 256 of level halves the magnitude, so 64 of attenuation does too.
    int magnitude = ((t::exponent[(level & 0xFF) ^ 0xFF] | 0x400) << 2) >> (level >> 8);
    return negative ? -magnitude : magnitude;
}

int PlainOpl2::sample() {
    const uint32_t clock = (counter_ + 1) & 0xFFF;
    for (int slot = 0; slot < 18; ++slot) {
        Operator& op = ops_[slot];
        bool key = key_of(slot);
        if (key == op.keyed) continue;
        op.keyed = key;
        // The stage has to be set first, because stage_rate() below reads it to find the attack
        // rate. Below rate 62 the envelope keeps its level, so a retriggered note attacks from
        // where it was.
        op.stage = key ? attack : release;
        if (key) {
            op.phase = 0;
            if (stage_rate(slot) >= 62) op.envelope = 0;
        }
    }
    std::array<int, 18> att{};
    std::array<uint32_t, 18> phase{};
    for (int slot = 0; slot < 18; ++slot) {
        step_envelope(slot, clock);
        att[slot] = attenuation(slot);
        ops_[slot].phase += phase_step(slot);
        phase[slot] = (ops_[slot].phase >> 10) & 0x3FF;
    }

    const bool rhythm = (regs_[0xBD] & 0x20) != 0;
    if (rhythm) {  // hi-hat 13, snare 16, cymbal 17 take bits of 13's and 17's phases
        auto bit = [](uint32_t value, int n) { return (value >> n) & 1; };
        // Both phases are copied before they are overwritten below. The drum phases go into the
        // local array, and the operators' own counters keep advancing by phase_step().
        uint32_t hihat = phase[13];
        uint32_t cymbal = phase[17];
        bool ring =
            (bit(hihat, 2) ^ bit(hihat, 7)) | bit(hihat, 3) | (bit(cymbal, 3) ^ bit(cymbal, 5));
        bool noise = ((noise_ >> 22) & 1) != 0;
        phase[13] = ring ? (noise ? 0x2D0 : 0x234) : (noise ? 0x034 : 0x0D0);
        phase[16] = bit(hihat, 8) ? (noise ? 0x300 : 0x200) : (noise ? 0x000 : 0x100);
        phase[17] = ring ? 0x300 : 0x100;
    }

    int sum = 0;
    for (int channel = 0; channel < 9; ++channel) {
        int m = modulator_of(channel);
        int c = m + 3;
        Operator& mod = ops_[m];
        int feedback_level = (regs_[0xC0 + channel] >> 1) & 7;
        bool additive = (regs_[0xC0 + channel] & 1) != 0;
        int previous = mod.out;
        if (rhythm && channel >= 7) {  // two drums, each heard at twice a melodic operator
            int first = output(m, phase[m], att[m]);
            int second = output(c, phase[c], att[c]);
            sum += 2 * ((first >> 1) + (second >> 1));
            mod.previous = previous;  // the drum's output does not enter the history
            continue;
        }
        // Level 7 shifts by 3 and level 1 by 9: two outputs of 4000 move the phase by 1000 or by
        // 15 of its 1024 steps.
        int feedback = feedback_level != 0 ? (previous + mod.previous) >> (10 - feedback_level) : 0;
        int modulator = output(m, phase[m] + static_cast<uint32_t>(feedback), att[m]);
        bool bass_drum = rhythm && channel == 6;
        // A melodic channel uses its modulator's output one sample late; the bass drum's carrier
        // takes the one just computed.
        int heard_modulator = bass_drum ? modulator : previous;
        int modulation = additive ? 0 : heard_modulator >> 1;
        int carrier = output(c, phase[c] + static_cast<uint32_t>(modulation), att[c]);
        mod.previous = previous;
        mod.out = modulator;
        if (bass_drum) {
            sum += 2 * (carrier >> 1);
        } else {
            sum += (additive ? previous >> 1 : 0) + (carrier >> 1);
        }
    }

    // The noise steps on every sample, in rhythm mode or not. With bit 22 among the taps, a
    // nonzero state cannot become zero.
    uint32_t noise_feedback = ((noise_ >> 22) ^ (noise_ >> 8) ^ (noise_ >> 7) ^ noise_) & 1;
    noise_ = ((noise_ << 1) | noise_feedback) & 0x7FFFFF;
    // Clearing before tick_timers() makes a CSM key last one sample: an overflow sets it now, the
    // next sample() sees it and clears it, and the one after releases the slot if nothing else
    // holds it.
    for (Operator& op : ops_) op.csm_key = false;
    tick_timers();
    ++counter_;
    return sum;
}

// Timer 1 steps at the end of every fourth sample, timer 2 of every sixteenth.
void PlainOpl2::tick_timers() {
    for (int i = 0; i < 2; ++i) {
        uint32_t period = i == 0 ? 4 : 16;
        if ((counter_ + 1) % period != 0 || !timer_running_[i]) continue;
        // The count runs up from the preset to 256: FCh overflows every four steps, which is 16
        // samples on timer 1 and 64 on timer 2.
        if (++timer_count_[i] < 256) continue;
        timer_count_[i] = regs_[0x02 + i];
        // The mask bit holds back the flag alone; the reload and the CSM keying happen regardless.
        if ((regs_[0x04] & (i == 0 ? 0x40 : 0x20)) == 0) timer_flags_ |= i == 0 ? 0x40 : 0x20;
        if (i == 0 && (regs_[0x08] & 0x80) != 0) {
            for (Operator& op : ops_) op.csm_key = true;
        }
    }
}

}  // namespace bbsad
