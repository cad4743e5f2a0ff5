#pragma once

#include <juce_core/juce_core.h>

#include <bitset>
#include <set>
#include <vector>

// What one configured output plays for the current chord and scale, and how its sounding notes
// move to the new ones. Pure functions: the processor owns the state and does the sending.
namespace harmony
{
enum class OutputKind
{
    scalePitchClasses,
    scaleRoot,
    scaleClass,
    chordRoot,
    chordVoicing,
    abletonScaleAwareness,
    chordPitchClasses,
    silent // any type text we do not know, including "unknown"
};

OutputKind outputKindForType(const juce::String& type);
// The type text of a kind ("current_chord_root"); "unknown" for silent.
const char* outputTypeToken(OutputKind kind);

// Scale outputs are refreshed only when a generation includes them (after a scale change).
bool isScaleOutput(OutputKind kind);

struct NoteContext
{
    int scaleRoot = 0;
    int scaleClass = 1; // the Scale Class choice index
    int chordRoot = 0;
    juce::uint16 chordPitchClasses = 0;
    const juce::Array<int>& chordVoicing;
};

// Replaces out with the output's desired notes, in playing order; octave is a semitone offset.
// Notes outside 0..127 are dropped. Allocates only when out is too small.
void computeDesiredNotes(OutputKind kind, int octave, const NoteContext& context, std::vector<int>& out);

// offs: every sounding note that is not desired, ascending. ons: every desired entry that is
// not sounding, in desired order (an entry listed twice is taken twice). desired holds 0..127.
// sounding is any set of ints that iterates in ascending order (std::set, or a bit set).
template <typename SoundingNotes>
void computeNoteDelta(const SoundingNotes& sounding, const std::vector<int>& desired, std::vector<int>& offs,
                      std::vector<int>& ons)
{
    std::bitset<128> wanted, playing;
    for (int note : desired)
        wanted.set(static_cast<size_t>(note));

    offs.clear();
    for (int note : sounding)
    {
        // Sounding sets only ever hold notes that passed the range check.
        if (note >= 0 && note <= 127)
        {
            playing.set(static_cast<size_t>(note));
            if (!wanted.test(static_cast<size_t>(note)))
                offs.push_back(note);
        }
    }

    ons.clear();
    for (int note : desired)
        if (!playing.test(static_cast<size_t>(note)))
            ons.push_back(note);
}
} // namespace harmony
