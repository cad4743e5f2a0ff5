#pragma once

#include <array>
#include <atomic>
#include <mutex>

namespace helmdeck
{
// A value that one side writes (whoever owns the engine, the audio thread among them) and other
// threads read, without either waiting for the other: three slots, one the writer's, one the
// reader's, one in between. The writer fills its slot and swaps it with the one in between; the
// reader swaps its own with the one in between when that is newer, and copies from it. No slot
// is ever touched by both sides at once.
//
// One writer at a time (the engine's owner: handing over ownership orders the writers); readers
// take turns on a lock of their own, which the writer never takes.
template <typename T> class PublishedSnapshot
{
public:
    // The writer's slot: fill it completely (it holds what was published two times before).
    T& writing() noexcept { return slots[static_cast<size_t>(back)]; }
    void publish() noexcept { back = middle.exchange(back | fresh, std::memory_order_acq_rel) & indexBits; }
    // Gives every slot a start value, before either side runs.
    template <typename Fill> void fillAll(Fill&& fill)
    {
        for (auto& slot : slots)
            fill(slot);
    }

    // A copy of what was published last; never the audio thread.
    template <typename Copy> auto read(Copy&& copy) const
    {
        const std::lock_guard<std::mutex> reading(readers);
        if ((middle.load(std::memory_order_acquire) & fresh) != 0)
            front = middle.exchange(front, std::memory_order_acq_rel) & indexBits;
        return copy(slots[static_cast<size_t>(front)]);
    }

private:
    static constexpr int indexBits = 3, fresh = 4;
    std::array<T, 3> slots;
    int back = 0; // the writer's
    mutable std::atomic<int> middle{1};
    mutable int front = 2; // the readers', under `readers`
    mutable std::mutex readers;
};
} // namespace helmdeck
