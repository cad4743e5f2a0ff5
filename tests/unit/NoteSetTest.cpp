/*
 * Checks a set of MIDI notes 0 to 127 against std::set, which supplies the expected order, size
 * and contents. One test fills sets and walks them, with notes on both sides of the 63/64 word
 * boundary; the other follows a single set through refused, repeated and erased notes down to
 * empty.
 */
#include "midi/NoteSet.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
using helmdeck::NoteSet;

std::vector<int> walked(const NoteSet& notes)
{
    std::vector<int> result;
    for (const int note : notes)
        result.push_back(note);
    return result;
}

TEST(NoteSet, WalksItsNotesInAscendingOrderAcrossBothWords)
{
    const std::vector<std::vector<int>> cases{
        {},
        {0},
        {127},
        {63, 64},           // the two words' edges
        {0, 63, 64, 127},   // every edge at once
        {72, 60, 64, 67},   // inserted out of order
        {5, 5, 70, 70, 70}, // repeated
    };
    // std::set sorts and removes repeats, so 5, 5, 70, 70, 70 must walk as 5, 70 with size 2.
    for (const auto& inserted : cases)
    {
        NoteSet notes;
        notes.insert(inserted.begin(), inserted.end());
        const std::set<int> expected(inserted.begin(), inserted.end());
        EXPECT_EQ(walked(notes), std::vector<int>(expected.begin(), expected.end()));
        EXPECT_EQ(notes.size(), expected.size());
        EXPECT_EQ(notes.empty(), expected.empty());
        EXPECT_EQ(static_cast<std::set<int>>(notes), expected);
    }

    NoteSet all;
    for (int note = 0; note < 128; ++note)
        all.insert(note);
    EXPECT_EQ(all.size(), 128u);
    EXPECT_EQ(walked(all).back(), 127);
}

TEST(NoteSet, KeepsOnlyPlayableNotesAndErasesWhatItHolds)
{
    // insert reports whether the set changed, so it is false for a repeat as well as for a note
    // out of range. count and erase accept such notes too and answer 0.
    NoteSet notes;
    EXPECT_FALSE(notes.insert(-1));
    EXPECT_FALSE(notes.insert(128));
    EXPECT_TRUE(notes.insert(64));
    EXPECT_FALSE(notes.insert(64)) << "already there";
    EXPECT_TRUE(notes.insert(63));
    EXPECT_EQ(notes.count(128), 0u);
    EXPECT_EQ(notes.count(-1), 0u);
    EXPECT_EQ(notes.erase(200), 0u);
    EXPECT_EQ(notes.erase(64), 1u);
    EXPECT_EQ(notes.erase(64), 0u);
    EXPECT_EQ(walked(notes), std::vector<int>{63});
    EXPECT_NE(notes, NoteSet({63, 64}));
    EXPECT_EQ(notes, NoteSet({63}));
    notes.clear();
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(notes.begin(), notes.end());
}
} // namespace
