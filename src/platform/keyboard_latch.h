// The keyboard controller's data port (60h): the latest scan code the
// keyboard sent, which stays until the next key event. Reading it consumes
// nothing. The host feeds it from the terminal; a source is asked for news
// just before every read.
#pragma once

#include <atomic>
#include <cstdint>

namespace bbsad {

class KeyboardLatch;

class KeyboardSource {
public:
    virtual ~KeyboardSource() = default;
    // Called before each read: deliver pending key events to the latch.
    virtual void poll(KeyboardLatch& latch) = 0;
};

class KeyboardLatch {
public:
    static constexpr uint8_t esc_make = 0x01;
    static constexpr uint8_t esc_break = 0x81;

    void key_event(uint8_t scan_code) { latest_.store(scan_code, std::memory_order_relaxed); }

    uint8_t read() {
        if (source_ != nullptr) source_->poll(*this);
        return latest_.load(std::memory_order_relaxed);
    }

    void set_source(KeyboardSource* source) { source_ = source; }

private:
    std::atomic<uint8_t> latest_{0};
    KeyboardSource* source_ = nullptr;
};

}  // namespace bbsad
