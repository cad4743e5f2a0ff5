#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace helmdeck
{
// A queue of fixed capacity with one reading and one writing end, over juce::AbstractFifo: neither
// end allocates or waits, so the audio thread can be either. Several threads may share the writing
// end only while one lock serialises them. The reader leaves every slot it takes empty, so a slot
// that owns memory (a juce::String) is released on the reading thread, never on the writer's.
template <typename Item> class FixedCapacityQueue
{
public:
    explicit FixedCapacityQueue(int capacity) : fifo(capacity + 1), slots(static_cast<size_t>(capacity) + 1)
    {
    }

    int capacity() const noexcept { return fifo.getTotalSize() - 1; }
    int freeSpace() const noexcept { return fifo.getFreeSpace(); }
    int size() const noexcept { return fifo.getNumReady(); }
    bool isEmpty() const noexcept { return size() == 0; }

    // False, and nothing queued, when the queue is full.
    bool push(Item item) noexcept
    {
        const auto scope = fifo.write(1);
        if (scope.blockSize1 == 0)
            return false;
        slots[static_cast<size_t>(scope.startIndex1)] = std::move(item);
        return true;
    }

    // The oldest item, left in the queue; null when it is empty.
    Item* front() noexcept
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead(1, start1, size1, start2, size2);
        return size1 == 0 ? nullptr : &slots[static_cast<size_t>(start1)];
    }

    // Takes the oldest item out; false when the queue is empty.
    bool pop(Item& out) noexcept
    {
        const auto scope = fifo.read(1);
        if (scope.blockSize1 == 0)
            return false;
        auto& slot = slots[static_cast<size_t>(scope.startIndex1)];
        out = std::move(slot);
        slot = Item();
        return true;
    }

private:
    juce::AbstractFifo fifo;
    std::vector<Item> slots;

    JUCE_DECLARE_NON_COPYABLE(FixedCapacityQueue)
};
} // namespace helmdeck
