#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace host
{
// JUCE's VST3 host saves a plug-in as XML ("VST3PluginState") holding the component's and the
// controller's streams in base64. A JUCE plug-in's component stream is its own state followed
// by JUCE's private trailer (a zero int64, private data, its size, "JUCEPrivateData").
// Returns the plug-in's own bytes, or nothing when the blob has another shape.
std::optional<juce::MemoryBlock> pluginStateFromHostState(const juce::MemoryBlock& hostState);
} // namespace host
