/*
 * Checks that a ScopedThreadCount sees the calls of its own thread and leaves out those of
 * another, and that a lock which had to wait is told apart from one taken at once. Each test works
 * in a second thread, copies the counts out while the counter still exists, and compares them
 * after join().
 */
#include "support/SystemCallCounter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include <mutex>
#include <thread>

namespace
{
TEST(SystemCallCounter, CountsWritesOpensAndLocksOfTheCallingThreadOnly)
{
    system_call_counter::Counts inOtherThread;
    std::thread other(
        [&]
        {
            const system_call_counter::ScopedThreadCount counting;
            const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            [[maybe_unused]] auto written = ::write(fd, "x", 1);
            ::close(fd);
            std::mutex plain;
            plain.lock(); // std::mutex, through the C++ library's inline wrapper
            plain.unlock();
            juce::CriticalSection section;
            section.enter();
            section.exit();
            const juce::ScopedTryLock tried(section); // a try-lock never waits and is not counted
            sem_t semaphore;
            sem_init(&semaphore, 0, 0);
            sem_post(&semaphore);
            sem_destroy(&semaphore);
            inOtherThread = counting.count();
        });
    // Opened in the main thread while the other one may still be running, so a write leaking
    // across threads would show up in here.
    const system_call_counter::ScopedThreadCount here;
    other.join();
    EXPECT_EQ(inOtherThread.opens, 1u);
    EXPECT_EQ(inOtherThread.writes, 1u);
    // plain.lock() and section.enter() make two; the try-lock adds none.
    EXPECT_EQ(inOtherThread.blockingLocks, 2u);
    EXPECT_EQ(inOtherThread.lockWaits, 0u);
    EXPECT_EQ(inOtherThread.wakeUps, 1u);
    EXPECT_EQ(here.count().writes, 0u);
    EXPECT_EQ(here.count().wakeUps, 0u);
}

TEST(SystemCallCounter, CountsALockThatHadToWait)
{
    std::mutex shared;
    std::unique_lock<std::mutex> held(shared);
    system_call_counter::Counts waiter;
    std::thread other(
        [&]
        {
            const system_call_counter::ScopedThreadCount counting;
            shared.lock();
            shared.unlock();
            waiter = counting.count();
        });
    // Gives the other thread time to reach lock() while held still owns the mutex; released too
    // early, the lock would not wait and lockWaits would stay 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    held.unlock();
    other.join();
    EXPECT_EQ(waiter.blockingLocks, 1u);
    EXPECT_EQ(waiter.lockWaits, 1u);
}
} // namespace
