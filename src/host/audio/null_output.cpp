// The null sink: with nothing to hear, the timer needs no thread of its own.
// Whenever the show's thread wakes from a wait on the live clock (at least
// once a display frame), the machine's bus time is carried along to the real
// time, so the timer interrupts and the player keep their real pace and come
// at the same bus times as with sound, and a silent show wakes only for its
// frames.
#include <chrono>

#include "host/audio/audio_output.h"

namespace bbsad {

namespace {

class NullOutput final : public AudioOutput, private LiveClock::Listener {
public:
    NullOutput(Machine& machine, LiveClock& clock) : machine_(machine), clock_(clock) {}
    ~NullOutput() override { stop(); }

    void start() override {
        base_ = machine_.now();
        start_ = std::chrono::steady_clock::now();
        clock_.set_listener(this);
    }

    void stop() override { clock_.set_listener(nullptr); }

private:
    void woke() override {
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed);
        machine_.run_until(base_ + pit_of_ns(ns.count()));
    }

    Machine& machine_;
    LiveClock& clock_;
    PitTime base_ = 0;
    std::chrono::steady_clock::time_point start_{};
};

}  // namespace

std::unique_ptr<AudioOutput> open_null_output(Machine& machine, LiveClock& clock) {
    return std::make_unique<NullOutput>(machine, clock);
}

}  // namespace bbsad
