#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SketchpadNodeParameter;

namespace helmdeck
{
// The processor's automatable parameters, typed, so that no caller looks one up by its ID.
// Filled while the layout is built; the processor's parameter tree owns them and they live as
// long as the processor.
struct ProcessorParameters
{
    juce::AudioParameterChoice* scaleRoot = nullptr;
    juce::AudioParameterChoice* scaleClass = nullptr;
    juce::AudioParameterBool* nextChord = nullptr;
    juce::AudioParameterBool* rndAdjacent = nullptr;
    juce::AudioParameterBool* rndPivot = nullptr;
    SketchpadNodeParameter* sketchpadNode = nullptr;

    // The layout of the parameter tree, in the order the host lists them; fills the fields.
    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
};
} // namespace helmdeck
