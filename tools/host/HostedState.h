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

// Why a host state cannot be handed to the plug-in, or nothing when it can. Each stream's
// base64 text starts with its length in bytes, which JUCE's host allocates as written: -1 or
// 4294967295 there ends the host with std::bad_alloc. A length must be a plain decimal number
// that the text after it can hold.
std::optional<juce::String> damageInHostState(const juce::MemoryBlock& hostState);
} // namespace host
