/*
 * Looks chord names up in a table filled once for 12 roots and every chord type, so that later
 * calls neither build text nor allocate.
 */
#include "harmony/ChordNames.h"

#include <array>

namespace harmony
{
namespace
{
struct NameTable
{
    NameTable()
    {
        for (int root = 0; root < 12; ++root)
            for (int type = 0; type < music::numChordTypes; ++type)
                names[index(root, type)] =
                    juce::String::fromUTF8(music::chordName(music::makeChord(root, type)).c_str());
    }

    // One row of types for each root: type 0 of root 1 directly follows the last type of root 0.
    static size_t index(int root, int type)
    {
        return static_cast<size_t>(root * music::numChordTypes + type);
    }

    std::array<juce::String, 12 * music::numChordTypes> names;
};
} // namespace

const juce::String& chordNameText(const music::Chord& chord)
{
    // The first call builds the whole table, even when its chord is invalid, and C++ makes other
    // threads wait until that is done.
    static const NameTable table;
    static const juce::String none;
    if (!chord.isValid() || chord.hasBass() || chord.root < 0 || chord.root >= 12 ||
        chord.type >= music::numChordTypes)
        return none;
    return table.names[NameTable::index(chord.root, chord.type)];
}
} // namespace harmony
