// The machine lock: taken again on the thread that holds it, it is held
// until the last unlock; another thread waits for exactly that.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/machine.h"

namespace bbsad {
namespace {

TEST(MachineLock, HeldUntilTheLastUnlockOfItsHolder) {
    MachineLock lock;
    lock.lock();
    lock.lock();
    lock.lock();
    std::atomic<bool> taken{false};
    std::thread other([&] {
        lock.lock();
        taken.store(true);
        lock.unlock();
    });
    for (int depth = 3; depth > 1; --depth) {
        lock.unlock();
        // Still held one level less deep: the other thread must not get in.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(taken.load()) << "taken from another thread at depth " << depth - 1;
    }
    lock.unlock();
    other.join();
    EXPECT_TRUE(taken.load());
    // Given back by the other thread: this one takes it again, twice over.
    lock.lock();
    lock.lock();
    lock.unlock();
    lock.unlock();
}

TEST(MachineLock, ExcludesAcrossThreadsAtEveryDepth) {
    MachineLock lock;
    long count = 0;  // guarded by the lock alone
    constexpr int rounds = 100'000;
    auto work = [&] {
        for (int i = 0; i < rounds; ++i) {
            lock.lock();
            ++count;
            lock.lock();
            ++count;
            lock.unlock();
            lock.unlock();
        }
    };
    std::thread a(work);
    std::thread b(work);
    work();
    a.join();
    b.join();
    EXPECT_EQ(count, 3L * 2 * rounds);
}

}  // namespace
}  // namespace bbsad
