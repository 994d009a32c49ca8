// The Yamaha YM3812 (OPL2) FM synthesiser: nine two-operator channels, rhythm
// mode, the two timers and the status register, and the YM3014 DAC's output
// format. Registers are written as through ports 388h/389h; samples come out
// at the chip's native rate, one per 72 clocks of its 3,579,545 Hz clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bbsad {

class Opl2 {
public:
    static constexpr uint32_t clock_hz = 3'579'545;
    static constexpr uint32_t clocks_per_sample = 72;
    static constexpr double sample_rate_hz = static_cast<double>(clock_hz) / clocks_per_sample;
    static constexpr int channel_count = 9;
    static constexpr int operator_count = 18;

    Opl2();
    // Power-on state: every register 00h, every operator silent.
    void reset();
    // A data write to 389h after an index write of reg to 388h. It takes effect from the
    // next rendered sample on.
    void write(uint8_t reg, uint8_t value);
    // Renders count samples (signed 16-bit, after the DAC) into out.
    void render(int16_t* out, size_t count);
    // The status register read at 388h: bit 7 IRQ, bit 6 timer 1, bit 5 timer 2; bits 1
    // and 2 always set.
    uint8_t status() const;

private:
    enum Stage : uint8_t { attack, decay, sustain, release };

    // Key sources of an operator: its channel's B0h bit, a drum bit of BDh, CSM.
    static constexpr uint8_t key_channel = 1;
    static constexpr uint8_t key_drum = 2;
    static constexpr uint8_t key_csm = 4;

    // One operator, its fields grouped by the unit of the chip that owns them.
    // "Derived" values follow from register fields alone and are worked out
    // when a register is written.
    struct Operator {
        // Phase generator.
        uint32_t phase = 0;       // accumulator: the top 10 of its low 20 bits are the phase
        uint32_t phase_step = 0;  // derived: added each sample (F-number, block, multiple, vibrato)

        // Envelope generator.
        uint16_t envelope = 0x3FF;      // attenuation, 10 bits of 0.09375 dB
        uint16_t sustain_envelope = 0;  // derived: the envelope at which decay turns to sustain
        Stage stage = release;
        uint8_t rate = 0;        // derived: the effective envelope rate of the stage
        uint16_t tick_mask = 0;  // derived: how that rate reads the envelope clock
        uint8_t tick_shift = 0;
        uint8_t pattern_row = 9;
        uint8_t step_scale = 0;
        std::array<uint8_t, 4> rates{};  // derived: effective envelope rate in each stage
        uint8_t key = 0;                 // the key sources holding it on
        bool keyed = false;              // the key as the envelope generator last saw it

        // Output: the waveform looked up at the phase, attenuated.
        const uint16_t* wave = nullptr;  // derived: the waveform table in use (E0h-F5h)
        uint16_t level = 0;              // derived: total level, key scale level and tremolo
        int16_t out = 0;
        int16_t previous_out = 0;

        // Register fields: 20h-35h, 40h-55h, 60h-75h, 80h-95h.
        bool tremolo = false;
        bool vibrato = false;
        bool sustained = false;
        bool key_scale_rate = false;
        uint8_t multiple = 0;
        uint8_t key_scale_select = 0;  // 40h bits 6-7: the share of the channel's key scaling taken
        uint8_t total_level = 0;
        uint8_t attack_rate = 0;
        uint8_t decay_rate = 0;
        uint8_t sustain_level = 0;
        uint8_t release_rate = 0;
    };

    struct Channel {
        uint16_t f_number = 0;
        uint8_t block = 0;
        bool key_on = false;
        uint8_t feedback = 0;
        bool additive = false;               // C0h bit 0: both operators to the output
        uint8_t key_scale_value = 0;         // (block << 1) | the note-select bit of the F-number
        uint16_t key_scale_attenuation = 0;  // from F-number and block, before the share
        // Derived masks and shift for the mixing loop.
        int16_t feedback_mask = 0;  // -1 with feedback on
        uint8_t feedback_shift = 0;
        int16_t fm_mask = -1;       // -1 when the modulator drives the carrier
        int16_t additive_mask = 0;  // -1 when the modulator is heard
    };

