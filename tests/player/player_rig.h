// Test rig for the player: a machine of its own with a chip that records every
// register write and counts status reads, a clean player state, and a builder
// for small module images.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/opl_port.h"
#include "player/module_format.h"
#include "player/player.h"
#include "player/player_state.h"

namespace bbsad::test {

struct RegisterWrite {
    uint8_t reg;
    uint8_t value;
    bool operator==(const RegisterWrite&) const = default;
};

}  // namespace bbsad::test

namespace bbsad {
inline void PrintTo(const PortAccess& a, std::ostream* os) {
    char text[32];
    std::snprintf(text, sizeof text, "%s %03Xh %02Xh", a.write ? "out" : "in", a.port, a.value);
    *os << text;
}
}  // namespace bbsad

namespace bbsad::test {

inline void PrintTo(const RegisterWrite& w, std::ostream* os) {
    char text[16];
    std::snprintf(text, sizeof text, "%02Xh=%02Xh", w.reg, w.value);
    *os << text;
}

class ProbeChip final : public OplChip {
public:
    void write(PitTime time, uint8_t reg, uint8_t value) override {
        writes.push_back({reg, value});
        times.push_back(time);
    }
    uint8_t status(PitTime) override {
        ++status_reads;
        return 0;
    }
    std::vector<RegisterWrite> take() {
        auto w = std::move(writes);
        writes.clear();
        times.clear();
        return w;
    }
    std::vector<RegisterWrite> writes;
    std::vector<PitTime> times;
    int status_reads = 0;
};

struct Cell {
    uint8_t note = 0;
    uint8_t instrument = 0;
    uint8_t effect = 0;
    uint8_t p = 0;
};

// Instrument bytes 21-30 and 32 as a record of 64 bytes with type 2.
inline std::array<uint8_t, 64> instrument_record(std::array<uint8_t, 11> registers,
                                                 uint8_t type = 2) {
    std::array<uint8_t, 64> r{};
    r[20] = type;
    for (int i = 0; i < 10; ++i) r[21 + i] = registers[i];
    r[32] = registers[10];
    return r;
}

// A module image: header fields as text, an order table, instruments and the
// cells of patterns 0, 1, ... stored one after the other.
class ModuleBuilder {
public:
    explicit ModuleBuilder(uint8_t channels, uint8_t instruments = 0, uint8_t last_position = 1,
                           uint8_t restart_position = 0, uint16_t divisor = 0x428F)
        : channels_(channels) {
        char text[71];
        std::snprintf(text, sizeof text, "QUAVER NC %02X 00 06 %02X %02X %02X %04X 00002D1F",
                      uint8_t(channels - 1), uint8_t(last_position - 1), instruments,
                      restart_position, divisor);
        header_.fill(0);
        std::string h(text);
        h.resize(49, ' ');
        for (size_t i = 0; i < h.size(); ++i) header_[i] = uint8_t(h[i]);
        header_[49] = 0x1A;
        records_.resize(instruments);
    }

    // Replaces header characters from offset on.
    ModuleBuilder& header_text(size_t offset, const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i) header_[offset + i] = uint8_t(text[i]);
        return *this;
    }
    ModuleBuilder& order(uint8_t position, uint8_t pattern) {
        order_[position] = pattern;
        return *this;
    }
    ModuleBuilder& instrument(uint8_t n, const std::array<uint8_t, 64>& record) {
        records_.at(n - 1) = record;
        return *this;
    }
    ModuleBuilder& cell(uint8_t pattern, uint8_t row, uint8_t k, Cell c) {
        auto& cells = patterns_[pattern];
        cells.resize(64 * channels_);
        cells[row * channels_ + k] = c;
        return *this;
    }
    // Stores patterns 0 to count − 1 even where no cell is set.
    ModuleBuilder& patterns(uint8_t count) {
        for (uint8_t p = 0; p < count; ++p) patterns_[p].resize(64 * channels_);
        return *this;
    }

    std::vector<uint8_t> build() const {
        std::vector<uint8_t> image(header_.begin(), header_.end());
        image.insert(image.end(), order_.begin(), order_.end());
        for (const auto& r : records_) image.insert(image.end(), r.begin(), r.end());
        const size_t pattern_data = image.size();
        const size_t pattern_bytes = 256u * channels_;
        int stored = patterns_.empty() ? 0 : patterns_.rbegin()->first + 1;
        image.resize(pattern_data + stored * pattern_bytes);
        for (const auto& [p, cells] : patterns_) {
            for (size_t i = 0; i < cells.size(); ++i) {
                uint8_t* at = &image[pattern_data + p * pattern_bytes + 4 * i];
                at[0] = cells[i].note;
                at[1] = cells[i].instrument;
                at[2] = cells[i].effect;
                at[3] = cells[i].p;
            }
        }
        return image;
    }

private:
    uint8_t channels_;
    std::array<uint8_t, 70> header_{};
    std::array<uint8_t, 256> order_{};
    std::vector<std::array<uint8_t, 64>> records_;
    std::map<uint8_t, std::vector<Cell>> patterns_;
};

// A machine installed for the rig's lifetime, its chip, and a fresh player state.
class PlayerRig {
public:
    PlayerRig() {
        install_machine(&machine);
        machine.opl.set_chip(&chip);
        machine.set_port_trace(&trace);
        reset_player_state();
    }
    ~PlayerRig() { install_machine(nullptr); }
    PlayerRig(const PlayerRig&) = delete;
    PlayerRig& operator=(const PlayerRig&) = delete;

    // Keeps the image and loads its header into the player state.
    void load(std::vector<uint8_t> bytes) {
        image = std::move(bytes);
        load_module_header(ModuleImage{image.data(), uint16_t(image.size())});
    }

    // player_start with its tick taken out again, for tests that step the
    // sequencer by hand: the timer's interrupts then go to the system routine.
    void start_without_ticks();

    // The accesses to the timer and the interrupt controller in the trace,
    // leaving out opl_write's reads of the count; the trace is emptied.
    std::vector<PortAccess> take_timer_and_pic_accesses() {
        std::vector<PortAccess> out;
        for (const PortAccess& a : trace) {
            const bool timer_or_pic =
                a.port == 0x20 || a.port == 0x21 || a.port == 0x43 || (a.port == 0x40 && a.write);
            if (timer_or_pic) out.push_back({0, a.port, a.value, a.write});
        }
        trace.clear();
        return out;
    }

    StillClock clock;
    Machine machine{clock};
    ProbeChip chip;
    std::vector<PortAccess> trace;
    std::vector<uint8_t> image;
};

inline void PlayerRig::start_without_ticks() {
    player_start();
    set_interrupt_vector(8, player_state.saved_vector);
}

}  // namespace bbsad::test
