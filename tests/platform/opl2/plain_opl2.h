// The OPL2 stated plainly, for checking the chip: one sample at a time, every
// rate, level and frequency worked out from the register bytes on the sample
// that uses it, every operator's output computed from the log-sine and
// exponent ROMs, no runs, no caches and no shortcuts for silence. It keeps
// only what the registers cannot give: the phases, envelopes, output
// history, waveforms, noise, timers and the sample count.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bbsad {

class PlainOpl2 {
public:
    void write(uint8_t reg, uint8_t value);
    void render(int16_t* out, size_t count);
    uint8_t status() const;

private:
    enum Stage : uint8_t { attack, decay, sustain, release };

    struct Operator {
        uint32_t phase = 0;
        int envelope = 0x3FF;
        Stage stage = release;
        bool keyed = false;
        bool csm_key = false;
        uint8_t waveform = 0;
        int out = 0;       // the modulator's output of the previous sample
        int previous = 0;  // and of the one before
    };

    int sample();
    bool key_of(int slot) const;
    int effective_rate(int slot, int rate) const;
    int stage_rate(int slot) const;
    void step_envelope(int slot, uint32_t clock);
    int attenuation(int slot) const;
    uint32_t phase_step(int slot) const;
    int output(int slot, uint32_t phase, int attenuation) const;
    void tick_timers();

    std::array<uint8_t, 256> regs_{};
    std::array<Operator, 18> ops_{};
    uint32_t counter_ = 0;
    uint32_t noise_ = 1;
    std::array<int, 2> timer_count_{};
    std::array<bool, 2> timer_running_{};
    uint8_t timer_flags_ = 0;
};

}  // namespace bbsad
