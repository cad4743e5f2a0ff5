/*
 * Turns an output's type text into an OutputKind, and that kind with the current chord and scale
 * into a list of MIDI notes. The text is compared only in outputKindForType; computeDesiredNotes
 * works from the kind alone. Each note it adds goes through addIfPlayable, which keeps the list
 * within 0..127, as computeNoteDelta needs for indexing its bit sets.
 */
#include "harmony/NoteGeneration.h"

#include "harmony/ScaleModel.h"

#include <array>
#include <bitset>

namespace harmony
{
OutputKind outputKindForType(const juce::String& type)
{
    struct Entry
    {
        const char* type;
        OutputKind kind;
    };
    static constexpr Entry table[] = {
        {"current_scale_pitch_classes", OutputKind::scalePitchClasses},
        {"current_scale_root", OutputKind::scaleRoot},
        {"current_scale_class", OutputKind::scaleClass},
        {"current_chord_root", OutputKind::chordRoot},
        {"current_chord_original_voicing", OutputKind::chordVoicing},
        {"ableton_scale_awareness", OutputKind::abletonScaleAwareness},
        {"chord_pitch_classes", OutputKind::chordPitchClasses},
    };
    // The match is exact, case included. Text without a row becomes silent, whose empty note list
    // makes computeNoteDelta end whatever that output still has sounding.
    for (const auto& entry : table)
        if (type == entry.type)
            return entry.kind;
    return OutputKind::silent;
}

bool isScaleOutput(OutputKind kind)
{
    // These are the kinds that computeDesiredNotes works out from scaleRoot or scaleClass; a new
    // kind that reads them belongs here as well.
    return kind == OutputKind::scalePitchClasses || kind == OutputKind::scaleRoot ||
           kind == OutputKind::scaleClass || kind == OutputKind::abletonScaleAwareness;
}

namespace
{
// Ableton's index of a class number, through its display name and token as the page knows them;
// worked out once so that generation does no text work.
int abletonIndexOfClass(int classIndex)
{
    // Filled by the first call, text work included; later calls only read it. Hexatonic has no row
    // in abletonScaleIndex, so its entry is -1.
    static const std::array<int, numScaleClasses> indices = []
    {
        std::array<int, numScaleClasses> result{};
        for (int k = 0; k < numScaleClasses; ++k)
            result[static_cast<size_t>(k)] =
                abletonScaleIndex(scaleClassTokenForDisplayName(scaleClassDisplayNames()[k]));
        return result;
    }();
    if (classIndex < 0 || classIndex >= numScaleClasses)
        return -1;
    return indices[static_cast<size_t>(classIndex)];
}

void addIfPlayable(std::vector<int>& out, int octave, juce::int64 note)
{
    // 64-bit, so that an extreme octave from the page cannot overflow.
    const juce::int64 candidate = static_cast<juce::int64>(octave) + note;
    // A note out of range is left out, not moved by an octave: offset 120 with pitch class 9 gives
    // 129 and adds nothing.
    if (candidate >= 0 && candidate <= 127)
        out.push_back(static_cast<int>(candidate));
}

void addMaskNotes(std::vector<int>& out, int octave, juce::uint16 mask)
{
    // Goes up from C, not from the chord's root: A minor (bits 0, 4, 9) at offset 60 gives 60, 64,
    // 69.
    for (int i = 0; i < 12; ++i)
        if ((mask >> i) & 1)
            addIfPlayable(out, octave, i);
}
} // namespace

void computeDesiredNotes(OutputKind kind, int octave, const NoteContext& context, std::vector<int>& out)
{
    out.clear();
    switch (kind)
    {
    case OutputKind::scalePitchClasses:
        // Follows the table from the scale's root, so the list need not ascend: G diatonic at
        // offset 48 gives 55, 57, 59, 48, 50, 52, 54.
        if (context.scaleClass >= 0 && context.scaleClass < numScaleClasses)
            for (int p : scalePitchClassTable[static_cast<size_t>(context.scaleClass)])
                addIfPlayable(out, octave, ((p + context.scaleRoot) % 12 + 12) % 12);
        break;
    case OutputKind::scaleRoot:
        addIfPlayable(out, octave, context.scaleRoot);
        break;
    case OutputKind::scaleClass:
        addIfPlayable(out, octave, context.scaleClass);
        break;
    case OutputKind::chordRoot:
        addIfPlayable(out, octave, context.chordRoot);
        break;
    case OutputKind::chordVoicing:
        // A stored voicing wins, and its values are shifted by the offset as they stand. Without
        // one, the chord's pitch classes are played instead.
        if (context.chordVoicing.isEmpty())
            addMaskNotes(out, octave, context.chordPitchClasses);
        else
            for (int v : context.chordVoicing)
                addIfPlayable(out, octave, v);
        break;
    case OutputKind::abletonScaleAwareness:
        // Sends a pair: the root, then 12 plus the scale index, which keeps the second note above
        // any root in 0..11. D harmonic minor (index 13) at offset 0 gives 2 and 25. A class
        // without an index adds neither note.
        if (const int index = abletonIndexOfClass(context.scaleClass); index >= 0)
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
