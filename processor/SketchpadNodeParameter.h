#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class HarmoviaProcessor;

// The Sketchpad Node choice ("None", "Node 1" .. "Node 10"), whose text shows the label of
// the node it selects once the page has defined one.
class SketchpadNodeParameter : public juce::AudioParameterChoice
{
public:
    SketchpadNodeParameter();
    ~SketchpadNodeParameter() override;

    juce::String getText(float normalisedValue, int maximumStringLength) const override;

    std::atomic<HarmoviaProcessor*> owner{nullptr};
};
