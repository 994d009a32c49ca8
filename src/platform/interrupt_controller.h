// The 8259 programmable interrupt controller, as far as the timer line goes:
// the mask register on 21h, end-of-interrupt on 20h, and for each line a
// request latch and an in-service bit.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace bbsad {

class InterruptController {
public:
    static constexpr uint8_t vector_base = 0x08;  // IRQ0 is interrupt 8

    void write(uint16_t port, uint8_t value) {
        if (port == pic_mask_port) {
            mask_ = value;
        } else if (port == pic_command_port && value == pic_end_of_interrupt) {
            // Non-specific EOI: clear the highest-priority line in service.
            for (int line = 0; line < 8; ++line) {
                if (in_service_ & (1u << line)) {
                    in_service_ = uint8_t(in_service_ & ~(1u << line));
                    break;
                }
            }
        }
    }
    uint8_t read(uint16_t port) const { return port == pic_mask_port ? mask_ : request_; }

    void raise(int line) { request_ = uint8_t(request_ | (1u << line)); }

    // The line to deliver now, or -1: requested, unmasked, and not below a
    // line in service.
    int pending() const {
        for (int line = 0; line < 8; ++line) {
            if (in_service_ & (1u << line)) return -1;
            if ((request_ & ~mask_) & (1u << line)) return line;
        }
        return -1;
    }
    void acknowledge(int line) {
        request_ = uint8_t(request_ & ~(1u << line));
        in_service_ = uint8_t(in_service_ | (1u << line));
    }

    uint8_t mask() const { return mask_; }
    uint8_t in_service() const { return in_service_; }

private:
    uint8_t mask_ = 0xB8;  // as a PC BIOS leaves it: timer, keyboard, cascade, COM open
    uint8_t request_ = 0;
    uint8_t in_service_ = 0;
};

}  // namespace bbsad
