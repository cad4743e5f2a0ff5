/*
 * Builds the graph of scales and the shortest routes over it, then answers lookups from the
 * finished tables. The Tables constructor works in a fixed order: it finds the steps between
 * scales, gives bridges to scales left without a step, joins both into links, and last walks the
 * links from each scale to fill the routes. isSingleStep decides what counts as a step, while
 * linksOf and routeBetween just index the result.
 */
#include "music/Lattice.h"
#include "music/PitchClass.h"

#include <algorithm>

namespace music
{
namespace
{
// Rotates a twelve-bit mask upwards by k semitones, so pitch class 11 moved up by 1 comes back as
// bit 0. The mask must have no bits above the twelfth, as the right shift would bring them into
// the result.
unsigned rotate(unsigned m, int k)
{
    return ((m << k) | (m >> (12 - k))) & 0xfffu;
}

unsigned semitoneNeighbours(unsigned bits)
{
    // Eleven semitones up is the same pitch class as one down.
    return rotate(bits, 1) | rotate(bits, 11);
}

struct Tables
{
    std::array<LinkList, numScales> links{};
    std::array<std::array<Route, numScales>, numScales> routes{};

    Tables()
    {
        std::array<LinkList, numScales> steps{}, bridges{};
        for (int a = 0; a < numScales; ++a)
            for (int b = 0; b < numScales; ++b)
                if (isSingleStep(scaleAt(a).mask, scaleAt(b).mask))
                    add(steps[static_cast<std::size_t>(a)], b, false);
        for (int a = 0; a < numScales; ++a)
        {
            if (steps[static_cast<std::size_t>(a)].count > 0)
                continue;
            // Two masks differ in at most 12 pitch classes, so 13 gives way to the first real
            // difference.
            int nearest = 13;
            for (int b = 0; b < numScales; ++b)
                if (b != a)
                    nearest = std::min(nearest, pitchClassCount(scaleAt(a).mask ^ scaleAt(b).mask));
            // Ties are kept: each scale at the nearest difference gets a bridge, entered on both
            // sides so that routes can cross it either way.
            for (int b = 0; b < numScales; ++b)
                if (b != a && pitchClassCount(scaleAt(a).mask ^ scaleAt(b).mask) == nearest)
                {
                    add(bridges[static_cast<std::size_t>(a)], b, true);
                    add(bridges[static_cast<std::size_t>(b)], a, true);
                }
        }
        for (int a = 0; a < numScales; ++a)
        {
            for (const Link& l : steps[static_cast<std::size_t>(a)])
                add(links[static_cast<std::size_t>(a)], l.scale, false);
            for (const Link& l : bridges[static_cast<std::size_t>(a)])
                add(links[static_cast<std::size_t>(a)], l.scale, true);
        }
        // The walks read links, so they must wait until the links of all scales are complete.
        for (int a = 0; a < numScales; ++a)
            walkFrom(a);
    }

    static void add(LinkList& list, int scale, bool bridge)
    {
        if (list.count < numScales)
            list.links[static_cast<std::size_t>(list.count++)] = {scale, bridge};
    }

    // Breadth first, level by level: a scale's fewest bridges are known once the level before it
    // is done.
    void walkFrom(int start)
    {
        auto& r = routes[static_cast<std::size_t>(start)];
        std::array<int, numScales> frontier{}, next{};
        int frontierSize = 1, nextSize = 0;
        frontier[0] = start;
        // Distance 0 marks the start as visited; scales not yet reached still hold -1.
        r[static_cast<std::size_t>(start)] = {0, 0};
        while (frontierSize > 0)
        {
            nextSize = 0;
            for (int f = 0; f < frontierSize; ++f)
            {
                const Route here = r[static_cast<std::size_t>(frontier[static_cast<std::size_t>(f)])];
                for (const Link& l : links[static_cast<std::size_t>(frontier[static_cast<std::size_t>(f)])])
                {
                    const int bridgesOnRoute = here.bridges + (l.bridge ? 1 : 0);
                    Route& known = r[static_cast<std::size_t>(l.scale)];
                    // The first visit fixes the distance and queues the scale, so it is queued
                    // once and next cannot overflow. A later route of the same length can still
                    // lower the bridges: a scale two links away, first found over one bridge,
                    // drops to 0 when another route gets there by steps.
                    if (known.distance < 0)
                    {
                        known = {here.distance + 1, bridgesOnRoute};
                        next[static_cast<std::size_t>(nextSize++)] = l.scale;
                    }
                    else if (known.distance == here.distance + 1 && bridgesOnRoute < known.bridges)
                        known.bridges = bridgesOnRoute;
                }
            }
            frontier = next;
            frontierSize = nextSize;
        }
    }
};

const Tables& tables()
{
    // A local static is built once, on the first call, even if another static initialiser asks for
    // it early.
    static const Tables t;
    return t;
}

// Forces that build at load time, so scaleAt must already work during static initialisation.
[[maybe_unused]] const Tables& builtAtLoad = tables();
} // namespace

bool isSingleStep(std::uint16_t a, std::uint16_t b)
{
    // Equal masks leave both sets empty and fall through to false, so a scale is not its own
    // neighbour.
    const unsigned gone = a & ~b & 0xfffu;
    const unsigned added = b & ~a & 0xfffu;
    const int nGone = pitchClassCount(gone);
    const int nAdded = pitchClassCount(added);
    if (nGone == 1 && nAdded == 1)
        return (semitoneNeighbours(gone) & added) != 0;
    // A split needs both neighbours and nothing else: losing pitch class 7 must add exactly 6 and
    // 8. The merge below is the same test with the sides swapped, so steps hold in both
    // directions.
    if (nGone == 1 && nAdded == 2)
        return semitoneNeighbours(gone) == added;
    if (nGone == 2 && nAdded == 1)
        return semitoneNeighbours(added) == gone;
    return false;
}

const LinkList& linksOf(int scaleIndex)
{
    return tables().links[static_cast<std::size_t>(scaleAt(scaleIndex).index)];
}

Route routeBetween(int from, int to)
{
    return tables()
        .routes[static_cast<std::size_t>(scaleAt(from).index)][static_cast<std::size_t>(scaleAt(to).index)];
}
} // namespace music
