// The silent sink: the machine keeps the real clock's pace on the wake-ups
// of the thread that waits on the live clock, and on nothing else.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/audio/audio_output.h"
#include "host/clocks.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace bbsad {
namespace {

TEST(NullOutput, CarriesTheMachineAlongWithTheRealClockAtEveryWait) {
    LiveClock clock;
    Machine machine(clock);
    InstalledMachine installed(machine);
    port_write(0x43, 0x36);  // channel 0 at 1,193,182 / 1,000 Hz
    port_write(0x40, 1'000 & 0xFF);
    port_write(0x40, 1'000 >> 8);
    std::unique_ptr<AudioOutput> output = open_null_output(machine, clock);
    const PitTime base = machine.now();
    const int64_t before_start = clock.now_ns();
    output->start();
    const int64_t after_start = clock.now_ns();
    const uint64_t delivered = machine.interrupts_delivered();

    // Time passing without a wait on the clock moves nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(machine.now(), base);

    // Thirty display frames of waiting: bus time follows the real time of each
    // wake-up (counted from the start, with a pit clock's rounding).
    const int64_t begin = clock.now_ns();
    for (int frame = 1; frame <= 30; ++frame) {
        const int64_t target = begin + frame * 14'000'000;
        clock.wait_until_ns(target);
        const int64_t bus_ns = ns_of_pit(machine.now() - base);
        ASSERT_GE(bus_ns, target - after_start - 1'000) << "frame " << frame;
        ASSERT_LE(bus_ns, clock.now_ns() - before_start) << "frame " << frame;
    }
    const double seconds = double(ns_of_pit(machine.now() - base)) / 1e9;
    EXPECT_NEAR(double(machine.interrupts_delivered() - delivered), seconds * 1'193.182, 2.0)
        << "every timer tick of that time, delivered";

    // Stopped: waits no longer move the machine.
    output->stop();
    const PitTime stopped = machine.now();
    clock.wait_until_ns(clock.now_ns() + 20'000'000);
    EXPECT_EQ(machine.now(), stopped);
}

}  // namespace
}  // namespace bbsad
