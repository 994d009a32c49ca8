// The PC as the show and the player see it: text memory and the two video
// BIOS calls, the retrace flag, the keyboard data port, DOS exit, the
// processor's interrupt flag, interrupt vectors and I/O ports. Nothing in the
// system's own code reaches the machine by any other way.
#pragma once

#include <cstdint>

namespace bbsad {

// --- Display and keyboard ---------------------------------------------------

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
inline constexpr int screen_size = screen_columns * screen_rows * 2;  // 4000 bytes

// Page 0 of colour text memory (B800:0000): 25 rows of 80 Cells, 160 bytes a row.
uint8_t* screen();

// Video BIOS mode 03h: every Cell 20h/07h, cursor at row 0, column 0.
void set_text_mode();

// Video BIOS service 02h.
void set_cursor(uint8_t row, uint8_t column, uint8_t page);

// Bit 3 of input status register 1 (3DAh): true during vertical retrace.
bool retrace_active();

// The byte at the keyboard controller's data port (60h): the latest scan code.
uint8_t read_scan_code();

// DOS service 4Ch. Never returns: unwinds the show with the code.
[[noreturn]] void exit_to_system(uint8_t code);

// The exception that exit_to_system throws. Only what runs show_main catches
// it (run_show for every native run, and the web page's adapter), and
// nothing of the show runs after it.
struct ExitToSystem {
    uint8_t code;
};

// --- Processor and I/O ------------------------------------------------------

// The PC's I/O port map, as far as the system uses it.
inline constexpr uint16_t pic_command_port = 0x20;     // 8259: end of interrupt
inline constexpr uint16_t pic_mask_port = 0x21;        // 8259: interrupt mask
inline constexpr uint8_t pic_end_of_interrupt = 0x20;  // the non-specific EOI command
inline constexpr uint16_t timer_channel0_port = 0x40;  // 8253/8254 channel 0: count
inline constexpr uint16_t timer_mode_port = 0x43;      // 8253/8254: mode byte
inline constexpr uint16_t opl_index_port = 0x388;      // AdLib: register index; status read
inline constexpr uint16_t opl_data_port = 0x389;       // AdLib: register data

void disable_interrupts();  // cli
void enable_interrupts();   // sti

// Every port access takes this many timer input clocks (0.84 µs each), about
// one ISA bus cycle.
inline constexpr uint32_t port_access_clocks = 1;

void port_write(uint16_t port, uint8_t value);  // out
uint8_t port_read(uint16_t port);               // in

using InterruptRoutine = void (*)();
InterruptRoutine interrupt_vector(uint8_t number);
void set_interrupt_vector(uint8_t number, InterruptRoutine routine);

}  // namespace bbsad
