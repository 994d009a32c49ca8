// The live and the virtual clock.
#include "host/clocks.h"

#include <thread>

namespace bbsad {

int64_t LiveClock::now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                start_)
        .count();
}

void LiveClock::wait_until_ns(int64_t t) {
    const auto due = start_ + std::chrono::nanoseconds(t);
    std::this_thread::sleep_until(due);
    if (Listener* listener = listener_.load()) listener->woke();
}

void VirtualClock::wait_until_ns(int64_t t) {
    if (t <= now_) return;
    now_ = t;
    if (listener_ != nullptr) listener_->advanced(t);
}

}  // namespace bbsad
