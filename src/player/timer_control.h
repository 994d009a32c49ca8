// The player's operations on timer channel 0, the 8259 interrupt controller
// and interrupt vector 8, all made through the PC's ports and vector table.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace bbsad {

inline constexpr uint8_t timer_mode_byte = 0x36;  // channel 0, low then high byte, mode 3
inline constexpr uint8_t timer_vector = 8;

// Channel 0 interrupts 1,193,182 / divisor times a second (0 stands for 65536).
void set_timer_divisor(uint16_t divisor);
// The high byte of channel 0's running count (the low byte is read and dropped).
uint8_t read_timer_high();
// Masks every line and gives the old mask.
uint8_t mask_interrupts();
void restore_interrupt_mask(uint8_t mask);
void end_of_interrupt();
// Keeps vector 8's routine in saved_vector and puts player_tick there.
void install_tick();
// Puts the routine kept in saved_vector back into vector 8.
void restore_tick();

}  // namespace bbsad
