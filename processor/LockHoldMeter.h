#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>

// How long a lock was held: count, total and longest hold. The audio thread waits at most as
// long as the other thread holds the lock, so this is the figure to keep small.
class LockHoldMeter
{
public:
    void record(std::chrono::nanoseconds held) noexcept
    {
        const auto nanos = static_cast<juce::int64>(held.count());
        holdCount.fetch_add(1, std::memory_order_relaxed);
        totalHeld.fetch_add(nanos, std::memory_order_relaxed);
        auto longest = longestHeld.load(std::memory_order_relaxed);
        while (nanos > longest &&
               !longestHeld.compare_exchange_weak(longest, nanos, std::memory_order_relaxed))
        {
        }
    }

    juce::int64 holds() const noexcept { return holdCount.load(std::memory_order_relaxed); }
    juce::int64 totalNanos() const noexcept { return totalHeld.load(std::memory_order_relaxed); }
    juce::int64 longestNanos() const noexcept { return longestHeld.load(std::memory_order_relaxed); }

    void reset() noexcept
    {
        holdCount.store(0, std::memory_order_relaxed);
        totalHeld.store(0, std::memory_order_relaxed);
        longestHeld.store(0, std::memory_order_relaxed);
    }

private:
    std::atomic<juce::int64> holdCount{0};
    std::atomic<juce::int64> totalHeld{0};
    std::atomic<juce::int64> longestHeld{0};
};

// Holds a critical section for its scope and records the hold in a meter.
class ScopedMeteredLock
{
public:
    ScopedMeteredLock(juce::CriticalSection& sectionToHold, LockHoldMeter& meterToFeed) noexcept
        : section(sectionToHold), meter(meterToFeed)
    {
        section.enter();
        acquired = std::chrono::steady_clock::now();
    }

    ~ScopedMeteredLock()
    {
        const auto held = std::chrono::steady_clock::now() - acquired;
        section.exit();
        meter.record(std::chrono::duration_cast<std::chrono::nanoseconds>(held));
    }

private:
    juce::CriticalSection& section;
    LockHoldMeter& meter;
    std::chrono::steady_clock::time_point acquired;

    JUCE_DECLARE_NON_COPYABLE(ScopedMeteredLock)
};

// Tries a critical section without waiting; when it is taken, holds it for its scope and
// records the hold in a meter. For the audio thread, which leaves the work to a later block
// rather than wait.
class ScopedMeteredTryLock
{
public:
    ScopedMeteredTryLock(juce::CriticalSection& sectionToTry, LockHoldMeter& meterToFeed) noexcept
        : section(sectionToTry), meter(meterToFeed), locked(section.tryEnter())
    {
        if (locked)
            acquired = std::chrono::steady_clock::now();
    }

    ~ScopedMeteredTryLock()
    {
        if (!locked)
            return;
        const auto held = std::chrono::steady_clock::now() - acquired;
        section.exit();
        meter.record(std::chrono::duration_cast<std::chrono::nanoseconds>(held));
    }

    bool isLocked() const noexcept { return locked; }

private:
    juce::CriticalSection& section;
    LockHoldMeter& meter;
    bool locked;
    std::chrono::steady_clock::time_point acquired;

    JUCE_DECLARE_NON_COPYABLE(ScopedMeteredTryLock)
};
