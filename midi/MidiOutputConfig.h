#pragma once

#include <juce_core/juce_core.h>

// One configured output: which port, which channel, what it plays and how far it is shifted.
struct MidiOutputConfig
{
    juce::String type;
    juce::String outputPortId;
    int channel = 0; // 0-based; clamped only when a message is built
    int octave = 0;  // semitones added to every note (not octaves)
};
