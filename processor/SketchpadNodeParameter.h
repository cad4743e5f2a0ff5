#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace helmdeck
{
class PageState;
}

// The Sketchpad Node choice ("None", "Node 1" .. "Node 10"), whose text shows the label of
// the node it selects once the page has defined one.
class SketchpadNodeParameter : public juce::AudioParameterChoice
{
public:
    SketchpadNodeParameter();
    ~SketchpadNodeParameter() override;
    // Sets the choice index, as the base class's assignment does.
    SketchpadNodeParameter& operator=(int newIndex)
    {
        juce::AudioParameterChoice::operator=(newIndex);
        return *this;
    }

    juce::String getText(float normalisedValue, int maximumStringLength) const override;

    // Where the node labels come from; set once by the processor that owns the parameter.
    std::atomic<const helmdeck::PageState*> owner{nullptr};
};
