#pragma once

#include "music/Scales.h"

#include <array>
#include <cstdint>

// The map of the 57 scales: two scales are neighbours when one note moves by a semitone, or one
// note splits into both its semitone neighbours (and the reverse merge), so scales of six, seven
// and eight notes join one map. The hexatonic scales have no such step (every note already has a
// semitone neighbour), so each is linked instead, as a "bridge", to the scales nearest it by
// pitch-class difference, both ways. Built once when the library loads.
namespace music
{
struct Link
{
    int scale = 0;
    bool bridge = false; // false: a semitone step
};

struct LinkList
{
    int count = 0;
    std::array<Link, numScales> links{};

    const Link* begin() const { return links.data(); }
    const Link* end() const { return links.data() + count; }
    const Link& operator[](int i) const { return links[static_cast<std::size_t>(i)]; }
};

struct Route
{
    int distance = -1; // links from the start, -1 when the map does not reach the scale
    int bridges = 0;   // the fewest bridges on a shortest route
};

// True when mask b is mask a after one move, split or merge.
bool isSingleStep(std::uint16_t a, std::uint16_t b);
// Every scale the map links to this one: steps first, then bridges, each in scale order. Never
// empty.
const LinkList& linksOf(int scaleIndex);
// The shortest route from one scale to another.
Route routeBetween(int from, int to);
} // namespace music
