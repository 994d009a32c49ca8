// A thread of its own that waits on a descriptor's input, so that the
// show's thread sleeps on the clock alone and looks at the descriptor only
// when something came: one wake a frame, and no call of the system for a
// look that would find nothing.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

namespace bbsad {

class InputWatch {
public:
    // Starts watching `fd` (which stays the caller's). Null where the thread
    // or its wake-up descriptor cannot be had: then look at every read.
    static std::unique_ptr<InputWatch> start(int fd);

    // Stops the thread and waits for it.
    ~InputWatch();
    InputWatch(const InputWatch&) = delete;
    InputWatch& operator=(const InputWatch&) = delete;

    // True once `fd` has something to read (input, its end, an error or a
    // hang-up) and until read() says it was read.
    bool waiting() const { return waiting_.load(std::memory_order_acquire); }

    // What was waiting has been read: watch for more. What is still there
    // (more than one read took) makes it waiting again at once.
    void read();

private:
    InputWatch(int fd, int wake_fd);
    void run();
    void wake();

    int fd_;
    int wake_fd_;  // an eventfd: read() and the end
    std::atomic<bool> waiting_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace bbsad
