// The OPL2's sound, sample by sample: key changes reach the envelope generator,
// the envelopes step on the ticks of their rate, the phases advance, each
// channel makes its operators' output (the modulator's previous output drives
// the carrier), the drums take their phases from bits of others and the noise,
// and the sum goes through the YM3014 DAC's format.
#include <algorithm>
#include <array>
#include <bit>

#include "platform/opl2/opl2.h"
#include "platform/opl2/opl2_tables.h"

namespace bbsad {

namespace t = opl2_tables;

namespace {

static_assert(t::log_sine[0] == 2137, "the output table covers the largest log-sine value");

// An operator's output for a 10-bit phase: 13 bits and sign.
inline int16_t operator_output(const uint16_t* waveform, uint32_t phase, uint32_t attenuation) {
    return t::signed_output[waveform[phase & 0x3FF] + (attenuation << 2)];
}

// From this attenuation on an operator's output is 0 at every phase: the exponent shifts
// out all of its 13 bits.
constexpr uint32_t silent_attenuation = 832;
static_assert(t::signed_output[4 * silent_attenuation] == 0);
static_assert(t::signed_output[4 * silent_attenuation - 1] != 0);

// An operator's attenuation: its envelope plus its levels and tremolo, at most 1023.
inline uint32_t attenuation_of(uint32_t envelope, uint32_t level) {
    return std::min<uint32_t>(envelope + level, 0x3FF);
}

// The YM3014's floating-point format: 10-bit signed mantissa, 3-bit exponent. A sum beyond
// the 16-bit range comes out as the end of the range.
inline int16_t dac(int32_t sum) {
    if (sum > 32767) return 32767;
    if (sum < -32768) return -32768;
    auto magnitude = static_cast<uint32_t>(sum ^ (sum >> 31));  // |sum| less one when negative
    int shift = std::max(0, static_cast<int>(std::bit_width(magnitude)) - 9);
    return static_cast<int16_t>((sum >> shift) * (1 << shift));
}

}  // namespace

void Opl2::set_stage(Operator& op, Stage stage) {
    op.stage = stage;
    op.rate = op.rates[stage];
    const t::EnvelopeRate& pattern = t::envelope_rates[op.rate];
    op.tick_mask = pattern.tick_mask;
    op.tick_shift = pattern.shift;
    op.pattern_row = pattern.row;
    op.step_scale = pattern.scale;
}

// The envelope generator sees a key change at its next step: key-on starts the attack from
// where the envelope is (at once to full level at rates 62 and 63) and restarts the phase.
void Opl2::take_key_changes() {
    keys_changed_ = false;
    for (Operator& op : operators_) {
        bool keyed = op.key != 0;
        if (keyed == op.keyed) continue;
        op.keyed = keyed;
        if (keyed) {
            set_stage(op, attack);
            op.phase = 0;
            if (op.rate >= 62) op.envelope = 0;
        } else {
            set_stage(op, release);
        }
    }
}

// An operator's envelope over a run of samples, as the attenuation of each sample. Between
// two ticks of its rate's clock the envelope holds, so the run goes from tick to tick. Returns
// true, with only the first attenuation written, when the envelope holds for the whole run.
bool Opl2::run_envelope(Operator& op, uint32_t clock, size_t count, uint16_t* attenuation) {
    size_t i = 0;
    while (i < count) {
        uint32_t now = (clock + 1 + static_cast<uint32_t>(i)) & 0xFFF;
        int envelope = op.envelope;
        if (op.stage < sustain) {
            if (op.stage == attack && envelope == 0) set_stage(op, decay);
            if (op.stage == decay && envelope >= op.sustain_envelope) set_stage(op, sustain);
        }
        uint32_t wait = (op.tick_mask + 1u - (now & op.tick_mask)) & op.tick_mask;
        auto level = static_cast<uint16_t>(attenuation_of(envelope, op.level));
        bool floor = op.stage != attack && envelope == 0x3FF;  // nothing can move it further
        if (i == 0 && (wait >= count || floor)) {
            attenuation[0] = level;
            return true;
        }
        if (wait > 0) {
            size_t end = std::min<size_t>(i + wait, count);
            for (; i < end; ++i) attenuation[i] = level;
            continue;
        }
        int increment = t::envelope_pattern[op.pattern_row][(now >> op.tick_shift) & 7]
                        << op.step_scale;
        if (op.stage != attack) {
            envelope = std::min(envelope + increment, 0x3FF);
        } else if (op.rate < 62) {
            envelope += (~envelope * increment) >> 4;
        }
        op.envelope = static_cast<uint16_t>(envelope);
        attenuation[i++] = static_cast<uint16_t>(attenuation_of(envelope, op.level));
    }
    return false;
}

// One channel's phases and output over a run, given its operators' attenuation; with
// `Held...` the attenuation is the same through the run and only its first entry is read.
template <bool HeldModulator, bool HeldCarrier>
void Opl2::render_channel_run(int index, int32_t* sums, size_t count,
                              const uint16_t* modulator_attenuation,
                              const uint16_t* carrier_attenuation) {
    const Channel& channel = channels_[index];
    int slot = t::modulator_slot(index);
    Operator& mod = operators_[slot];
    Operator& car = operators_[slot + 3];
    const int feedback_shift = channel.feedback_shift;
    const int feedback_mask = channel.feedback_mask;
    const int fm_mask = channel.fm_mask;
    const int additive_mask = channel.additive_mask;
    const uint16_t* modulator_wave = mod.wave;
    const uint16_t* carrier_wave = car.wave;
    const uint32_t modulator_step = mod.phase_step;
    const uint32_t carrier_step = car.phase_step;
    const uint32_t held_modulator = modulator_attenuation[0];
    const uint32_t held_carrier = carrier_attenuation[0];
    uint32_t modulator_phase = mod.phase;
    uint32_t carrier_phase = car.phase;
    int modulator_out = mod.out;
    int modulator_previous = mod.previous_out;
    int carrier_out = car.out;
    for (size_t i = 0; i < count; ++i) {
        modulator_phase += modulator_step;
        carrier_phase += carrier_step;
        int previous = modulator_out;
        int feedback = ((previous + modulator_previous) >> feedback_shift) & feedback_mask;
        modulator_out = operator_output(modulator_wave, (modulator_phase >> 10) + feedback,
                                        HeldModulator ? held_modulator : modulator_attenuation[i]);
        int modulation = (previous >> 1) & fm_mask;
        carrier_out = operator_output(carrier_wave, (carrier_phase >> 10) + modulation,
                                      HeldCarrier ? held_carrier : carrier_attenuation[i]);
        modulator_previous = previous;
        sums[i] += ((previous >> 1) & additive_mask) + (carrier_out >> 1);
    }
    mod.phase = modulator_phase;
    car.phase = carrier_phase;
    mod.out = static_cast<int16_t>(modulator_out);
    mod.previous_out = static_cast<int16_t>(modulator_previous);
    car.out = static_cast<int16_t>(carrier_out);
}

// A channel whose two operators stay silent through the run: only the phases move, and the
// modulator's last output is still heard once where the channel is additive.
void Opl2::render_silent_channel(int index, int32_t* sums, size_t count) {
    int slot = t::modulator_slot(index);
    Operator& mod = operators_[slot];
    Operator& car = operators_[slot + 3];
    sums[0] += (mod.out >> 1) & channels_[index].additive_mask;
    mod.previous_out = count >= 2 ? 0 : mod.out;
    mod.out = 0;
    car.out = 0;
    mod.phase += mod.phase_step * static_cast<uint32_t>(count);
    car.phase += car.phase_step * static_cast<uint32_t>(count);
}

// Without rhythm mode the channels are independent, so each one renders a run of samples
// on its own, adding its output to `sums`: the envelopes first, then the phases and the
// output, where the carrier and the output take the modulator's output of the previous
// sample and each operator is heard at half its 13-bit output. No register changes inside
// the run.
void Opl2::render_channel(int index, int32_t* sums, size_t count) {
    std::array<uint16_t, 64> modulator_attenuation;
    std::array<uint16_t, 64> carrier_attenuation;
    int slot = t::modulator_slot(index);
    bool held_modulator =
        run_envelope(operators_[slot], sample_counter_, count, modulator_attenuation.data());
    bool held_carrier =
        run_envelope(operators_[slot + 3], sample_counter_, count, carrier_attenuation.data());
    const uint16_t* m = modulator_attenuation.data();
    const uint16_t* c = carrier_attenuation.data();
    if (held_modulator && held_carrier && m[0] >= silent_attenuation &&
        c[0] >= silent_attenuation) {
        render_silent_channel(index, sums, count);
    } else if (held_modulator && held_carrier) {
        render_channel_run<true, true>(index, sums, count, m, c);
    } else if (held_modulator) {
        render_channel_run<true, false>(index, sums, count, m, c);
    } else if (held_carrier) {
        render_channel_run<false, true>(index, sums, count, m, c);
    } else {
        render_channel_run<false, false>(index, sums, count, m, c);
    }
}

// Rhythm mode: every operator steps first, since the hi-hat, snare and cymbal take bits of
// the hi-hat's and the cymbal's phase. Channels 0-5 play as without rhythm mode; the bass
// drum's carrier takes its modulator's output of this sample; the drums are heard at twice
// the level of a melodic operator.
int32_t Opl2::render_rhythm() {
    for (Operator& op : operators_) {
        run_envelope(op, sample_counter_, 1, &op.attenuation);
        op.phase += op.phase_step;
        op.phase_out = static_cast<uint16_t>((op.phase >> 10) & 0x3FF);
    }
    set_drum_phases();

    int32_t sum = 0;
    for (int index = 0; index < channel_count; ++index) {
        const Channel& channel = channels_[index];
        int slot = t::modulator_slot(index);
        Operator& mod = operators_[slot];
        Operator& car = operators_[slot + 3];
        bool drum = index >= 7;
        bool bass_drum = index == 6;
        int previous = mod.out;
        int feedback = drum ? 0
                            : ((previous + mod.previous_out) >> channel.feedback_shift) &
                                  channel.feedback_mask;
        int16_t modulator_out =
            operator_output(mod.wave, mod.phase_out + feedback, mod.attenuation);
        int modulator = bass_drum ? modulator_out : previous;
        int modulation = drum ? 0 : (modulator >> 1) & channel.fm_mask;
        int16_t carrier_out =
            operator_output(car.wave, car.phase_out + modulation, car.attenuation);
        // A drum's output never enters its channel's feedback history: the output stays the
        // last melodic one, and the previous output still takes it every sample.
        mod.previous_out = static_cast<int16_t>(previous);
        if (!drum) mod.out = modulator_out;
        car.out = carrier_out;
        if (bass_drum) {
            sum += 2 * (carrier_out >> 1);
        } else if (drum) {
            sum += 2 * ((modulator_out >> 1) + (carrier_out >> 1));
        } else {
            sum += ((previous >> 1) & channel.additive_mask) + (carrier_out >> 1);
        }
    }
    return sum;
}

// The hi-hat, snare and cymbal phases in rhythm mode.
void Opl2::set_drum_phases() {
    uint32_t hihat = operators_[t::hihat].phase_out;
    uint32_t cymbal = operators_[t::cymbal].phase_out;
    auto bit = [](uint32_t phase, int n) { return (phase >> n) & 1; };
    bool ring =
        ((bit(hihat, 2) ^ bit(hihat, 7)) | bit(hihat, 3) | (bit(cymbal, 3) ^ bit(cymbal, 5))) != 0;
    bool noise = noise_bit() != 0;
    operators_[t::hihat].phase_out = ring ? (noise ? 0x2D0 : 0x234) : (noise ? 0x034 : 0x0D0);
    operators_[t::snare].phase_out =
        bit(hihat, 8) != 0 ? (noise ? 0x300 : 0x200) : (noise ? 0x000 : 0x100);
    operators_[t::cymbal].phase_out = ring ? 0x300 : 0x100;
}

// After the operators of a sample: the noise generator, CSM, the timers and the sample count.
void Opl2::finish_sample() {
    uint32_t noise_feedback = ((noise_ >> 22) ^ (noise_ >> 8) ^ (noise_ >> 7) ^ noise_) & 1;
    noise_ = ((noise_ << 1) | noise_feedback) & 0x7FFFFF;
    if (csm_keyed_) {  // CSM's key-on lasts one sample
        for (int slot = 0; slot < operator_count; ++slot) set_key(slot, key_csm, false);
        csm_keyed_ = false;
    }
    tick_timers();
    ++sample_counter_;
}

// Samples come in runs that end where the tremolo and vibrato may change (every 64 samples).
// Without rhythm mode and CSM a run renders channel by channel; otherwise sample by sample.
void Opl2::render(int16_t* out, size_t count) {
    std::array<int32_t, 64> sums{};
    while (count > 0) {
        if ((sample_counter_ & 63) == 0) update_lfo();
        if (keys_changed_) take_key_changes();
        size_t run = std::min<size_t>(count, 64 - (sample_counter_ & 63));
        bool csm_may_key = (csm_ && timer_running_[0]) || csm_keyed_;
        if (rhythm_ || csm_may_key) run = 1;
        if (rhythm_) {
            sums[0] = render_rhythm();
        } else {
            std::fill_n(sums.begin(), run, 0);
            for (int index = 0; index < channel_count; ++index)
                render_channel(index, sums.data(), run);
        }
        for (size_t i = 0; i < run; ++i) {
            out[i] = dac(sums[i]);
            finish_sample();
        }
        out += run;
        count -= run;
    }
}

}  // namespace bbsad
