// The emulated PC that the system's code runs on: the text display and
// keyboard latch, the processor's interrupt flag and vector table, the bus
// with its timer, interrupt controller and OPL2 ports. One machine is
// installed at a time; the calls of platform/pc.h reach it.
//
// Bus time is emulated: it advances by a fixed slice with every port access
// and, between accesses, by run_until() from whoever drives the timer (the
// audio thread live, the virtual clock offline). The machine lock stands for
// "interrupts disabled": cli takes it, sti gives it back, and interrupt
// routines run with it held.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/interrupt_controller.h"
#include "platform/keyboard_latch.h"
#include "platform/opl_port.h"
#include "platform/pc.h"
#include "platform/pit.h"
#include "platform/text_display.h"

namespace bbsad {

// One port access as the bus saw it, for whoever traces the bus.
struct PortAccess {
    PitTime time;
    uint16_t port;
    uint8_t value;  // written, or read
    bool write;
    bool operator==(const PortAccess&) const = default;
};

// The machine lock: recursive, as interrupt routines and port accesses
// inside them take it again on the thread that holds it. Taking it again
// costs a compare and a count (no atomic read-modify-write, no call into the
// threads library); only the first taking by a thread goes through the mutex.
// Every port access takes it, so this is on the path of every timer read.
class MachineLock {
public:
    void lock() {
        const void* self = thread_tag();
        // Only this thread ever stores its own tag here, and it clears it
        // before giving the mutex up, so reading its own tag means it holds the lock.
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        mutex_.lock();
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
    }
    void unlock() {
        if (--depth_ != 0) return;
        owner_.store(nullptr, std::memory_order_relaxed);
        mutex_.unlock();
    }

private:
    static const void* thread_tag() {
        static thread_local const char tag = 0;
        return &tag;
    }

    std::mutex mutex_;
    std::atomic<const void*> owner_{nullptr};
    unsigned depth_ = 0;  // written only by the holder
};

class Machine {
public:
    // One port access: about an ISA bus cycle (platform/pc.h).
    static constexpr PitTime bus_cycle = port_access_clocks;

    explicit Machine(Clock& display_clock);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    TextDisplay display;
    KeyboardLatch keyboard;
    Pit pit;
    InterruptController pic;
    OplPort opl;

    // Processor.
    void cli();
    void sti();
    bool interrupts_enabled() const { return interrupt_flag_; }
    InterruptRoutine vector(uint8_t number) const { return vectors_[number]; }
    void set_vector(uint8_t number, InterruptRoutine routine) { vectors_[number] = routine; }

    // Bus.
    void out(uint16_t port, uint8_t value);
    uint8_t in(uint16_t port);
    PitTime now() const { return now_; }
    uint64_t port_accesses() const { return port_accesses_; }
    // Every port access from now on is appended to trace (none: no tracing).
    void set_port_trace(std::vector<PortAccess>* trace) { trace_ = trace; }
    uint64_t interrupts_delivered() const { return interrupts_delivered_; }

    // The machine lock: held means no interrupt can be taken.
    MachineLock& lock() { return lock_; }

    // Advances bus time to t (if it is behind), delivering every timer
    // interrupt that falls due on the way. Takes the machine lock.
    void run_until(PitTime t);

    // The routine that vector 8 holds at power-on: acknowledge and return.
    static void bios_timer_routine();

private:
    void advance(PitTime t);  // with the lock held
    void latch_edges();       // timer edges up to now_ into the controller
    void deliver();           // the interrupt that can be taken now, if any

    MachineLock lock_;
    bool cli_holds_lock_ = false;
    bool interrupt_flag_ = true;
    std::array<InterruptRoutine, 256> vectors_{};
    PitTime now_ = 0;
    uint64_t port_accesses_ = 0;
    std::vector<PortAccess>* trace_ = nullptr;
    uint64_t interrupts_delivered_ = 0;
};

// The machine that the calls of platform/pc.h reach.
void install_machine(Machine* machine);
Machine& machine();

// Keeps a machine installed for exactly its own lifetime.
class InstalledMachine {
public:
    explicit InstalledMachine(Machine& m) { install_machine(&m); }
    ~InstalledMachine() { install_machine(nullptr); }
    InstalledMachine(const InstalledMachine&) = delete;
    InstalledMachine& operator=(const InstalledMachine&) = delete;
};

}  // namespace bbsad
