/*
 * Works out which MIDI notes an output should sound for the current scale and chord, and
 * translates between output kinds and their type texts. computeDesiredNotes picks the source
 * values by kind and passes each through addIfPlayable, which adds the offset and drops what MIDI
 * cannot hold. The functions keep no state; results go into the caller's vector.
 */
#include "harmony/NoteGeneration.h"

#include "harmony/ScaleModel.h"
#include "music/PitchClass.h"
#include "music/Scales.h"

#include <array>
#include <bitset>

namespace harmony
{
namespace
{
// In the order of OutputKind, which is the order of the page's numeric output codes.
constexpr std::array<const char*, static_cast<size_t>(OutputKind::silent)> outputTypeTokens{
    "current_scale_pitch_classes",    "current_scale_root",      "current_scale_class", "current_chord_root",
    "current_chord_original_voicing", "ableton_scale_awareness", "chord_pitch_classes"};
} // namespace

// silent has the index just past the table's end, so it takes the "unknown" branch.
const char* outputTypeToken(OutputKind kind)
{
    const auto index = static_cast<size_t>(kind);
    return index < outputTypeTokens.size() ? outputTypeTokens[index] : "unknown";
}

OutputKind outputKindForType(const juce::String& type)
{
    for (size_t i = 0; i < outputTypeTokens.size(); ++i)
        if (type == outputTypeTokens[i])
            return static_cast<OutputKind>(i);
    return OutputKind::silent;
}

// The awareness output belongs here because its notes come from the scale's root and class alone.
bool isScaleOutput(OutputKind kind)
{
    return kind == OutputKind::scalePitchClasses || kind == OutputKind::scaleRoot ||
           kind == OutputKind::scaleClass || kind == OutputKind::abletonScaleAwareness;
}

namespace
{
void addIfPlayable(std::vector<int>& out, int octave, juce::int64 note)
{
    // 64-bit, so that an extreme octave from the page cannot overflow.
    const juce::int64 candidate = static_cast<juce::int64>(octave) + note;
    if (candidate >= 0 && candidate <= 127)
        out.push_back(static_cast<int>(candidate));
}

// Notes come out ascending: a mask with bits 0, 4 and 7 set and an octave of 60 gives 60, 64, 67.
void addMaskNotes(std::vector<int>& out, int octave, juce::uint16 mask)
{
    for (int i = 0; i < 12; ++i)
        if ((mask >> i) & 1)
            addIfPlayable(out, octave, i);
}
} // namespace

void computeDesiredNotes(OutputKind kind, int octave, const NoteContext& context, std::vector<int>& out)
{
    // Clearing keeps the vector's capacity, so a reused vector need not allocate again.
    out.clear();
    switch (kind)
    {
    case OutputKind::scalePitchClasses:
        if (const int root = music::mod12(context.scaleRoot),
            index = music::scaleIndexOf(root, context.scaleClass);
            index >= 0)
        {
            // Upwards from the Scale Root, which a symmetric scale's own root may lie below.
            const auto& scale = music::scaleAt(index);
            // The degrees are read in a circle from the root's own position: with 7 notes and
            // first at 2, the order is 2, 3, 4, 5, 6, 0, 1.
            const int first = scale.degreeOf(root);
            for (int k = 0; k < scale.noteCount; ++k)
                addIfPlayable(out, octave, scale.degrees[static_cast<size_t>((first + k) % scale.noteCount)]);
        }
        break;
    case OutputKind::scaleRoot:
        addIfPlayable(out, octave, context.scaleRoot);
        break;
    // The choice index itself is sent as a note: class 3 with an octave of 24 gives note 27.
    case OutputKind::scaleClass:
        addIfPlayable(out, octave, context.scaleClass);
        break;
    case OutputKind::chordRoot:
        addIfPlayable(out, octave, context.chordRoot);
        break;
    case OutputKind::chordVoicing:
        // Without a voicing the chord's pitch classes stand in, so the output still plays the
        // chord.
        if (context.chordVoicing.isEmpty())
            addMaskNotes(out, octave, context.chordPitchClasses);
        else
            for (int v : context.chordVoicing)
                addIfPlayable(out, octave, v);
        break;
    case OutputKind::abletonScaleAwareness:
        // Root and scale travel as two notes, the second raised by 12 to keep it clear of the
        // roots 0 to 11: root 2 and index 3 with an octave of 0 give 2 and 15. A class with no
        // index leaves the output empty.
        if (const int index = abletonScaleIndexOfClass(context.scaleClass); index >= 0)
        {
            addIfPlayable(out, octave, context.scaleRoot);
            addIfPlayable(out, octave, 12 + static_cast<juce::int64>(index));
        }
        break;
    case OutputKind::chordPitchClasses:
        addMaskNotes(out, octave, context.chordPitchClasses);
        break;
    case OutputKind::silent:
        break;
    }
}

} // namespace harmony
