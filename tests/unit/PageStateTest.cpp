#include "processor/PageState.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The page's lists: the writers' copy is current at once; the block reads its own set, which
// changes only when it takes the newest one handed over, and taking one neither allocates nor
// frees.
namespace
{
using helmdeck::AvailableChord;
using helmdeck::PageState;

AvailableChord named(const char* name)
{
    AvailableChord chord;
    chord.name = name;
    return chord;
}

juce::String blockChord(const PageState& page, int step)
{
    AvailableChord chord;
    return page.copyAvailableChord(step, chord) ? chord.name : juce::String("none");
}

TEST(PageState, TheBlockReadsItsOwnSetUntilItTakesTheNewestHandedOver)
{
    PageState page;
    page.setAvailableChords({named("C"), named("F")});
    EXPECT_EQ(page.availableChords().size(), 2) << "the writers' copy is current at once";
    EXPECT_EQ(blockChord(page, 0), "none") << "the block's set changes only when it takes one";

    page.takeHandedLists();
    EXPECT_EQ(blockChord(page, 3), "F");

    // Three changes while no block runs: the block takes the last, all lists of it.
    page.setAvailableChords({named("G")});
    page.setAvailableScales({"d_diatonic"});
    page.setAvailableChords({named("Am"), named("Dm"), named("E")});
    EXPECT_EQ(blockChord(page, 1), "F");
    {
        const allocation_counter::ScopedThreadCount allocations;
        page.takeHandedLists();
        page.takeHandedLists(); // nothing new: the set stays
        EXPECT_EQ(allocations.count(), 0u);
    }
    EXPECT_EQ(blockChord(page, 1), "Dm");
    juce::Random random(1);
    juce::String scale;
    PageState::Announcement notes;
    ASSERT_TRUE(page.pickRandomScale(PageState::ScaleList::adjacent, random, scale, notes));
    EXPECT_EQ(scale, "d_diatonic");
    EXPECT_EQ(notes.root, 2);
}

// A writer and a block at once, many times: every set the block reads is one whole set a
// writer made (ThreadSanitizer watches the hand-over in its own build).
TEST(PageState, ABlockNeverSeesAHalfMadeSetWhileAWriterKeepsChanging)
{
    PageState page;
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            for (int i = 0; i < 3000; ++i)
            {
                const auto name = juce::String(i);
                page.setAvailableChords({named(name.toRawUTF8()), named(name.toRawUTF8())});
            }
            done.store(true);
        });
    int mismatches = 0, taken = 0;
    const auto block = [&]
    {
        page.takeHandedLists();
        AvailableChord first, second;
        if (page.copyAvailableChord(0, first) && page.copyAvailableChord(1, second))
        {
            ++taken;
            mismatches += first.name != second.name ? 1 : 0;
        }
    };
    while (!done.load())
        block();
    writer.join();
    block(); // the last set, whenever the writer finished
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(taken, 0);
}
} // namespace
