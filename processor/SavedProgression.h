#pragma once

#include "processor/PageState.h"

namespace helmdeck
{
// The progression as a project keeps it: the page's tablature holds one column per progression
// step (source "progression", with chord name, root, pitch classes and voicing). A restored
// instance rebuilds its chord list from them, so that Next Chord and the progression in time with
// the host play it before the editor was ever opened. Columns that are not well formed are
// skipped; a step lasts its own "beats" (1 to 16 quarter notes) when the column has them, else
// beatsPerChord. Empty when there is no progression.
juce::Array<AvailableChord> progressionFromTablature(const juce::String& tablatureJson, int beatsPerChord);
} // namespace helmdeck
