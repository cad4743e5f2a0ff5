#include "processor/HarmoviaProcessor.h"

#include "processor/StateStreamCheck.h"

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

juce::var sketchpadNodesToJson(const juce::Array<HarmoviaProcessor::SketchpadNode>& nodes)
{
    juce::Array<juce::var> array;
    for (const auto& node : nodes)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty("id", node.id);
        object->setProperty("scaleId", node.scaleId);
        object->setProperty("scaleLabel", node.scaleLabel);
        object->setProperty("chordName", node.chordName);
        object->setProperty("chordLabel", node.chordLabel);
        object->setProperty("root", node.root);
        array.add(juce::var(object.release()));
    }
    return array;
}
} // namespace

void HarmoviaProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::ValueTree state("HarmoviaState");

    juce::String savedChordName, savedSettings;
    int savedChordRoot = 0;
    juce::uint16 savedChordPitchClasses = 0;
    {
        const juce::ScopedLock lock(generationLock);
        state.setProperty("scaleName", scaleName, nullptr);
        state.setProperty("root", currentScaleRoot, nullptr);
        savedChordName = chordName;
        savedChordRoot = chordRoot;
        savedChordPitchClasses = chordPitchClasses;
        savedSettings = midiOutputsSettings;
    }

    if (scaleRootParam != nullptr)
        state.setProperty("paramScaleRoot", scaleRootParam->getIndex(), nullptr);
    if (auto* classParam = getScaleClassParam())
        state.setProperty("paramScaleClass", classParam->getIndex(), nullptr);

    juce::StringArray openIds;
    {
        const juce::ScopedLock lock(outputsLock);
        for (const auto& entry : openOutputs)
            openIds.add(entry.first);
    }
    state.setProperty("midiOutputCount", openIds.size(), nullptr);
    for (int i = 0; i < openIds.size(); ++i)
        state.setProperty(indexed("midiOutput", i), openIds[i], nullptr);

    const auto devices = midiPorts->getAvailableDevices();
    state.setProperty("midiDeviceMapCount", devices.size(), nullptr);
    for (int i = 0; i < devices.size(); ++i)
    {
        state.setProperty(indexed("midiDeviceId", i), devices[i].identifier, nullptr);
        state.setProperty(indexed("midiDeviceName", i), devices[i].name, nullptr);
    }

    if (savedSettings.isNotEmpty())
        state.setProperty("midiOutputsSettings", savedSettings, nullptr);

    if (savedChordName.isNotEmpty())
    {
        state.setProperty("chordName", savedChordName, nullptr);
        state.setProperty("chordRoot", savedChordRoot, nullptr);
        state.setProperty("chordPitchClasses", (int)savedChordPitchClasses, nullptr);
    }

    const auto savedNextChordSettings = getNextChordSettings();
    if (savedNextChordSettings.isNotEmpty())
        state.setProperty("nextChordSettings", savedNextChordSettings, nullptr);
    const auto savedTablature = getTablature();
    if (savedTablature.isNotEmpty())
        state.setProperty("tablature", savedTablature, nullptr);

    juce::Array<SketchpadNode> nodes;
    {
        const juce::SpinLock::ScopedLockType lock(pageListsLock);
        nodes = sketchpadNodes;
    }
    if (!nodes.isEmpty())
        state.setProperty("sketchpadNodes", juce::JSON::toString(sketchpadNodesToJson(nodes)), nullptr);

    if (sketchpadNodeParam != nullptr)
        state.setProperty("sketchpadNodeIndex", sketchpadNodeParam->getIndex(), nullptr);

    juce::MemoryOutputStream stream(destData, false);
    state.writeToStream(stream);
}

void HarmoviaProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0 || !isCompleteValueTreeStream(data, static_cast<size_t>(sizeInBytes)))
        return;
    const auto state = juce::ValueTree::readFromData(data, static_cast<size_t>(sizeInBytes));
    if (!state.isValid())
        return;

    {
        const juce::ScopedLock lock(generationLock);
        scaleName = state.getProperty("scaleName", "major").toString();
        currentScaleRoot = state.getProperty("root", 0);
    }

    const int savedRoot = state.getProperty("paramScaleRoot", 0);
    if (scaleRootParam != nullptr && juce::isPositiveAndBelow(savedRoot, 12))
        *scaleRootParam = savedRoot;
    const int savedClass = state.getProperty("paramScaleClass", 1);
    if (auto* classParam = getScaleClassParam();
        classParam != nullptr && juce::isPositiveAndBelow(savedClass, 7))
        *classParam = savedClass;

    const int numOpen = boundedCount(state, "midiOutputCount");
    for (int i = 0; i < numOpen; ++i)
    {
        const auto identifier = state.getProperty(indexed("midiOutput", i)).toString();
        if (identifier.isNotEmpty())
            openMidiOutput(identifier);
    }

    const auto settings = state.getProperty("midiOutputsSettings").toString();
    if (settings.isNotEmpty())
    {
        // Port identifiers can change between sessions; names usually do not.
        std::map<juce::String, juce::String> savedNames;
        const int numSaved = boundedCount(state, "midiDeviceMapCount");
        for (int i = 0; i < numSaved; ++i)
        {
            const auto id = state.getProperty(indexed("midiDeviceId", i)).toString();
            const auto name = state.getProperty(indexed("midiDeviceName", i)).toString();
            if (id.isNotEmpty() && name.isNotEmpty())
                savedNames[id] = name;
        }
        std::map<juce::String, juce::String> currentIds;
        for (const auto& device : midiPorts->getAvailableDevices())
            currentIds[device.name] = device.identifier;

        auto parsed = juce::JSON::parse(settings);
        juce::String restored = settings;
        if (auto* elements = parsed.getArray())
        {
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
            restored = juce::JSON::toString(parsed);
        }

        const juce::ScopedLock lock(generationLock);
        midiOutputsSettings = restored;
        parseMidiOutputsSettings();
    }

    const auto savedChordName = state.getProperty("chordName").toString();
    if (savedChordName.isNotEmpty())
    {
        const juce::ScopedLock lock(generationLock);
        chordName = savedChordName;
        chordRoot = state.getProperty("chordRoot", 0);
        chordPitchClasses =
            static_cast<juce::uint16>(static_cast<int>(state.getProperty("chordPitchClasses", 0)) & 0xFFFF);
    }

    const auto savedNextChordSettings = state.getProperty("nextChordSettings").toString();
    if (savedNextChordSettings.isNotEmpty())
        setNextChordSettings(savedNextChordSettings);
    const auto savedTablature = state.getProperty("tablature").toString();
    if (savedTablature.isNotEmpty())
        setTablature(savedTablature);

    const auto savedNodes = state.getProperty("sketchpadNodes").toString();
    if (savedNodes.isNotEmpty())
        setSketchpadNodes(savedNodes);

    const int savedNodeIndex = state.getProperty("sketchpadNodeIndex", 0);
    if (sketchpadNodeParam != nullptr && juce::isPositiveAndBelow(savedNodeIndex, 11))
    {
        // Recorded first, so block processing does not take the restore for a new selection.
        selectedSketchpadNode.store(savedNodeIndex);
        *sketchpadNodeParam = savedNodeIndex;
    }
}
