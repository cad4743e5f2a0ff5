#include "processor/PageState.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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

namespace
{
juce::String blockScale(const PageState& page, PageState::ScaleList list)
{
    juce::Random random(1);
    juce::String scale;
    PageState::Announcement notes;
    return page.pickRandomScale(list, random, scale, notes) ? scale : juce::String("none");
}

// Whose lists the block plays, in the order the writers' calls come: the page's until the plug-in
// has worked out its own; then the plug-in's, whatever the page sends of the scale's chords,
// neighbours and pivots (kept, as the page sent them); a progression the page sent (a chord with
// a length) plays over the plug-in's chords, and the plug-in's come back when the page sends the
// scale's chords again.
TEST(PageState, TheOwnListsPlayOnceThereAreSomeAndAProgressionOverThem)
{
    PageState::OwnLists own;
    own.scale = 0;
    own.chords.add(named("C"));
    own.neighbours.add("g_diatonic");
    own.pivots.add("a_harmonic_minor");
    auto step = named("G7");
    step.beats = 2.0;

    struct Case
    {
        const char* what;
        std::function<void(PageState&)> write;
        const char* chord;
        const char* adjacent;
        const char* pivot;
    };
    const std::vector<Case> cases{
        {"the page's, before the plug-in has its own",
         [](PageState& page)
         {
             page.setAvailableChords({named("Dm")});
             page.setAvailableScales({"f_diatonic"});
             page.setAvailablePivotModulations({"d_acoustic"});
         },
         "Dm", "f_diatonic", "d_acoustic"},
        {"the plug-in's own", [&](PageState& page) { page.setOwnLists(own); }, "C", "g_diatonic",
         "a_harmonic_minor"},
        {"the page sends the scale's lists again",
         [](PageState& page)
         {
             page.setAvailableChords({named("Em")});
             page.setAvailableScales({"e_diatonic"});
             page.setAvailablePivotModulations({"b_diatonic"});
         },
         "C", "g_diatonic", "a_harmonic_minor"},
        {"a progression", [&](PageState& page) { page.setAvailableChords({step}); }, "G7", "g_diatonic",
         "a_harmonic_minor"},
        {"new own lists under the progression",
         [&](PageState& page)
         {
             auto next = own;
             next.scale = 7;
             next.chords = {named("G")};
             page.setOwnLists(next);
         },
         "G7", "g_diatonic", "a_harmonic_minor"},
        {"the scale's chords instead of the progression",
         [](PageState& page) { page.setAvailableChords({named("Am")}); }, "G", "g_diatonic",
         "a_harmonic_minor"},
    };
    PageState page;
    for (const auto& c : cases)
    {
        c.write(page);
        page.takeHandedLists();
        EXPECT_EQ(blockChord(page, 0), c.chord) << c.what;
        EXPECT_EQ(blockScale(page, PageState::ScaleList::adjacent), c.adjacent) << c.what;
        EXPECT_EQ(blockScale(page, PageState::ScaleList::pivotModulations), c.pivot) << c.what;
    }
    // The page's lists are kept as it sent them, for the comparison with the plug-in's.
    EXPECT_EQ(page.availableChords()[0].name, "Am");
    EXPECT_EQ(page.availableScales(), juce::StringArray("e_diatonic"));
}
} // namespace
