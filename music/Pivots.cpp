/*
 * Finds the scales that share a chord with the current one and describes the way to each and the
 * chord's role there. pivotsFor collects the scales that hold the mask, takes their distances from
 * routeBetween, sorts them and then cuts the list short; the cut works because the sort puts the
 * nearest first. routeLabel words one entry's distance, and pivotRole reads the chord in both
 * scales.
 */
#include "music/Pivots.h"
#include "music/PitchClass.h"

#include <cstdlib>

namespace music
{
namespace
{
int familyRank(Family f)
{
    switch (f)
    {
    case Family::diatonic:
        return 0;
    case Family::harmonicMinor:
        return 1;
    case Family::harmonicMajor:
        return 2;
    case Family::acoustic:
        return 3;
    case Family::octatonic:
        return 4;
    case Family::wholeTone:
        return 5;
    case Family::hexatonic:
        return 6;
    }
    // A value outside the enumerators ranks after the named families.
    return 7;
}

int fifthsApart(int a, int b)
{
    // Multiplying semitones by 7 modulo 12 counts fifths, and the fold takes the shorter way
    // round: C to F is 5 semitones, 35 % 12 = 11 fifths up, so 1 apart. The result lies in 0..6.
    const int k = (((b - a) * 7) % 12 + 12) % 12;
    return k < 12 - k ? k : 12 - k;
}

// Unreachable scales sort after every reachable one.
constexpr int unreachable = 1 << 20;

int sortDistance(const Pivot& p)
{
    // Left as -1, an unreachable scale would sort ahead of the nearest one.
    return p.distance < 0 ? unreachable : p.distance;
}
} // namespace

void pivotsFor(int currentScale, std::uint16_t pitchClasses, PivotList& out)
{
    out.count = 0;
    const Scale& current = scaleAt(currentScale);
    for (int s = 0; s < numScales; ++s)
    {
        // The current scale is left out, as it would otherwise lead the list at distance 0.
        if (s == current.index || !scaleAt(s).holdsAll(pitchClasses))
            continue;
        const Route r = routeBetween(current.index, s);
        out.pivots[static_cast<std::size_t>(out.count++)] = {s, r.distance, r.distance < 0 ? 0 : r.bridges};
    }
    const auto before = [&](const Pivot& a, const Pivot& b)
    {
        const Scale& sa = scaleAt(a.scale);
        const Scale& sb = scaleAt(b.scale);
        if (sortDistance(a) != sortDistance(b))
            return sortDistance(a) < sortDistance(b);
        // The exclusive or counts notes lost and notes gained, so C Diatonic against G Diatonic (F
        // out, F# in) gives 2.
        const int da = pitchClassCount(current.mask ^ sa.mask), db = pitchClassCount(current.mask ^ sb.mask);
        if (da != db)
            return da < db;
        if (familyRank(sa.family) != familyRank(sb.family))
            return familyRank(sa.family) < familyRank(sb.family);
        const int fa = fifthsApart(current.root, sa.root), fb = fifthsApart(current.root, sb.root);
        if (fa != fb)
            return fa < fb;
        // Settles scales equally far round the circle on either side: from C, F (5) comes before G
        // (7).
        return sa.root < sb.root;
    };
    // Insertion sort: stable, in place, and the list is at most 56 long.
    for (int i = 1; i < out.count; ++i)
    {
        // Copied out first, because the shifting below overwrites its place.
        const Pivot p = out.pivots[static_cast<std::size_t>(i)];
        int j = i;
        for (; j > 0 && before(p, out.pivots[static_cast<std::size_t>(j - 1)]); --j)
            out.pivots[static_cast<std::size_t>(j)] = out.pivots[static_cast<std::size_t>(j - 1)];
        out.pivots[static_cast<std::size_t>(j)] = p;
    }
    // Counting from the front is enough once the list is sorted. The test for distance >= 0 is
    // needed because -1 would also pass as <= 2.
    int near = 0;
    while (near < out.count && out.pivots[static_cast<std::size_t>(near)].distance >= 0 &&
           out.pivots[static_cast<std::size_t>(near)].distance <= 2)
        ++near;
    if (near > 0)
    {
        out.count = near;
        return;
    }
    // None within two links: those at the nearest distance the map reaches.
    if (out.count == 0 || out.pivots[0].distance < 0)
    {
        out.count = 0;
        return;
    }
    // Distances of 3, 3 and 4 keep the first two entries.
    int same = 0;
    while (same < out.count && out.pivots[static_cast<std::size_t>(same)].distance == out.pivots[0].distance)
        ++same;
    out.count = same;
}

Text routeLabel(const Pivot& pivot)
{
    Text text;
    // The distance includes the bridges: distance 3 with 1 bridge leaves 2, giving "bridge + 2
    // steps". Distance 0 without bridges gives an empty text.
    const int steps = pivot.distance - pivot.bridges;
    if (pivot.bridges > 0)
    {
        if (pivot.bridges > 1)
            text.append(static_cast<char>('0' + pivot.bridges % 10)).append(" bridges");
        else
            text.append("bridge");
    }
    if (steps > 0)
    {
        if (!text.empty())
            text.append(" + ");
        // The tens digit is written only from 10 upwards, so 12 is put together from '1' and '2'.
        if (steps >= 10)
            text.append(static_cast<char>('0' + steps / 10 % 10));
        text.append(static_cast<char>('0' + steps % 10)).append(steps > 1 ? " steps" : " step");
    }
    return text;
}

PivotRole pivotRole(int currentScale, const Chord& chord, int targetScale)
{
    const Chord here = readInScale(scaleAt(currentScale), chord);
    const Scale& target = scaleAt(targetScale);
    PivotRole role;
    role.chord = readInScale(target, chord);
    // Compares the name each tone has in the current scale with the name the target gives it; one
    // difference is enough to mark the role enharmonic.
    for (int i = 0; i < here.toneCount; ++i)
        if (!(here.noteNames[static_cast<std::size_t>(i)] ==
              spellingIn(target, here.tones[static_cast<std::size_t>(i)])))
            role.enharmonic = true;
    // Must come before the texts below, since role.to is taken from the chord as respelled.
    if (role.enharmonic)
        role.chord = respelledIn(target, role.chord);
    role.from = here.numeral.empty() ? chordLabel(here) : here.numeral;
    role.to = role.chord.numeral.empty() ? chordLabel(role.chord) : role.chord.numeral;
    return role;
}
} // namespace music
