#include "processor/StateCodec.h"

#include "json/JsonBounds.h"
#include "processor/StateStreamCheck.h"

#include "diagnostics/DiagLog.h"

#include <map>
#include <string_view>

namespace helmdeck
{
namespace
{
juce::String indexed(const char* base, int index)
{
    return juce::String(base) + juce::String(index);
}

// A saved parameter value in 0..1; anything else (not a number, out of range) counts as 0.
float normalised(const juce::var& value)
{
    const double number = value;
    return number >= 0.0 && number <= 1.0 ? static_cast<float>(number) : 0.0f;
}

// Whether the name is the base followed by an index in decimal digits without leading zeros;
// index is -1 when it is beyond the sane limit, so that the entry is not kept.
bool indexOf(std::string_view name, std::string_view base, int& index)
{
    if (name.size() <= base.size() || name.substr(0, base.size()) != base)
        return false;
    const auto digits = name.substr(base.size());
    if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0'))
        return false;
    int value = 0;
    for (const char c : digits)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    // Beyond the sane limit: an indexed name still, but one that is not kept.
    index = value < maxSavedPorts ? value : -1;
    return true;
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
    // The triggers likewise only when not at their default, 0: a project saved with them off
    // keeps its bytes.
    for (const auto& [name, value] :
         {std::pair{"nextChord", saved.nextChord}, std::pair{"rndAdjacent", saved.rndAdjacent},
          std::pair{"rndPivot", saved.rndPivot}})
        if (value != 0.0f)
            state.setProperty(name, static_cast<double>(value), nullptr);

    // Only when set, so that a project in a scale's own key keeps its bytes.
    if (saved.key.isNotEmpty())
        state.setProperty("key", saved.key, nullptr);

    juce::MemoryOutputStream stream(destData, false);
    state.writeToStream(stream);
}

std::optional<SavedState> decodeState(const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return std::nullopt;
    const auto properties = topLevelProperties(data, static_cast<size_t>(sizeInBytes));
    if (!properties)
        return std::nullopt;

    // One pass over the properties; a repeated name keeps its last value, as JUCE's reader does.
    // Indexed entries beyond the sane limit are not kept at all.
    std::map<std::string_view, juce::var> named;
    std::map<int, juce::String> openIds, deviceIds, deviceNames;
    for (const auto& property : *properties)
    {
        juce::MemoryInputStream in(property.value, property.valueSize, false);
        const auto read = [&in] { return juce::var::readFromStream(in); };
        int index = -1;
        const auto keep = [&](std::map<int, juce::String>& entries)
        {
            if (index >= 0)
                entries[index] = read().toString();
        };
        if (indexOf(property.name, "midiOutput", index))
            keep(openIds);
        else if (indexOf(property.name, "midiDeviceId", index))
            keep(deviceIds);
        else if (indexOf(property.name, "midiDeviceName", index))
            keep(deviceNames);
        else
            named[property.name] = read();
    }
    const auto get = [&named](std::string_view name, const juce::var& fallback = {})
    {
        const auto found = named.find(name);
        return found != named.end() ? found->second : fallback;
    };
    const auto entry = [](const std::map<int, juce::String>& entries, int index)
    {
        const auto found = entries.find(index);
        return found != entries.end() ? found->second : juce::String();
    };
    // A count asks for no more entries than the state has properties, and for no more than the
    // sane limit.
    const auto count = [&](std::string_view name)
    {
        const int saved = get(name, 0);
        if (saved > maxSavedPorts)
            DiagLog::log("Saved state: " + juce::String(juce::CharPointer_UTF8(name.data()), name.size()) +
                         " " + juce::String(saved) + " is more than " + juce::String(maxSavedPorts) +
                         ": the rest are left out");
        return juce::jlimit(0, juce::jmin(static_cast<int>(properties->size()), maxSavedPorts), saved);
    };

    SavedState saved;
    saved.scaleName = get("scaleName", "major").toString();
    saved.scaleRoot = get("root", 0);
    saved.paramScaleRoot = get("paramScaleRoot", 0);
    saved.paramScaleClass = get("paramScaleClass", 1);

    const int numOpen = count("midiOutputCount");
    for (int i = 0; i < numOpen; ++i)
        saved.openOutputs.add(entry(openIds, i));

    const int numDevices = count("midiDeviceMapCount");
    for (int i = 0; i < numDevices; ++i)
        saved.devices.push_back({entry(deviceIds, i), entry(deviceNames, i)});

    saved.outputSettings = get("midiOutputsSettings").toString();

    saved.chordName = get("chordName").toString();
    if (saved.chordName.isNotEmpty())
    {
        saved.chordRoot = get("chordRoot", 0);
        saved.chordPitchClasses =
            static_cast<juce::uint16>(static_cast<int>(get("chordPitchClasses", 0)) & 0xFFFF);
    }

    saved.nextChordSettings = get("nextChordSettings").toString();
    saved.tablature = get("tablature").toString();
    saved.sketchpadNodesJson = get("sketchpadNodes").toString();
    saved.sketchpadNodeIndex = get("sketchpadNodeIndex", 0);
    saved.scaleAnnouncementOnDawOutput = static_cast<int>(get("dawScaleAnnouncement", 1)) != 0;
    saved.nextChord = normalised(get("nextChord", 0.0));
    saved.rndAdjacent = normalised(get("rndAdjacent", 0.0));
    saved.rndPivot = normalised(get("rndPivot", 0.0));
    saved.key = get("key").toString();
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

    auto parsed = json::parseWithinBounds(settings);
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
