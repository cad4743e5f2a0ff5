#pragma once

#include <bitset>
#include <cstddef>

// Pitch-class arithmetic every part of the theory core shares.
namespace music
{
// The pitch class of any note or interval, negative ones included.
constexpr int mod12(int n)
{
    return ((n % 12) + 12) % 12;
}

// Where a pitch class stands among the first count entries of a list of pitch classes, or -1.
template <typename PitchClasses> int indexOfPitchClass(const PitchClasses& list, int count, int pitchClass)
{
    const int pc = mod12(pitchClass);
    for (int i = 0; i < count; ++i)
        if (list[static_cast<std::size_t>(i)] == pc)
            return i;
    return -1;
}

// How many pitch classes a twelve-bit mask holds (how far two scales' notes lie apart, for one).
inline int pitchClassCount(unsigned mask)
{
    return static_cast<int>(std::bitset<12>(mask & 0xfffu).count());
}
} // namespace music
