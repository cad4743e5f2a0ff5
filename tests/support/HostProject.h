#pragma once

#include "processor/StateCodec.h"
#include "support/TempFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace testsupport
{
// A project as a VST3 host keeps it: the plug-in's saved state inside the host's own wrapping,
// written to a file of the folder, for helmdeck-host's --load-state. An empty file when it
// cannot be written, which the host then refuses.
inline juce::File hostProjectFile(const TempFolder& folder, const char* name,
                                  const helmdeck::SavedState& state)
{
    juce::MemoryBlock pluginState;
    helmdeck::encodeState(state, pluginState);
    juce::XmlElement host("VST3PluginState");
    host.createNewChildElement("IComponent")->addTextElement(pluginState.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(host, hostState);
    const auto file = folder.child(name);
    file.replaceWithData(hostState.getData(), hostState.getSize());
    return file;
}
} // namespace testsupport
