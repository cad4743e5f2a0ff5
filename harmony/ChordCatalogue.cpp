/*
 * Looks chords up in both directions: from a set of intervals to an index into chordTypes, and
 * from a root and that index to a finished name. Names come from one flat table filled on the
 * first call of chordName; later calls only index into it.
 */
#include "harmony/ChordCatalogue.h"

#include "harmony/ScaleModel.h"

namespace harmony
{
namespace
{
constexpr juce::uint16 intervalMaskOf(const ChordType& type)
{
    juce::uint16 mask = 0;
    // Stops at noteCount because a triad's fourth entry is padding. "m" gives bits 0, 3 and 7, so
    // 137.
    for (int i = 0; i < type.noteCount; ++i)
        mask = static_cast<juce::uint16>(mask | (1u << type.intervals[static_cast<size_t>(i)]));
    return mask;
}

struct NameTable
{
    NameTable()
    {
        for (int root = 0; root < numRoots; ++root)
            for (int type = 0; type < numChordTypes; ++type)
                names[static_cast<size_t>(root * numChordTypes + type)] =
                    scaleRootDisplayNames()[root] + chordTypes[static_cast<size_t>(type)].suffix;
    }

    std::array<juce::String, numRoots * numChordTypes> names;
};
} // namespace

int chordTypeForIntervals(juce::uint16 intervalMask)
{
    for (int i = 0; i < numChordTypes; ++i)
        if (intervalMaskOf(chordTypes[static_cast<size_t>(i)]) == intervalMask)
            return i;
    return -1;
}

const juce::String& chordName(int root, int typeIndex)
{
    static const NameTable table;
    static const juce::String none;
    if (root < 0 || root >= numRoots || typeIndex < 0 || typeIndex >= numChordTypes)
        return none;
    // One row of 13 types per root: "F#m7b5" is root 6, type 8, so entry 86.
    return table.names[static_cast<size_t>(root * numChordTypes + typeIndex)];
}
} // namespace harmony
