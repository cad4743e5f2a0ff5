/*
 * Turns the columns of a saved tablature into chord steps in one pass, keeping their order. A
 * column failing the name, root or pitch class list checks is dropped alone, while a bad entry
 * inside its lists is skipped and the step kept.
 */
#include "processor/SavedProgression.h"

#include "json/JsonBounds.h"
#include "processor/StepRhythmJson.h"

namespace helmdeck
{
namespace
{
bool wholeNumberIn(const juce::var& value, int lowest, int highest)
{
    // juce::var would convert text and booleans to numbers, so the type is tested first: "7" in
    // quotes is refused, 7 and 7.0 pass.
    if (!(value.isInt() || value.isInt64() || value.isDouble()))
        return false;
    const double number = value;
    return number == static_cast<double>(static_cast<int>(number)) && number >= lowest && number <= highest;
}
} // namespace

juce::Array<AvailableChord> progressionFromTablature(const juce::String& tablatureJson, int beatsPerChord)
{
    juce::Array<AvailableChord> steps;
    const auto parsed = json::parseWithinBounds(tablatureJson);
    const auto* columns = parsed.getArray();
    if (columns == nullptr)
        return steps;
    for (const auto& column : *columns)
    {
        if (column.getDynamicObject() == nullptr || column["source"].toString() != "progression")
            continue;
        const auto name = column["chord"];
        const auto* pitchClasses = column["pitchClasses"].getArray();
        if (!name.isString() || name.toString().isEmpty() || !wholeNumberIn(column["root"], 0, 11) ||
            pitchClasses == nullptr)
            continue;
        AvailableChord step;
        step.name = name.toString();
        step.root = static_cast<int>(column["root"]);
        // Sets one bit per pitch class: 0, 4 and 7 give 1 + 16 + 128 = 145. A duplicate sets the
        // same bit again.
        for (const auto& pitchClass : *pitchClasses)
            if (wholeNumberIn(pitchClass, 0, 11))
                step.pitchClasses =
                    static_cast<juce::uint16>(step.pitchClasses | (1u << static_cast<int>(pitchClass)));
        // The voicing is optional. Notes keep their order, and those past maxVoicingNotes are
        // dropped so the fixed array is not overrun.
        if (const auto* voicing = column["voicing"].getArray())
            for (const auto& note : *voicing)
                if (wholeNumberIn(note, 0, 127) && step.voicingSize < AvailableChord::maxVoicingNotes)
                    step.voicing[static_cast<size_t>(step.voicingSize++)] = static_cast<int>(note);
        // A step the musician gave its own length keeps it; the others last beatsPerChord.
        step.beats =
            wholeNumberIn(column["beats"], 1, 16) ? static_cast<double>(column["beats"]) : beatsPerChord;
        step.rhythm = stepRhythmFromJson(column["rhythm"]);
        steps.add(step);
    }
    return steps;
}
} // namespace helmdeck
