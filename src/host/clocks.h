// The two clocks of the host. The live clock follows the steady clock and
// sleeps; the virtual clock only moves when waited on, and tells a listener.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/clock.h"

namespace bbsad {

class LiveClock final : public Clock {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // A wait has ended, on the thread that waited.
        virtual void woke() = 0;
    };

    LiveClock() : start_(std::chrono::steady_clock::now()) {}
    int64_t now_ns() override;
    void wait_until_ns(int64_t t) override;
    // Told after every wait from now on (none: nobody).
    void set_listener(Listener* listener) { listener_.store(listener); }

private:
    std::chrono::steady_clock::time_point start_;
    std::atomic<Listener*> listener_{nullptr};
};

class VirtualClock final : public Clock {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // The clock has moved on to t (nanoseconds).
        virtual void advanced(int64_t t) = 0;
    };

    int64_t now_ns() override { return now_; }
    void wait_until_ns(int64_t t) override;
    void set_listener(Listener* listener) { listener_ = listener; }
    // Sets the time without telling the listener (to stop a run at a limit).
    void set_now(int64_t t) { now_ = t; }

private:
    int64_t now_ = 0;
    Listener* listener_ = nullptr;
};

}  // namespace bbsad
