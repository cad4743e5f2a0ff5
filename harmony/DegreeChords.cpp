/*
 * Stacks every other note of a scale's table row and derives from the stack the intervals, the
 * absolute pitch classes and the chord type. chordOnDegree fills the DegreeChord; name and
 * voiceInChordOctave then read it, with typeIndex -1 standing for no chord.
 */
#include "harmony/DegreeChords.h"

#include "harmony/ChordCatalogue.h"
#include "harmony/ScaleModel.h"

namespace harmony
{
const juce::String& DegreeChord::name() const
{
    return chordName(root, typeIndex);
}

juce::uint16 scalePitchClassMask(int scaleRoot, int scaleClass)
{
    if (scaleClass < 0 || scaleClass >= numScaleClasses)
        return 0;
    juce::uint16 mask = 0;
    // The second modulo keeps the shift in 0..11 for a negative root too: 0 + -1 becomes 11.
    for (const int p : scalePitchClassTable[static_cast<size_t>(scaleClass)])
        mask = static_cast<juce::uint16>(mask | (1u << (((p + scaleRoot) % 12 + 12) % 12)));
    return mask;
}

DegreeChord chordOnDegree(int scaleRoot, int scaleClass, int pitchClass, int noteCount)
{
    DegreeChord chord;
    if (scaleClass < 0 || scaleClass >= numScaleClasses || pitchClass < 0 || pitchClass >= 12)
        return chord;

    // Scale notes in ascending cyclic order from the scale's root; the table lists them so.
    const auto& scale = scalePitchClassTable[static_cast<size_t>(scaleClass)];
    const int relative = ((pitchClass - scaleRoot) % 12 + 12) % 12;
    int degree = -1;
    for (int i = 0; i < scale.count; ++i)
        if (scale.pitchClasses[static_cast<size_t>(i)] == relative)
            degree = i;
    if (degree < 0)
        return chord;

    const int count = noteCount == 4 ? 4 : 3;
    juce::uint16 intervals = 0;
    int previous = -1;
    for (int k = 0; k < count; ++k)
    {
        // Wraps at the end of the scale. For B in C diatonic (degree 6) the indices are 6, 1, 3,
        // 5, the tones 11, 2, 5, 9 and the intervals 0, 3, 6, 10: "m7b5".
        const int tone = scale.pitchClasses[static_cast<size_t>((degree + 2 * k) % scale.count)];
        int interval = ((tone - relative) % 12 + 12) % 12;
        while (interval <= previous)
            interval += 12;
        chord.stack[static_cast<size_t>(k)] = interval;
        // Folded into one octave, so a fourth note at 12 sets bit 0 again and the mask still
        // matches the triad.
        intervals = static_cast<juce::uint16>(intervals | (1u << (interval % 12)));
        chord.pitchClasses =
            static_cast<juce::uint16>(chord.pitchClasses | (1u << ((pitchClass + interval) % 12)));
        previous = interval;
    }
    chord.root = pitchClass;
    chord.noteCount = count;
    chord.typeIndex = chordTypeForIntervals(intervals);
    // Resets everything, so that an invalid chord carries no half-filled stack or pitch classes.
    if (chord.typeIndex < 0)
        chord = DegreeChord{};
    return chord;
}

int voiceInChordOctave(const DegreeChord& chord, std::array<int, 4>& notes)
{
    if (!chord.isValid())
        return 0;
    // The widest stack reaches 59 + 12 + 12, well inside 127: every note is written.
    for (int k = 0; k < chord.noteCount; ++k)
        notes[static_cast<size_t>(k)] = lowestChordRoot + chord.root + chord.stack[static_cast<size_t>(k)];
    return chord.noteCount;
}
} // namespace harmony
