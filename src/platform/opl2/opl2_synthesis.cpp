// The OPL2's sound, sample by sample: key changes reach the envelope generator,
// the envelopes step on the ticks of their rate, the phases advance, each
// channel makes its operators' output (the modulator's previous output drives
// the carrier), the drums take their phases from bits of others and the noise,
// and the sum goes through the YM3014 DAC's format.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/opl2/opl2.h"
#include "platform/opl2/opl2_tables.h"

namespace bbsad {

namespace t = opl2_tables;

namespace {

static_assert(t::log_sine[0] == 2137, "the output table covers the largest log-sine value");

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

// Writes `level` to attenuation[from, to) in whole groups of eight entries, so up to seven
// entries past `to` (an attenuation run has room for them; the run's later entries are
// written after).
inline void fill_levels(uint16_t* attenuation, size_t from, size_t to, uint16_t level) {
    std::array<uint16_t, 8> group;
    group.fill(level);
    for (size_t i = from; i < to; i += 8) std::memcpy(attenuation + i, group.data(), sizeof group);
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
bool Opl2::run_envelope(Operator& op, uint32_t clock, size_t count, AttenuationRun& run) {
    uint16_t* attenuation = run.data();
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
        if (op.tick_mask == 0 && (op.stage != attack || op.rate < 62)) {
            // The rate ticks every sample: step until the stage may change.
            const std::array<uint8_t, 8>& pattern = t::envelope_pattern[op.pattern_row];
            const int shift = op.tick_shift;
            const int scale = op.step_scale;
            const uint32_t levels = op.level;
            if (op.stage == attack) {
                for (; i < count && envelope != 0; ++i) {
                    uint32_t tick = clock + 1 + static_cast<uint32_t>(i);
                    envelope += (~envelope * (pattern[(tick >> shift) & 7] << scale)) >> 4;
                    attenuation[i] = static_cast<uint16_t>(attenuation_of(envelope, levels));
                }
            } else {
                const int stop = op.stage == decay ? op.sustain_envelope : 0x400;
                for (; i < count && envelope < stop; ++i) {
                    uint32_t tick = clock + 1 + static_cast<uint32_t>(i);
                    envelope = std::min(envelope + (pattern[(tick >> shift) & 7] << scale), 0x3FF);
                    attenuation[i] = static_cast<uint16_t>(attenuation_of(envelope, levels));
                }
            }
            op.envelope = static_cast<uint16_t>(envelope);
            continue;
        }
        if (op.pattern_row != 9 && (op.stage != attack || op.rate < 62)) {
            // The rate ticks every tick_mask + 1 samples: hold between the ticks and step on
            // them, until the stage may change.
            const std::array<uint8_t, 8>& pattern = t::envelope_pattern[op.pattern_row];
            const int shift = op.tick_shift;
            const int scale = op.step_scale;
            const uint32_t levels = op.level;
            const int stop = op.stage == decay ? op.sustain_envelope : 0x400;
            size_t tick = i + wait;
            while (true) {
                size_t end = std::min(tick, count);
                fill_levels(attenuation, i, end, level);
                i = end;
                if (i == count) break;
                uint32_t at = (clock + 1 + static_cast<uint32_t>(i)) & 0xFFF;
                int increment = pattern[(at >> shift) & 7] << scale;
                if (op.stage == attack) {
                    envelope += (~envelope * increment) >> 4;
                } else {
                    envelope = std::min(envelope + increment, 0x3FF);
                }
                level = static_cast<uint16_t>(attenuation_of(envelope, levels));
                attenuation[i++] = level;
                if (op.stage == attack ? envelope == 0 : envelope >= stop) break;
                tick = i + op.tick_mask;
            }
            op.envelope = static_cast<uint16_t>(envelope);
            continue;
        }
        if (wait > 0) {
            size_t end = std::min<size_t>(i + wait, count);
            fill_levels(attenuation, i, end, level);
            i = end;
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

// A channel's run of up to 64 samples as the mixing loop reads it, one entry a sample: each
// operator's attenuation and the top 10 bits of its phase.
struct Opl2::ChannelRun {
    alignas(16) AttenuationRun modulator_attenuation;
    alignas(16) AttenuationRun carrier_attenuation;
    alignas(16) std::array<uint32_t, 64> modulator_phase;
    alignas(16) std::array<uint32_t, 64> carrier_phase;
};

namespace {

// The phase of each sample of a run, once the accumulator has moved by its step: four
// samples at a time, so up to three entries past `count` (of the 64) are written too.
void run_phase(uint32_t phase, uint32_t step, size_t count, std::array<uint32_t, 64>& out) {
    std::array<uint32_t, 4> lanes;
    for (uint32_t k = 0; k < 4; ++k) lanes[k] = phase + step * (k + 1);
    for (size_t i = 0; i < count; i += 4) {
        for (size_t k = 0; k < 4; ++k) {
            out[i + k] = (lanes[k] >> 10) & 0x3FF;
            lanes[k] += 4 * step;
        }
    }
}

}  // namespace

// One channel through a run. Each sample the modulator (with the feedback of its last two
// outputs) and the carrier (driven by the modulator's previous output) are looked up, the
// waveform's entry at the phase indexing the output stage's row for the attenuation (13 bits
// and sign); the channel adds the carrier and, where additive, the modulator's previous
// output, each at half. A loop of its own for each connection (FM or additive) and for
// feedback on or off.
template <bool Feedback, bool Additive>
void Opl2::render_channel_run(int index, const ChannelRun& run, int32_t* sums, size_t count) {
    const Channel& channel = channels_[index];
    Operator& mod = operators_[t::modulator_slot(index)];
    Operator& car = operators_[t::modulator_slot(index) + 3];
    const int16_t* output = t::signed_output.data();
    const uint16_t* modulator_wave = mod.wave;
    const uint16_t* carrier_wave = car.wave;
    const int feedback_shift = channel.feedback_shift;
    int modulator_out = mod.out;
    int modulator_previous = mod.previous_out;
    int carrier_out = car.out;
#pragma GCC unroll 4
    for (size_t i = 0; i < count; ++i) {
        int previous = modulator_out;
        uint32_t phase = run.modulator_phase[i];
        if constexpr (Feedback) {
            phase += static_cast<uint32_t>((previous + modulator_previous) >> feedback_shift);
        }
        modulator_out =
            output[4 * size_t{run.modulator_attenuation[i]} + modulator_wave[phase & 0x3FF]];
        int drive = previous >> 1;
        phase = run.carrier_phase[i];
        if constexpr (!Additive) phase += static_cast<uint32_t>(drive);
        carrier_out = output[4 * size_t{run.carrier_attenuation[i]} + carrier_wave[phase & 0x3FF]];
        modulator_previous = previous;
        sums[i] += Additive ? drive + (carrier_out >> 1) : carrier_out >> 1;
    }
    mod.out = static_cast<int16_t>(modulator_out);
    mod.previous_out = static_cast<int16_t>(modulator_previous);
    car.out = static_cast<int16_t>(carrier_out);
}

// Two channels with feedback through a run in one loop, each as render_channel_run does it,
// so that the two modulators' chains of dependent lookups overlap.
template <bool AdditiveA, bool AdditiveB>
void Opl2::render_channel_pair(int first, int second, const ChannelRun* run, int32_t* sums,
                               size_t count) {
    const int16_t* output = t::signed_output.data();
    Operator& a_mod = operators_[t::modulator_slot(first)];
    Operator& a_car = operators_[t::modulator_slot(first) + 3];
    Operator& b_mod = operators_[t::modulator_slot(second)];
    Operator& b_car = operators_[t::modulator_slot(second) + 3];
    const uint16_t* a_modulator_wave = a_mod.wave;
    const uint16_t* a_carrier_wave = a_car.wave;
    const uint16_t* b_modulator_wave = b_mod.wave;
    const uint16_t* b_carrier_wave = b_car.wave;
    const int a_shift = channels_[first].feedback_shift;
    const int b_shift = channels_[second].feedback_shift;
    int a_out = a_mod.out, a_before = a_mod.previous_out, a_carrier = a_car.out;
    int b_out = b_mod.out, b_before = b_mod.previous_out, b_carrier = b_car.out;
    const ChannelRun& ra = run[0];
    const ChannelRun& rb = run[1];
#pragma GCC unroll 2
    for (size_t i = 0; i < count; ++i) {
        int a_previous = a_out;
        int b_previous = b_out;
        uint32_t a_phase =
            ra.modulator_phase[i] + static_cast<uint32_t>((a_previous + a_before) >> a_shift);
        uint32_t b_phase =
            rb.modulator_phase[i] + static_cast<uint32_t>((b_previous + b_before) >> b_shift);
        a_out = output[4 * size_t{ra.modulator_attenuation[i]} + a_modulator_wave[a_phase & 0x3FF]];
        b_out = output[4 * size_t{rb.modulator_attenuation[i]} + b_modulator_wave[b_phase & 0x3FF]];
        int a_drive = a_previous >> 1;
        int b_drive = b_previous >> 1;
        a_phase = ra.carrier_phase[i];
        b_phase = rb.carrier_phase[i];
        if constexpr (!AdditiveA) a_phase += static_cast<uint32_t>(a_drive);
        if constexpr (!AdditiveB) b_phase += static_cast<uint32_t>(b_drive);
        a_carrier = output[4 * size_t{ra.carrier_attenuation[i]} + a_carrier_wave[a_phase & 0x3FF]];
        b_carrier = output[4 * size_t{rb.carrier_attenuation[i]} + b_carrier_wave[b_phase & 0x3FF]];
        a_before = a_previous;
        b_before = b_previous;
        int sum = (a_carrier >> 1) + (b_carrier >> 1);
        if constexpr (AdditiveA) sum += a_drive;
        if constexpr (AdditiveB) sum += b_drive;
        sums[i] += sum;
    }
    a_mod.out = static_cast<int16_t>(a_out);
    a_mod.previous_out = static_cast<int16_t>(a_before);
    a_car.out = static_cast<int16_t>(a_carrier);
    b_mod.out = static_cast<int16_t>(b_out);
    b_mod.previous_out = static_cast<int16_t>(b_before);
    b_car.out = static_cast<int16_t>(b_carrier);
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

// Channels `first` to `last` (without rhythm mode, 0-8) render a run of samples, adding
// their output to `sums`: the envelopes and phases first, then the output, where the carrier
// and the output take the modulator's output of the previous sample and each operator is
// heard at half its 13-bit output. No register changes inside the run. A channel without
// feedback has a loop without the feedback's chain.
void Opl2::render_channels(int first, int last, int32_t* sums, size_t count) {
    std::array<ChannelRun, 2> runs;
    int waiting = -1;  // a channel with feedback whose run waits for a second
    for (int index = first; index <= last; ++index) {
        int slot = t::modulator_slot(index);
        Operator& mod = operators_[slot];
        Operator& car = operators_[slot + 3];
        ChannelRun& run = runs[waiting >= 0 ? 1 : 0];
        uint16_t* m = run.modulator_attenuation.data();
        uint16_t* c = run.carrier_attenuation.data();
        bool held_m = run_envelope(mod, sample_counter_, count, run.modulator_attenuation);
        bool held_c = run_envelope(car, sample_counter_, count, run.carrier_attenuation);
        if (held_m && held_c && m[0] >= silent_attenuation && c[0] >= silent_attenuation) {
            render_silent_channel(index, sums, count);
            continue;
        }
        if (held_m) fill_levels(m, 1, count, m[0]);
        if (held_c) fill_levels(c, 1, count, c[0]);
        run_phase(mod.phase, mod.phase_step, count, run.modulator_phase);
        run_phase(car.phase, car.phase_step, count, run.carrier_phase);
        mod.phase += mod.phase_step * static_cast<uint32_t>(count);
        car.phase += car.phase_step * static_cast<uint32_t>(count);
        const Channel& channel = channels_[index];
        if (channel.feedback != 0) {
            if (waiting < 0) {
                waiting = index;
                continue;
            }
            bool additive = channels_[waiting].additive;
            if (additive && channel.additive) {
                render_channel_pair<true, true>(waiting, index, runs.data(), sums, count);
            } else if (additive) {
                render_channel_pair<true, false>(waiting, index, runs.data(), sums, count);
            } else if (channel.additive) {
                render_channel_pair<false, true>(waiting, index, runs.data(), sums, count);
            } else {
                render_channel_pair<false, false>(waiting, index, runs.data(), sums, count);
            }
            waiting = -1;
        } else if (channel.additive) {
            render_channel_run<false, true>(index, run, sums, count);
        } else {
            render_channel_run<false, false>(index, run, sums, count);
        }
    }
    if (waiting >= 0) {
        if (channels_[waiting].additive) {
            render_channel_run<true, true>(waiting, runs[0], sums, count);
        } else {
            render_channel_run<true, false>(waiting, runs[0], sums, count);
        }
    }
}

// Rhythm mode: channels 0-5 play as without it. The hi-hat, snare and cymbal take their
// phases from bits of the hi-hat's and the cymbal's phase and from the noise; the bass drum
// (channel 6) is a channel whose carrier takes its modulator's output of this sample; the
// drums are heard at twice the level of a melodic operator. A drum's output never enters
// its channel's feedback history: the output stays the last melodic one, and the previous
// output still takes it every sample.
void Opl2::render_rhythm(int32_t* sums, size_t count) {
    render_channels(0, 5, sums, count);
    constexpr int first_slot = t::bass_drum_modulator;
    std::array<AttenuationRun, 6> attenuation;
    for (int k = 0; k < 6; ++k) {
        uint16_t* levels = attenuation[k].data();
        if (run_envelope(operators_[first_slot + k], sample_counter_, count, attenuation[k]))
            fill_levels(levels, 1, count, levels[0]);
    }
    Operator& bass_modulator = operators_[t::bass_drum_modulator];
    Operator& bass_carrier = operators_[t::bass_drum_carrier];
    Operator& hihat = operators_[t::hihat];
    Operator& snare = operators_[t::snare];
    Operator& tom = operators_[t::tom];
    Operator& cymbal = operators_[t::cymbal];
    const Channel& bass = channels_[6];
    const int16_t* output = t::signed_output.data();
    auto level = [&](int slot, size_t i) { return output + 4 * attenuation[slot - first_slot][i]; };
    auto bit = [](uint32_t phase, int n) { return (phase >> n) & 1; };
    uint32_t noise = noise_;
    for (size_t i = 0; i < count; ++i) {
        for (int slot = first_slot; slot < operator_count; ++slot) {
            operators_[slot].phase += operators_[slot].phase_step;
        }
        // The bass drum.
        int previous = bass_modulator.out;
        int feedback =
            ((previous + bass_modulator.previous_out) >> bass.feedback_shift) & bass.feedback_mask;
        uint32_t modulator_phase = (bass_modulator.phase >> 10) + static_cast<uint32_t>(feedback);
        int modulator_out =
            level(t::bass_drum_modulator, i)[bass_modulator.wave[modulator_phase & 0x3FF]];
        uint32_t carrier_phase =
            (bass_carrier.phase >> 10) + static_cast<uint32_t>((modulator_out >> 1) & bass.fm_mask);
        int bass_out = level(t::bass_drum_carrier, i)[bass_carrier.wave[carrier_phase & 0x3FF]];
        bass_modulator.previous_out = static_cast<int16_t>(previous);
        bass_modulator.out = static_cast<int16_t>(modulator_out);
        bass_carrier.out = static_cast<int16_t>(bass_out);
        // The hi-hat, snare, tom and cymbal.
        uint32_t hihat_phase = (hihat.phase >> 10) & 0x3FF;
        uint32_t cymbal_phase = (cymbal.phase >> 10) & 0x3FF;
        bool ring = ((bit(hihat_phase, 2) ^ bit(hihat_phase, 7)) | bit(hihat_phase, 3) |
                     (bit(cymbal_phase, 3) ^ bit(cymbal_phase, 5))) != 0;
        bool noisy = ((noise >> 22) & 1) != 0;
        uint32_t hihat_drum = ring ? (noisy ? 0x2D0 : 0x234) : (noisy ? 0x034 : 0x0D0);
        uint32_t snare_drum =
            bit(hihat_phase, 8) != 0 ? (noisy ? 0x300 : 0x200) : (noisy ? 0x000 : 0x100);
        uint32_t cymbal_drum = ring ? 0x300 : 0x100;
        int hihat_out = level(t::hihat, i)[hihat.wave[hihat_drum]];
        int snare_out = level(t::snare, i)[snare.wave[snare_drum]];
        int tom_out = level(t::tom, i)[tom.wave[(tom.phase >> 10) & 0x3FF]];
        int cymbal_out = level(t::cymbal, i)[cymbal.wave[cymbal_drum]];
        hihat.previous_out = hihat.out;
        tom.previous_out = tom.out;
        snare.out = static_cast<int16_t>(snare_out);
        cymbal.out = static_cast<int16_t>(cymbal_out);
        sums[i] += 2 * ((bass_out >> 1) + (hihat_out >> 1) + (snare_out >> 1) + (tom_out >> 1) +
                        (cymbal_out >> 1));
        noise = next_noise(noise);
    }
}

// After the operators of a sample: the noise generator, CSM, the timers and the sample count.
void Opl2::finish_sample() {
    noise_ = next_noise(noise_);
    if (csm_keyed_) {  // CSM's key-on lasts one sample
        for (int slot = 0; slot < operator_count; ++slot) set_key(slot, key_csm, false);
        csm_keyed_ = false;
    }
    tick_timers();
    ++sample_counter_;
}

// finish_sample for each of n samples; without a timer running or a CSM key to end, only the
// noise, the timers' prescaler and the sample count move.
void Opl2::finish_samples(size_t n) {
    if (csm_keyed_ || timer_running_[0] || timer_running_[1]) {
        for (size_t i = 0; i < n; ++i) finish_sample();
        return;
    }
    uint32_t noise = noise_;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) noise = next_noise_8(noise);
    for (; i < n; ++i) noise = next_noise(noise);
    noise_ = noise;
    timer_prescaler_ = static_cast<uint8_t>((timer_prescaler_ + n) & 15);
    sample_counter_ += static_cast<uint32_t>(n);
}

// Samples come in runs that end where the tremolo and vibrato may change (every 64 samples);
// while CSM may key the operators, a run is one sample.
void Opl2::render(int16_t* out, size_t count) {
    std::array<int32_t, 64> sums{};
    while (count > 0) {
        if ((sample_counter_ & 63) == 0) update_lfo();
        if (keys_changed_) take_key_changes();
        size_t run = std::min<size_t>(count, 64 - (sample_counter_ & 63));
        bool csm_may_key = (csm_ && timer_running_[0]) || csm_keyed_;
        if (csm_may_key) run = 1;
        std::fill_n(sums.begin(), run, 0);
        if (rhythm_) {
            render_rhythm(sums.data(), run);
        } else {
            render_channels(0, channel_count - 1, sums.data(), run);
        }
        for (size_t i = 0; i < run; ++i) out[i] = dac(sums[i]);
        finish_samples(run);
        out += run;
        count -= run;
    }
}

}  // namespace bbsad
