// Output to the OPL2 at the AdLib ports: opl_write with its index wait and its
// timer-paced data wait, and the two tables that map the player's channels and
// notes onto the chip's registers.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace bbsad {

// Register groups of the YM3812's map that the player names: + chip channel, or
// + the modulator's operator offset.
inline constexpr uint8_t f_number_register = 0xA0;       // + channel: F-number bits 0-7
inline constexpr uint8_t key_on_register = 0xB0;         // + channel: key-on, block, F-number 8-9
inline constexpr uint8_t channel_register = 0xC0;        // + channel: feedback, connection
inline constexpr uint8_t carrier_level_register = 0x43;  // + op: carrier KSL, total level

// Register offset of each OPL2 channel's modulator operator; its carrier is +3.
inline constexpr std::array<uint8_t, 9> operator_offsets{0x00, 0x01, 0x02, 0x08, 0x09,
                                                         0x0A, 0x10, 0x11, 0x12};

// FreqWord of note number n at entry n − 1: entry i is block i / 16, semitone
// i % 16; semitones 12-15 and entries from 128 on are 0.
inline constexpr std::array<uint16_t, 255> note_freqs = [] {
    constexpr std::array<uint16_t, 12> f_numbers{343, 363, 385, 408, 432, 458,
                                                 485, 514, 544, 577, 611, 647};
    std::array<uint16_t, 255> table{};
    for (int i = 0; i < 128; ++i) {
        const int semitone = i % 16;
        if (semitone < 12) table[i] = uint16_t(f_numbers[semitone] + 1024 * (i / 16));
    }
    return table;
}();

// Index reads in the index wait.
inline constexpr int index_wait_reads = 6;

// On hardware the data wait ends within 256 timer counts of its first read.
// Where the high byte never moves on (divisors 1 to 511) or its one count
// after a reload falls between two reads (512 and 513), it ends there too.
inline constexpr uint32_t data_wait_longest_counts = 256;

// Writes value to OPL2 register reg, with both waits unless fast_io is 1.
void opl_write(uint8_t reg, uint8_t value);

}  // namespace bbsad