    // The register groups of the chip's map, by the high bits of the register
    // number: an operator's groups (+ the operator's offset) and a channel's.
    enum class OperatorGroup : uint8_t {
        characteristic = 0x20,  // tremolo, vibrato, sustain, key scale rate, multiple
        levels = 0x40,          // key scale level, total level
        attack_decay = 0x60,
        sustain_release = 0x80,
        waveform = 0xE0,
    };
    enum class ChannelGroup : uint8_t {
        f_number_low = 0xA0,      // F-number bits 0-7
        key_block_f_high = 0xB0,  // key-on, block, F-number bits 8-9
        feedback_connection = 0xC0,
    };

    void write_operator(OperatorGroup group, int slot, uint8_t value);
    void write_channel(ChannelGroup group, int index, uint8_t value);
    void write_rhythm(uint8_t value);
    void write_timer_control(uint8_t value);
    void set_key(int slot, uint8_t source, bool on);

    // Derived values, recomputed when a register they come from is written.
    void update_channel(int index);
    void update_operator(int slot);
    void update_phase_step(Operator& op, const Channel& channel);
    void update_lfo();

    // An operator's attenuation through a run of up to 64 samples, with room for the
    // envelope's writes of whole groups of eight.
    using AttenuationRun = std::array<uint16_t, 64 + 8>;

    static void set_stage(Operator& op, Stage stage);
    void take_key_changes();
    static bool run_envelope(Operator& op, uint32_t clock, size_t count, AttenuationRun& run);
    struct ChannelRun;
    template <bool Feedback, bool Additive>
    void render_channel_run(int index, const ChannelRun& run, int32_t* sums, size_t count);
    template <bool AdditiveA, bool AdditiveB>
    void render_channel_pair(int first, int second, const ChannelRun* run, int32_t* sums,
                             size_t count);
    void render_silent_channel(int index, int32_t* sums, size_t count);
    void render_channels(int first, int last, int32_t* sums, size_t count);
    void render_rhythm(int32_t* sums, size_t count);
    void finish_sample();
    void finish_samples(size_t n);
    void tick_timers();
    // The noise generator, a 23-bit shift register, one step a sample; its bit 22 is heard.
    static uint32_t next_noise(uint32_t noise) {
        uint32_t feedback = ((noise >> 22) ^ (noise >> 8) ^ (noise >> 7) ^ noise) & 1;
        return ((noise << 1) | feedback) & 0x7FFFFF;
    }
    // Eight steps at once. Each bit shifted in is the one before it xor three bits of the
    // register as it stood (bits 15 + b, 1 + b and b for the bit that lands at b), so the
    // eight follow from the register: a running xor of those from bit 7 down, started from
    // bit 0.
    static uint32_t next_noise_8(uint32_t noise) {
        uint32_t bits = ((noise >> 15) ^ (noise >> 1) ^ noise) & 0xFF;
        bits ^= bits >> 1;
        bits ^= bits >> 2;
        bits ^= bits >> 4;
        bits ^= (0u - (noise & 1)) & 0xFF;
        return ((noise << 8) | bits) & 0x7FFFFF;
    }

    std::array<Operator, operator_count> operators_{};
    std::array<Channel, channel_count> channels_{};

    // 01h, 08h, BDh
    bool waveform_select_ = false;
    bool csm_ = false;
    bool note_select_ = false;
    bool deep_tremolo_ = false;
    bool deep_vibrato_ = false;
    bool rhythm_ = false;

    // Timers: 02h/03h reload values, 04h control, status flags.
    std::array<uint8_t, 2> timer_reload_{};
    std::array<uint16_t, 2> timer_count_{};
    std::array<bool, 2> timer_running_{};
    std::array<bool, 2> timer_masked_{};
    uint8_t timer_flags_ = 0;
    uint8_t timer_prescaler_ = 0;
    bool csm_keyed_ = false;

    // Global counters and the values derived from them.
    uint32_t sample_counter_ = 0;
    uint8_t tremolo_ = 0;
    uint8_t vibrato_position_ = 0;
    uint32_t noise_ = 1;
    bool keys_changed_ = false;
};

}  // namespace bbsad
