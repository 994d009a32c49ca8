// The AdLib ports of the OPL2: 388h takes the register index (and reads the
// status), 389h takes the data. Each data write goes to a chip interface with
// the bus time at which it was made.
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "platform/timebase.h"

namespace bbsad {

class OplChip {
public:
    virtual ~OplChip() = default;
    virtual void write(PitTime time, uint8_t reg, uint8_t value) = 0;
    virtual uint8_t status(PitTime /*time*/) { return 0; }
};

class OplPort {
public:
    void write(uint16_t port, uint8_t value, PitTime now) {
        if (port == opl_index_port) {
            index_ = value;
        } else if (chip_ != nullptr) {
            chip_->write(now, index_, value);
        }
    }
    uint8_t read(PitTime now) { return chip_ != nullptr ? chip_->status(now) : 0; }

    void set_chip(OplChip* chip) { chip_ = chip; }
    OplChip* chip() const { return chip_; }

private:
    uint8_t index_ = 0;
    OplChip* chip_ = nullptr;
};

}  // namespace bbsad
