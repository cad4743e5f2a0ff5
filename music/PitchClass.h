#pragma once

#include <bitset>

// Pitch-class arithmetic every part of the theory core shares.
namespace music
{
// The pitch class of any note or interval, negative ones included.
constexpr int mod12(int n)
{
    return ((n % 12) + 12) % 12;
}

// How many pitch classes a twelve-bit mask holds (how far two scales' notes lie apart, for one).
inline int pitchClassCount(unsigned mask)
{
    return static_cast<int>(std::bitset<12>(mask & 0xfffu).count());
}
} // namespace music
