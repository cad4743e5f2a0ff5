/*
 * Checks that the allocation counter sees both operator new and malloc, and that one thread's
 * allocations stay out of another's count.
 */
#include "support/AllocationCounter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{
TEST(AllocationCounter, CountsOperatorNewAndJuceHeapBlocks)
{
    allocation_counter::ScopedThreadCount counting;
    auto value = std::make_unique<int>(3);
    EXPECT_EQ(counting.count(), 1u);

    // The count runs on from the counter's construction, so one more block makes 2.
    juce::Array<int> array;
    array.add(1); // JUCE allocates with malloc, not operator new
    EXPECT_EQ(counting.count(), 2u);
    EXPECT_EQ(*value + array[0], 4);
}

TEST(AllocationCounter, CountsEachThreadApart)
{
    std::uint64_t inOtherThread = 0;
    std::thread other(
        [&inOtherThread]
        {
            allocation_counter::ScopedThreadCount counting;
            // An array new is a single allocation whatever its length, hence the expected 1.
            auto values = std::make_unique<int[]>(16);
            values[0] = 1;
            inOtherThread = counting.count();
        });
    allocation_counter::ScopedThreadCount counting; // after the thread's own start-up allocation
    other.join();
    EXPECT_EQ(counting.count(), 0u);
    EXPECT_EQ(inOtherThread, 1u);
}
} // namespace
