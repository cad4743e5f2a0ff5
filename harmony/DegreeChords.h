#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The chord a scale builds on one of its degrees: every other note of the scale stacked from
// that degree, three notes (a triad) or four (a seventh). Pure and allocation-free, so the audio
// thread builds the chord of a trigger key itself, with or without the page.
namespace harmony
{
struct DegreeChord
{
    int root = 0;       // the degree's pitch class, 0..11 (C = 0)
    int typeIndex = -1; // into chordTypes; -1: no chord
    int noteCount = 0;  // stacked notes, 3 or 4
    // Semitones above the root in stacking order, each above the one before. In the whole-tone
    // and hexatonic scales every other note comes back to the root after three notes, so their
    // fourth note is the root an octave up (12) and the chord keeps its triad's name.
    std::array<int, 4> stack{};
    juce::uint16 pitchClasses = 0; // absolute, bit i = pitch class i

    bool isValid() const { return typeIndex >= 0; }
    // The name the page gives this chord ("Dm7"); see chordName.
    const juce::String& name() const;
};

// Bit i set when pitch class i is in the scale of this root and class; 0 for a class out of
// range.
juce::uint16 scalePitchClassMask(int scaleRoot, int scaleClass);

// The chord that the scale (root 0..11, class 0..6) builds on pitchClass with noteCount notes
// (3 or 4; anything else is taken as 3). Invalid when pitchClass is not in the scale or the
// class is out of range.
DegreeChord chordOnDegree(int scaleRoot, int scaleClass, int pitchClass, int noteCount);

// The lowest note a triggered chord's root takes: C3 (middle C, 60, is C4). Roots stay in the
// octave C3..B3, 48..59, so chords sound in the same playable register wherever the trigger
// zone sits on the keyboard.
constexpr int lowestChordRoot = 48;

// The chord's notes with its root in the octave from lowestChordRoot and each next note the
// nearest one above the one before: a close voicing in root position. Returns how many notes
// were written into notes (0 for an invalid chord).
int voiceInChordOctave(const DegreeChord& chord, std::array<int, 4>& notes);
} // namespace harmony
