/*
 * Checks a bounded queue, first on one thread and then between a writer and a reader thread. The
 * second test passes items holding a shared counter, which goes up when an item is released on the
 * thread that made it. A final count of zero shows that the reader released them all.
 */
#include "midi/FixedCapacityQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
using helmdeck::FixedCapacityQueue;

TEST(FixedCapacityQueue, HoldsItsCapacityInOrderAndRefusesMore)
{
    FixedCapacityQueue<int> queue(3);
    EXPECT_TRUE(queue.push(1));
    EXPECT_TRUE(queue.push(2));
    EXPECT_TRUE(queue.push(3));
    EXPECT_FALSE(queue.push(4));
    EXPECT_EQ(queue.size(), 3);
    ASSERT_NE(queue.front(), nullptr);
    EXPECT_EQ(*queue.front(), 1);
    int value = 0;
    for (int expected : {1, 2, 3})
    {
        ASSERT_TRUE(queue.pop(value));
        EXPECT_EQ(value, expected);
    }
    EXPECT_FALSE(queue.pop(value));
    EXPECT_EQ(queue.front(), nullptr);
}

// An item that owns memory, and remembers which thread let go of it.
struct Owned
{
    std::shared_ptr<std::atomic<int>> freedElsewhere;
    std::thread::id writer;

    Owned() = default;
    Owned(std::shared_ptr<std::atomic<int>> counter, std::thread::id writingThread)
        : freedElsewhere(std::move(counter)), writer(writingThread)
    {
    }
    Owned(Owned&&) = default;
    // Releases what this object held on the assigning thread, so a writer overwriting a slot that
    // still owned something would be counted.
    Owned& operator=(Owned&& other)
    {
        release();
        freedElsewhere = std::move(other.freedElsewhere);
        writer = other.writer;
        return *this;
    }
    ~Owned() { release(); }

    void release()
    {
        // A moved-from item has a null pointer, so destroying the writer's emptied temporary after
        // a push counts nothing.
        if (freedElsewhere != nullptr && std::this_thread::get_id() == writer)
            freedElsewhere->fetch_add(1);
        freedElsewhere.reset();
    }
};

TEST(FixedCapacityQueue, ItemsAreReleasedOnTheReadingThreadNeverOnTheWriters)
{
    FixedCapacityQueue<Owned> queue(8);
    auto freedOnWriter = std::make_shared<std::atomic<int>>(0);
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            const auto self = std::this_thread::get_id();
            // Only when there is room: an item that a full queue refuses stays the writer's own.
            for (int i = 0; i < 20000;)
                if (queue.freeSpace() > 0 && queue.push(Owned(freedOnWriter, self)))
                    ++i;
            done.store(true);
        });
    Owned taken;
    int count = 0;
    // The flag is read before the queue: once it is true no push can follow, so empty is final.
    // The other order could miss late items.
    while (!done.load() || !queue.isEmpty())
        if (queue.pop(taken))
            ++count;
    writer.join();
    EXPECT_EQ(count, 20000);
    EXPECT_EQ(freedOnWriter->load(), 0);
}
} // namespace
