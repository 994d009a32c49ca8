// The machine: bus timing, interrupt delivery and the calls of platform/pc.h.
#include "platform/machine.h"

#include <cassert>

namespace bbsad {

namespace {
Machine* installed = nullptr;
}

void install_machine(Machine* m) {
    installed = m;
}
Machine& machine() {
    assert(installed != nullptr);
    return *installed;
}

Machine::Machine(Clock& display_clock) : display(display_clock) {
    vectors_[InterruptController::vector_base] = &Machine::bios_timer_routine;
}

void Machine::bios_timer_routine() {
    bbsad::port_write(pic_command_port, pic_end_of_interrupt);
}

void Machine::cli() {
    lock_.lock();
    if (interrupt_flag_) {
        interrupt_flag_ = false;
        cli_holds_lock_ = true;  // keep the lock until sti
    } else {
        lock_.unlock();  // already disabled (in an interrupt routine, or twice)
    }
}

void Machine::sti() {
    std::lock_guard guard(lock_);
    if (interrupt_flag_) return;
    interrupt_flag_ = true;
    deliver();
    if (cli_holds_lock_) {
        cli_holds_lock_ = false;
        lock_.unlock();
    }
}

void Machine::out(uint16_t port, uint8_t value) {
    std::lock_guard guard(lock_);
    advance(now_ + bus_cycle);
    ++port_accesses_;
    switch (port) {
        case pic_command_port:
        case pic_mask_port:
            pic.write(port, value);
            break;
        case timer_channel0_port:
        case timer_mode_port:
            pit.write(port, value, now_);
            break;
        case opl_index_port:
        case opl_data_port:
            opl.write(port, value, now_);
            break;
        default:
            break;
    }
    if (trace_ != nullptr) trace_->push_back({now_, port, value, true});
    if (interrupt_flag_) deliver();
}

uint8_t Machine::in(uint16_t port) {
    std::lock_guard guard(lock_);
    advance(now_ + bus_cycle);
    ++port_accesses_;
    uint8_t value = 0xFF;
    switch (port) {
        case pic_command_port:
        case pic_mask_port:
            value = pic.read(port);
            break;
        case timer_channel0_port:
            value = pit.read(port, now_);
            break;
        case opl_index_port:
            value = opl.read(now_);
            break;
        default:
            break;
    }
    if (trace_ != nullptr) trace_->push_back({now_, port, value, false});
    if (interrupt_flag_) deliver();
    return value;
}

void Machine::run_until(PitTime t) {
    std::lock_guard guard(lock_);
    advance(t);
}

void Machine::advance(PitTime t) {
    // Step from edge to edge so that each interrupt runs at its own time.
    while (true) {
        const PitTime edge = pit.next_edge();
        if (edge > t) break;
        if (edge > now_) now_ = edge;
        latch_edges();
        if (interrupt_flag_) deliver();
    }
    if (t > now_) now_ = t;
    latch_edges();
}

void Machine::latch_edges() {
    while (pit.next_edge() <= now_) {
        pit.take_edge();
        pic.raise(0);
    }
}

void Machine::deliver() {
    // One interrupt at a time: a routine that outlasts the timer's period
    // leaves the next request latched for the next access or time step, so
    // the main program still makes progress instead of the machine livelocking.
    int line;
    if (interrupt_flag_ && (line = pic.pending()) >= 0) {
        pic.acknowledge(line);
        ++interrupts_delivered_;
        interrupt_flag_ = false;  // the processor enters the routine with IF clear
        if (InterruptRoutine routine = vectors_[InterruptController::vector_base + line]) {
            routine();
        }
        interrupt_flag_ = true;  // iret
        latch_edges();
    }
}

// --- platform/pc.h ---------------------------------------------------------

uint8_t* screen() {
    return machine().display.memory();
}
void set_text_mode() {
    machine().display.set_text_mode();
}
void set_cursor(uint8_t row, uint8_t column, uint8_t page) {
    machine().display.set_cursor(row, column, page);
}
bool retrace_active() {
    return machine().display.retrace_active();
}
uint8_t read_scan_code() {
    return machine().keyboard.read();
}
void exit_to_system(uint8_t code) {
    throw ExitToSystem{code};
}
void disable_interrupts() {
    machine().cli();
}
void enable_interrupts() {
    machine().sti();
}
void port_write(uint16_t port, uint8_t value) {
    machine().out(port, value);
}
uint8_t port_read(uint16_t port) {
    return machine().in(port);
}
InterruptRoutine interrupt_vector(uint8_t number) {
    return machine().vector(number);
}
void set_interrupt_vector(uint8_t number, InterruptRoutine routine) {
    machine().set_vector(number, routine);
}

}  // namespace bbsad
