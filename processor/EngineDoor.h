#pragma once

#include "midi/FixedCapacityQueue.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <thread>

namespace helmdeck
{
// The one door into state the audio thread owns. Other threads hand in typed commands; whoever
// owns the state applies them, in the order they came, one at a time:
//  - while blocks run, the audio thread, at the start of each block (beginBlock, drain, endBlock);
//  - while none run (before the host prepares, after it releases, or when it has called no block
//    for idleAfterMs), the thread that hands the command in, at once, so that nothing stalls.
// The owner is one atomic: the block claims it with a compare-and-swap at its start and lets it
// go at its end; another thread claims it the same way, and only once the blocks look idle. A
// block that finds it claimed does none of the owner's work in that block (the commands wait in
// the queue for the next), so neither side ever waits for the other. Idle is detected by the
// blocks' count: a handing thread that sees it unchanged for idleAfterMs (or the host not
// prepared) takes the blocks for stopped.
//
// Commands that carry memory (lists, texts) are built off the audio thread and travel by move; a
// command the audio thread applied goes back through a second queue, so that what it still holds
// (the payload, or whatever the apply swapped out into it) is freed by service() on the handing
// thread. A full queue loses nothing: the command waits in a list of the handing side, in order,
// logged once, and service() hands it in again.
//
// Handing in and service() may come from any thread but the audio thread; one lock of the
// handing side serialises them, and the audio thread never takes it.
template <typename Command> class EngineDoor
{
public:
    // Applies one command, inside a block or not. Inside a block it may refuse (false): the
    // command then stays first in the queue and the next block tries again. Outside it must not.
    using Apply = std::function<bool(Command&, bool inBlock)>;
    struct Options
    {
        int capacity = 1024;
        // How long the blocks must have stopped before another thread applies commands itself.
        std::uint32_t idleAfterMs = 200;
        // Milliseconds of a steady clock; juce::Time::getMillisecondCounter when not given.
        std::function<std::uint32_t()> clock;
        // Where the queue-full notes go; nowhere when not given.
        std::function<void(const juce::String&)> log;
    };

    EngineDoor(Apply applyCommand, Options options)
        : apply(std::move(applyCommand)), inbox(options.capacity), spent(options.capacity),
          idleAfterMs(options.idleAfterMs),
          clock(options.clock ? std::move(options.clock)
                              : [] { return juce::Time::getMillisecondCounter(); }),
          log(std::move(options.log))
    {
    }

    // The host prepared or released the blocks (prepareToPlay, releaseResources).
    void setPrepared(bool isPrepared) noexcept { prepared.store(isPrepared); }

    // ---- the handing side (never the audio thread) ----

    // Applied at once when the blocks are idle, else queued for the next block.
    void submit(Command command)
    {
        const juce::ScopedLock lock(handing);
        submitHere(std::move(command));
    }
    // The same for a command that must be built in the order the commands are handed in (it
    // is built against the one before it): `build` runs under the handing side's lock.
    template <typename Build> void submitBuilt(Build&& build)
    {
        const juce::ScopedLock lock(handing);
        submitHere(build());
    }

    // Regularly, from a timer of the handing side: frees what the blocks applied, hands in what
    // waited, and applies everything here once the blocks are idle.
    void service()
    {
        const juce::ScopedLock lock(handing);
        freeSpent();
        if (applyHereIfIdle(nullptr))
            return;
        moveWaitingIn();
    }

    // For what runs only while no block does (the host released the blocks, or destroys the
    // processor): claims the state, applies what is queued, then `body`. A block still under way
    // (a host that broke its promise) is waited out here, never the other way round.
    template <typename Body> void runAsOwner(Body&& body)
    {
        const juce::ScopedLock lock(handing);
        freeSpent();
        for (int expected = nobody; !owner.compare_exchange_weak(
                 expected, handingSide, std::memory_order_acquire, std::memory_order_relaxed);
             expected = nobody)
            std::this_thread::yield();
        for (Command queued; inbox.pop(queued);)
            apply(queued, false);
        for (; !waiting.empty(); waiting.pop_front())
            apply(waiting.front(), false);
        body();
        owner.store(nobody, std::memory_order_release);
    }

    // Commands not yet applied (queued or waiting).
    int pending() const
    {
        const juce::ScopedLock lock(handing);
        return inbox.size() + static_cast<int>(waiting.size());
    }

    // ---- the audio thread ----

    // At the start of each block: false when another thread holds the state (this block then
    // leaves it alone, endBlock included).
    bool beginBlock() noexcept
    {
        // Only the audio thread writes the count: no locked add needed.
        blocksStarted.store(blocksStarted.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        int expected = nobody;
        return owner.compare_exchange_strong(expected, audioSide, std::memory_order_acquire,
                                             std::memory_order_relaxed);
    }
    // Applies what is queued; a command stays queued while the way back has no room for it, or
    // while the apply refuses it.
    void drain() noexcept
    {
        // The inbox first: most blocks find it empty and need not look at the way back.
        for (auto* command = inbox.front(); command != nullptr && spent.freeSpace() > 0;
             command = inbox.front())
        {
            if (!apply(*command, true))
                return;
            Command done;
            inbox.pop(done);
            spent.push(std::move(done));
        }
    }
    void endBlock() noexcept { owner.store(nobody, std::memory_order_release); }

private:
    enum : int
    {
        nobody,
        audioSide,
        handingSide
    };

    // Under `handing`.
    void submitHere(Command command)
    {
        freeSpent();
        moveWaitingIn();
        if (waiting.empty() && applyHereIfIdle(&command))
            return;
        if (waiting.empty() && inbox.freeSpace() > 0)
        {
            inbox.push(std::move(command));
            return;
        }
        waiting.push_back(std::move(command));
        if (waiting.size() == 1)
            note("[F] engine command queue full: commands wait on the message thread");
    }

    // Under `handing`.
    bool blocksIdle()
    {
        if (!prepared.load())
            return true;
        const auto count = blocksStarted.load(std::memory_order_relaxed);
        const auto now = clock();
        if (!seenAny || count != countSeen)
        {
            seenAny = true;
            countSeen = count;
            countSeenAt = now;
            return false;
        }
        return now - countSeenAt >= idleAfterMs;
    }

    // Under `handing`: everything handed in before, then `command` when there is one.
    bool applyHereIfIdle(Command* command)
    {
        if (!blocksIdle())
            return false;
        int expected = nobody;
        if (!owner.compare_exchange_strong(expected, handingSide, std::memory_order_acquire,
                                           std::memory_order_relaxed))
            return false;
        freeSpent();
        for (Command queued; inbox.pop(queued);)
            apply(queued, false);
        const bool waited = !waiting.empty();
        while (!waiting.empty())
        {
            apply(waiting.front(), false);
            waiting.pop_front();
        }
        if (command != nullptr)
            apply(*command, false);
        owner.store(nobody, std::memory_order_release);
        if (waited)
            note("[F] engine command queue: the waiting commands were applied");
        return true;
    }

    void moveWaitingIn()
    {
        if (waiting.empty())
            return;
        while (!waiting.empty() && inbox.freeSpace() > 0)
        {
            inbox.push(std::move(waiting.front()));
            waiting.pop_front();
        }
        if (waiting.empty())
            note("[F] engine command queue: the waiting commands went in");
    }

    void freeSpent()
    {
        for (Command done; spent.pop(done);)
            done = Command();
    }

    void note(const juce::String& text)
    {
        if (log)
            log(text);
    }

    Apply apply;
    FixedCapacityQueue<Command> inbox; // handing side -> owner
    FixedCapacityQueue<Command> spent; // audio thread -> handing side, to be freed there
    const std::uint32_t idleAfterMs;
    std::function<std::uint32_t()> clock;
    std::function<void(const juce::String&)> log;

    std::atomic<int> owner{nobody};
    std::atomic<bool> prepared{false};
    std::atomic<std::uint64_t> blocksStarted{0};

    mutable juce::CriticalSection handing;
    // Guarded by `handing`.
    std::deque<Command> waiting;
    bool seenAny = false;
    std::uint64_t countSeen = 0;
    std::uint32_t countSeenAt = 0;

    JUCE_DECLARE_NON_COPYABLE(EngineDoor)
};
} // namespace helmdeck
