#pragma once

#include "music/Chords.h"
#include "music/Lattice.h"

#include <array>
#include <cstdint>

// Pivot modulations: scales near the current one on the map that also hold a chord, so the
// chord can carry the music from one into the other; and the chord's role on each side.
namespace music
{
struct Pivot
{
    int scale = 0;
    int distance = 0; // links on the map
    int bridges = 0;  // how many of them are bridges
};

struct PivotList
{
    int count = 0;
    std::array<Pivot, numScales> pivots{};

    const Pivot* begin() const { return pivots.data(); }
    const Pivot* end() const { return pivots.data() + count; }
    const Pivot& operator[](int i) const { return pivots[static_cast<std::size_t>(i)]; }
};

// Scales within two links that hold every pitch class of the mask; further out only when none
// is that close (then those at the nearest distance). Nearest on the map first; at equal distance
// the nearest key signature, then the family (diatonic, harmonic minor, harmonic major, acoustic,
// octatonic, whole tone, hexatonic), then the root nearest round the circle of fifths.
void pivotsFor(int currentScale, std::uint16_t pitchClasses, PivotList& out);

// "1 step", "2 steps", "bridge", "bridge + 1 step": how far the pivot's scale is.
Text routeLabel(const Pivot& pivot);

struct PivotRole
{
    Text from;   // the chord's numeral in the current scale (its label where there are none)
    Text to;     // the same in the target
    Chord chord; // the chord as the target reads it
    // The target names one of its notes with another letter (B of Bdim is Cb in Eb harmonic
    // major): the chord is respelled with the target's own note names, never with a double
    // accidental stacked from the renamed root.
    bool enharmonic = false;
};

PivotRole pivotRole(int currentScale, const Chord& chord, int targetScale);
} // namespace music
