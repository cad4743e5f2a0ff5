#include "processor/StateCodec.h"

#include "processor/StateStreamCheck.h"

#include <map>

namespace helmdeck
{
namespace
{
juce::String indexed(const char* base, int index)
{
    return juce::String(base) + juce::String(index);
}

// A saved count never asks for more entries than the tree has properties.
int boundedCount(const juce::ValueTree& tree, const char* property)
{
    const int saved = tree.getProperty(property, 0);
    return juce::jlimit(0, tree.getNumProperties(), saved);
}
} // namespace

void encodeState(const SavedState& saved, juce::MemoryBlock& destData)
{
    juce::ValueTree state("HarmoviaState");
    state.setProperty("scaleName", saved.scaleName, nullptr);
    state.setProperty("root", saved.scaleRoot, nullptr);
    state.setProperty("paramScaleRoot", saved.paramScaleRoot, nullptr);
    state.setProperty("paramScaleClass", saved.paramScaleClass, nullptr);

    state.setProperty("midiOutputCount", saved.openOutputs.size(), nullptr);
    for (int i = 0; i < saved.openOutputs.size(); ++i)
        state.setProperty(indexed("midiOutput", i), saved.openOutputs[i], nullptr);

    const int numDevices = static_cast<int>(saved.devices.size());
    state.setProperty("midiDeviceMapCount", numDevices, nullptr);
    for (int i = 0; i < numDevices; ++i)
    {
        state.setProperty(indexed("midiDeviceId", i), saved.devices[(size_t)i].identifier, nullptr);
        state.setProperty(indexed("midiDeviceName", i), saved.devices[(size_t)i].name, nullptr);
    }

    if (saved.outputSettings.isNotEmpty())
        state.setProperty("midiOutputsSettings", saved.outputSettings, nullptr);

    if (saved.chordName.isNotEmpty())
    {
        state.setProperty("chordName", saved.chordName, nullptr);
        state.setProperty("chordRoot", saved.chordRoot, nullptr);
        state.setProperty("chordPitchClasses", (int)saved.chordPitchClasses, nullptr);
    }

    if (saved.nextChordSettings.isNotEmpty())
        state.setProperty("nextChordSettings", saved.nextChordSettings, nullptr);
    if (saved.tablature.isNotEmpty())
        state.setProperty("tablature", saved.tablature, nullptr);
    if (saved.sketchpadNodesJson.isNotEmpty())
        state.setProperty("sketchpadNodes", saved.sketchpadNodesJson, nullptr);

    state.setProperty("sketchpadNodeIndex", saved.sketchpadNodeIndex, nullptr);
    // Written only when switched off, so that a project that keeps the default saves the same
    // bytes as before the setting existed.
    if (!saved.scaleAnnouncementOnDawOutput)
        state.setProperty("dawScaleAnnouncement", 0, nullptr);

    juce::MemoryOutputStream stream(destData, false);
    state.writeToStream(stream);
}

std::optional<SavedState> decodeState(const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0 || !isCompleteValueTreeStream(data, static_cast<size_t>(sizeInBytes)))
        return std::nullopt;
    const auto state = juce::ValueTree::readFromData(data, static_cast<size_t>(sizeInBytes));
    if (!state.isValid())
        return std::nullopt;

    SavedState saved;
    saved.scaleName = state.getProperty("scaleName", "major").toString();
    saved.scaleRoot = state.getProperty("root", 0);
    saved.paramScaleRoot = state.getProperty("paramScaleRoot", 0);
    saved.paramScaleClass = state.getProperty("paramScaleClass", 1);

    const int numOpen = boundedCount(state, "midiOutputCount");
    for (int i = 0; i < numOpen; ++i)
        saved.openOutputs.add(state.getProperty(indexed("midiOutput", i)).toString());

    const int numDevices = boundedCount(state, "midiDeviceMapCount");
    for (int i = 0; i < numDevices; ++i)
        saved.devices.push_back({state.getProperty(indexed("midiDeviceId", i)).toString(),
                                 state.getProperty(indexed("midiDeviceName", i)).toString()});

    saved.outputSettings = state.getProperty("midiOutputsSettings").toString();

    saved.chordName = state.getProperty("chordName").toString();
    if (saved.chordName.isNotEmpty())
    {
        saved.chordRoot = state.getProperty("chordRoot", 0);
        saved.chordPitchClasses =
            static_cast<juce::uint16>(static_cast<int>(state.getProperty("chordPitchClasses", 0)) & 0xFFFF);
    }

    saved.nextChordSettings = state.getProperty("nextChordSettings").toString();
    saved.tablature = state.getProperty("tablature").toString();
    saved.sketchpadNodesJson = state.getProperty("sketchpadNodes").toString();
    saved.sketchpadNodeIndex = state.getProperty("sketchpadNodeIndex", 0);
    saved.scaleAnnouncementOnDawOutput = static_cast<int>(state.getProperty("dawScaleAnnouncement", 1)) != 0;
    return saved;
}

juce::String remapOutputPorts(const juce::String& settings, const std::vector<SavedState::Port>& savedPorts,
                              const juce::Array<juce::MidiDeviceInfo>& currentPorts)
{
    std::map<juce::String, juce::String> savedNames; // a repeated identifier keeps the last name
    for (const auto& port : savedPorts)
        if (port.identifier.isNotEmpty() && port.name.isNotEmpty())
            savedNames[port.identifier] = port.name;
    std::map<juce::String, juce::String> currentIds; // a repeated name keeps the last identifier
    for (const auto& device : currentPorts)
        currentIds[device.name] = device.identifier;

    auto parsed = juce::JSON::parse(settings);
    auto* elements = parsed.getArray();
    if (elements == nullptr)
        return settings;

    for (auto& element : *elements)
    {
        auto* object = element.getDynamicObject();
        if (object == nullptr)
            continue;
        const auto id = object->getProperty("outputPortId").toString();
        if (id.isEmpty())
            continue;
        const auto savedName = savedNames.find(id);
        if (savedName == savedNames.end())
            continue;
        const auto current = currentIds.find(savedName->second);
        if (current != currentIds.end() && current->second != id)
            object->setProperty("outputPortId", current->second);
    }
    return juce::JSON::toString(parsed);
}
} // namespace helmdeck
