#pragma once

#include "music/Chords.h"

#include <juce_core/juce_core.h>

// The theory core's exchanged chord names as JUCE texts, for the audio thread: every root and
// quality's name ("F#m7b5") is built together on first use and lives as long as the program, so
// a copy of one made in a block only bumps a reference count.
namespace harmony
{
// The name music::chordName gives the chord; empty text for a slash chord or an invalid one.
const juce::String& chordNameText(const music::Chord& chord);
} // namespace harmony
