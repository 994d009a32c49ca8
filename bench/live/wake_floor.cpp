// The floor of a live show's cost: a thread that wakes at every display
// frame's retrace begin as the live clock does (std::this_thread::sleep_until
// on the steady clock, to the same instants) and does nothing else.
//
//   build/bench/live/wake_floor FRAMES
//
// bench/live/measure.py --floor runs it for a whole show's frames beside the
// live runs; its CPU is what the wakes alone cost on the machine.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/timebase.h"

int main(int argc, char** argv) {
    if (argc != 2 || std::atoi(argv[1]) <= 0) {
        std::fputs("usage: wake_floor FRAMES\n", stderr);
        return 2;
    }
    const uint64_t frames = uint64_t(std::atoi(argv[1]));
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t frame = 1; frame <= frames; ++frame) {
        const auto due =
            start + std::chrono::nanoseconds(bbsad::ns_of_dots_ceil(frame * bbsad::dots_per_frame));
        std::this_thread::sleep_until(due);
    }
    return 0;
}
