#include "processor/EngineDoor.h"

#include "support/AllocationCounter.h"
#include "support/SystemCallCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using helmdeck::EngineDoor;

// What a command carries: memory the audio thread must not free, and the thread that freed it.
struct Payload
{
    explicit Payload(std::vector<std::thread::id>& frees) : freedOn(&frees) {}
    ~Payload() { freedOn->push_back(std::this_thread::get_id()); }
    std::vector<std::thread::id>* freedOn;
};

struct Command
{
    int id = -1;
    std::unique_ptr<Payload> payload;
};

// A door over a record of what was applied, on which thread, with a clock the test moves.
struct Rig
{
    explicit Rig(int capacity = 64)
        : door([this](Command& command, bool) { return applied(command); },
               {capacity, 100, [this] { return now.load(); },
                [this](const juce::String& line) { logs.add(line); }})
    {
        // The record itself must not allocate inside a block.
        order.reserve(4096);
        threads.reserve(4096);
    }

    bool applied(Command& command)
    {
        if (command.id == refusedOnce)
        {
            refusedOnce = -1;
            return false;
        }
        EXPECT_FALSE(inside.exchange(true)) << "two threads applied at once";
        order.push_back(command.id);
        threads.push_back(std::this_thread::get_id());
        inside.store(false);
        return true;
    }

    Command command(int id) { return {id, std::make_unique<Payload>(frees)}; }

    // One block as the audio thread runs it.
    bool runBlock()
    {
        if (!door.beginBlock())
            return false;
        door.drain();
        door.endBlock();
        return true;
    }

    int refusedOnce = -1; // a block refuses this command once
    std::atomic<std::uint32_t> now{1000};
    std::atomic<bool> inside{false};
    std::vector<int> order;
    std::vector<std::thread::id> threads, frees;
    juce::StringArray logs;
    EngineDoor<Command> door;
};

