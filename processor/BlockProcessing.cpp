#include "processor/HarmoviaProcessor.h"

void HarmoviaProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Audio and host MIDI pass through untouched.
    juce::ignoreUnused(buffer, midiMessages);
}
