#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// Reading and writing hosted parameters through their texts, the way a host's generic
// editor does.
namespace host
{
inline constexpr int parameterTextLength = 1024;

// Parameters with at most this many steps have their every text listed and matched.
inline constexpr int maxListedSteps = 128;

bool hasListedChoices(const juce::AudioProcessorParameter& parameter);

// The text of every step, from normalised 0 to 1 (only for parameters with listed choices).
juce::StringArray choiceTexts(const juce::AudioProcessorParameter& parameter);

juce::String textAt(const juce::AudioProcessorParameter& parameter, float normalisedValue);

struct ResolvedValue
{
    std::optional<float> normalised;
    juce::String error;
};

// VALUE as one of the parameter's texts (case-insensitive; a two-step parameter also takes
// 0/1, off/on, false/true, no/yes) or as "norm:X" with X from 0 to 1. A parameter without
// listed choices takes whatever its own text parsing makes of VALUE.
ResolvedValue resolveValue(const juce::AudioProcessorParameter& parameter, const juce::String& value);
} // namespace host
