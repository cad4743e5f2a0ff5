#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The chord qualities the page knows, in the page's order, with the suffix that forms a chord's
// name (root name + suffix: "D" + "m7"). Names built here are the page's names letter for
// letter, so a chord the processor builds itself is one the page recognises and shows.
namespace harmony
{
struct ChordType
{
    const char* suffix;
    int noteCount;
    std::array<int, 4> intervals; // semitones above the root, ascending
};

inline constexpr int numChordTypes = 13;

inline constexpr std::array<ChordType, numChordTypes> chordTypes{{
    {"", 3, {0, 4, 7, 0}},
    {"m", 3, {0, 3, 7, 0}},
    {"dim", 3, {0, 3, 6, 0}},
    {"aug", 3, {0, 4, 8, 0}},
    {"maj7", 4, {0, 4, 7, 11}},
    {"7", 4, {0, 4, 7, 10}},
    {"m7", 4, {0, 3, 7, 10}},
    {"mMaj7", 4, {0, 3, 7, 11}},
    {"m7b5", 4, {0, 3, 6, 10}},
    {"dim7", 4, {0, 3, 6, 9}},
    {"maj7#5", 4, {0, 4, 8, 11}},
    {"7b5", 4, {0, 4, 6, 10}},
    {"7#5", 4, {0, 4, 8, 10}},
}};

// The quality whose intervals above the root are exactly the set bits of intervalMask (bit i:
// i semitones above the root), as an index into chordTypes; -1 when the page knows none.
int chordTypeForIntervals(juce::uint16 intervalMask);

// "F#m7b5": the root's name as the Scale Root choices spell it, then the suffix. The texts are
// built together on first use and live as long as the program, so a copy of one made on the
// audio thread only bumps a reference count. Empty text for a root or type out of range.
const juce::String& chordName(int root, int typeIndex);
} // namespace harmony
