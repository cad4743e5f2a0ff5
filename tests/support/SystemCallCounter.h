#pragma once

#include <cstdint>

// Counts, per thread, the calls a real-time thread must not make: file and device writes (write,
// writev, pwrite, fwrite, send, sendto, sendmsg, ioctl, fsync, fdatasync), opens (open, openat,
// fopen) and blocking lock acquisitions (pthread_mutex_lock and friends; each one may wait, and
// those that did wait are counted apart); also semaphore posts, each a possible system call that
// wakes another thread; and try-locks (pthread_mutex_trylock, the read-write locks' tries) and
// spin locks (pthread_spin_lock and its try) apart. JUCE's own SpinLock is inline atomics and
// cannot be counted here: the code the audio thread runs holds none. Link SystemCallCounter.cpp into a binary
// with helmdeck_count_system_calls(target) (tests/CMakeLists.txt), which wraps these functions at link time:
// calls from our code and from the JUCE modules count, calls made inside shared libraries do not.
namespace system_call_counter
{
struct Counts
{
    std::uint64_t writes = 0;        // write, writev, pwrite, fwrite, send, sendto, sendmsg, ioctl, fsync
    std::uint64_t opens = 0;         // open, openat, fopen
    std::uint64_t blockingLocks = 0; // mutex locks, read-write locks, semaphore and condition waits
    std::uint64_t lockWaits = 0;     // those of them that found the lock held and waited
    std::uint64_t wakeUps = 0;       // sem_post
    std::uint64_t tryLocks = 0;      // mutex and read-write lock tries
    std::uint64_t spinLocks = 0;     // pthread spin locks, taken or tried

    Counts operator-(const Counts& earlier) const noexcept
    {
        return {
            writes - earlier.writes,       opens - earlier.opens,     blockingLocks - earlier.blockingLocks,
            lockWaits - earlier.lockWaits, wakeUps - earlier.wakeUps, tryLocks - earlier.tryLocks,
            spinLocks - earlier.spinLocks};
    }

    // Every lock of any kind.
    std::uint64_t anyLocks() const noexcept { return blockingLocks + tryLocks + spinLocks; }
};

// What the calling thread did since it started.
Counts onThisThread() noexcept;

// What the calling thread did during this object's life.
class ScopedThreadCount
{
public:
    ScopedThreadCount() noexcept : start(onThisThread()) {}
    Counts count() const noexcept { return onThisThread() - start; }

private:
    Counts start;
};
} // namespace system_call_counter