TEST(EngineDoor, WithoutBlocksTheHandingThreadAppliesAtOnce)
{
    // Before the host prepares, and after it releases, nothing waits for a block.
    for (const bool releasedAfterBlocks : {false, true})
    {
        Rig rig;
        if (releasedAfterBlocks)
        {
            rig.door.setPrepared(true);
            ASSERT_TRUE(rig.runBlock());
            rig.door.setPrepared(false);
        }
        rig.door.submit(rig.command(1));
        EXPECT_EQ(rig.order, std::vector<int>{1});
        EXPECT_EQ(rig.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
        EXPECT_EQ(rig.door.pending(), 0);
    }
}

TEST(EngineDoor, WhileBlocksRunTheBlockAppliesInOrderAndTheHandingThreadFrees)
{
    Rig rig;
    rig.door.setPrepared(true);
    ASSERT_TRUE(rig.runBlock());
    for (int id = 0; id < 3; ++id)
        rig.door.submit(rig.command(id));
    EXPECT_TRUE(rig.order.empty());
    EXPECT_EQ(rig.door.pending(), 3);

    std::vector<std::thread::id> appliedOn;
    std::thread audio(
        [&]
        {
            const allocation_counter::ScopedThreadCount allocations;
            const system_call_counter::ScopedThreadCount calls;
            EXPECT_TRUE(rig.runBlock());
            EXPECT_EQ(allocations.count(), 0u);
            EXPECT_EQ(calls.count().anyLocks(), 0u);
            EXPECT_EQ(calls.count().writes, 0u);
            EXPECT_EQ(calls.count().opens, 0u);
            // Nothing the commands carried was freed in the block.
            EXPECT_TRUE(rig.frees.empty());
        });
    const auto audioId = audio.get_id();
    audio.join();

    EXPECT_EQ(rig.order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(rig.threads, std::vector<std::thread::id>(3, audioId));
    rig.door.service();
    EXPECT_EQ(rig.frees, std::vector<std::thread::id>(3, std::this_thread::get_id()));
}

TEST(EngineDoor, ACommandABlockRefusesStaysFirstForTheNextBlock)
{
    Rig rig;
    rig.door.setPrepared(true);
    ASSERT_TRUE(rig.runBlock());
    for (int id = 0; id < 3; ++id)
        rig.door.submit(rig.command(id));
    rig.refusedOnce = 1;
    ASSERT_TRUE(rig.runBlock());
    EXPECT_EQ(rig.order, std::vector<int>{0});
    EXPECT_EQ(rig.door.pending(), 2);
    ASSERT_TRUE(rig.runBlock());
    EXPECT_EQ(rig.order, (std::vector<int>{0, 1, 2}));
}

TEST(EngineDoor, BlocksThatStopLeaveTheCommandsToTheHandingThreadOnceIdleLongEnough)
{
    Rig rig;
    rig.door.setPrepared(true);
    ASSERT_TRUE(rig.runBlock());
    rig.door.submit(rig.command(7)); // first look at the block count: not idle
    rig.now += 99;
    rig.door.service();
    EXPECT_TRUE(rig.order.empty()) << "idle for less than the limit";
    rig.now += 1;
    rig.door.service();
    EXPECT_EQ(rig.order, std::vector<int>{7});
    EXPECT_EQ(rig.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(rig.frees.size(), 1u);

    // A block that comes back makes the door wait for blocks again.
    ASSERT_TRUE(rig.runBlock());
    rig.door.submit(rig.command(8));
    EXPECT_EQ(rig.door.pending(), 1);
    ASSERT_TRUE(rig.runBlock());
    EXPECT_EQ(rig.order, (std::vector<int>{7, 8}));
}

TEST(EngineDoor, AFullQueueLosesNothingAndKeepsTheOrder)
{
    Rig rig(2);
    rig.door.setPrepared(true);
    ASSERT_TRUE(rig.runBlock());
    for (int id = 0; id < 5; ++id) // note-offs, say: none may be lost
        rig.door.submit(rig.command(id));
    EXPECT_EQ(rig.door.pending(), 5);
    EXPECT_EQ(rig.logs,
              juce::StringArray("[F] engine command queue full: commands wait on the message thread"));

    // Blocks take two at a time; the timer hands in what waited; the way back is freed by it.
    for (int round = 0; round < 4 && rig.door.pending() > 0; ++round)
    {
        ASSERT_TRUE(rig.runBlock());
        rig.door.service();
    }
    EXPECT_EQ(rig.order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(rig.frees.size(), 5u);
    EXPECT_EQ(rig.logs[1], "[F] engine command queue: the waiting commands went in");

    // Waiting commands that the handing thread applies itself are logged as applied.
    Rig idle(1);
    idle.door.setPrepared(true);
    ASSERT_TRUE(idle.runBlock());
    for (int id = 0; id < 3; ++id)
        idle.door.submit(idle.command(id));
    idle.now += 100;
    idle.door.service(); // sees the count for the first time
    idle.door.service();
    idle.now += 100;
    idle.door.service();
    EXPECT_EQ(idle.order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(idle.logs.contains("[F] engine command queue: the waiting commands were applied"));
}

TEST(EngineDoor, TheTwoSidesNeverApplyAtOnceAndEveryCommandIsAppliedOnceInOrder)
{
    // A clock that moves on every look and no idle limit: the handing side claims the state
    // whenever the block count stood still between two of its looks, so both sides take turns.
    Rig rig(16);
    rig.door.setPrepared(true);
    constexpr int commands = 2000;
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            while (!done.load())
            {
                rig.runBlock();
                std::this_thread::yield();
            }
        });
    for (int id = 0; id < commands; ++id)
    {
        rig.now += 200;
        rig.door.submit(rig.command(id));
        if (id % 8 == 0)
            rig.door.service();
    }
    done.store(true);
    audio.join();
    rig.door.setPrepared(false);
    rig.door.service();

    ASSERT_EQ(rig.order.size(), static_cast<size_t>(commands));
    for (int id = 0; id < commands; ++id)
        ASSERT_EQ(rig.order[static_cast<size_t>(id)], id);
    EXPECT_EQ(rig.frees.size(), static_cast<size_t>(commands));
    EXPECT_EQ(rig.door.pending(), 0);
}
} // namespace
