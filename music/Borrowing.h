#pragma once

#include "music/Chords.h"

#include <array>

// Chords from outside the scale that still belong to its key (the scale read from its root, as
// the palette numbers it): triads borrowed from the parallel modes on the same tonic, and the
// secondary dominants of its degrees. Seven-note scales only: a symmetric scale has no tonic of
// this kind, and its lists are empty. Fixed-capacity values, no heap.
namespace music
{
// The parallel modes in the order they lend chords, the most borrowed from first.
inline constexpr int numParallelModes = 7;

struct BorrowedChord
{
    Chord chord;      // spelled letter by letter from the tonic, numbered against the key
    const char* mode; // "Aeolian", the first mode in lending order that holds it
};

struct BorrowedList
{
    int count = 0;
    std::array<BorrowedChord, numParallelModes * 7> chords{};

    const BorrowedChord* begin() const { return chords.data(); }
    const BorrowedChord* end() const { return chords.data() + count; }
    const BorrowedChord& operator[](int i) const { return chords[static_cast<std::size_t>(i)]; }
};

// Every triad of the parallel modes (Aeolian, Dorian, Mixolydian, Phrygian, Lydian, Locrian,
// Ionian) that the scale does not hold, each once, mode by mode and degree by degree.
void borrowedChords(const Scale& scale, BorrowedList& out);

struct SecondaryChord
{
    Chord chord;  // its numeral is its function: "V7/ii"
    Chord target; // the palette triad it resolves to
    int kind = 0; // 0 V, 1 V7, 2 vii°
};

struct SecondaryList
{
    int count = 0;
    std::array<SecondaryChord, 6 * 3> chords{};

    const SecondaryChord* begin() const { return chords.data(); }
    const SecondaryChord* end() const { return chords.data() + count; }
    const SecondaryChord& operator[](int i) const { return chords[static_cast<std::size_t>(i)]; }
};

// V/x, V7/x and vii°/x for every degree but the tonic whose triad is major or minor (a
// diminished or augmented triad is no key to lead into), degree by degree.
void secondaryDominants(const Scale& scale, SecondaryList& out);

// A root spelled a number of letters above a spelled note; when that letter needs a double
// accidental, the scale's own spelling of the pitch class.
Spelled spellLettersAbove(const Scale& scale, Spelled from, int letters, int pitchClass);
} // namespace music
