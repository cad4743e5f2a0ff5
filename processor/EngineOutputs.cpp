/*
 * Turns the text of the output settings into a payload the engine can swap in. The work is split
 * in two: parse reads only the text, while complete depends on the calls before it, taking note
 * sets from storage that outlives the payloads and comparing the configurations with the last
 * completed ones. Calls of complete must therefore run one at a time, in the order the engine
 * takes the payloads.
 */
#include "processor/EngineOutputs.h"

#include "diagnostics/DiagLog.h"
#include "midi/DawDestination.h"
#include "midi/MidiOutputSettings.h"

#include <algorithm>

namespace helmdeck
{
namespace
{
// What of the settings plays on the DAW track, in order: a change of it switches the track's
// notes off.
bool sameDawOutputs(const juce::Array<MidiOutputConfig>& before, const juce::Array<MidiOutputConfig>& after)
{
    const auto dawOnly = [](const juce::Array<MidiOutputConfig>& configs)
    {
        juce::Array<MidiOutputConfig> result;
        for (const auto& config : configs)
            if (isDawDestination(config.outputPortId))
                result.add(config);
        return result;
    };
    // With the port outputs dropped first, adding, removing or moving one of those leaves the
    // result true. DAW outputs are compared place by place, so swapping two that differ counts as
    // a change.
    const auto a = dawOnly(before), b = dawOnly(after);
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type || a[i].channel != b[i].channel || a[i].octave != b[i].octave)
            return false;
    return true;
}
} // namespace

std::unique_ptr<OutputSettings> OutputSettingsBuilder::parse(const juce::String& text)
{
    auto settings = std::make_unique<OutputSettings>();
    settings->text = text;
    bool cut = false;
    settings->configs = ::midi::parseMidiOutputsSettingsText(text, &cut);
    if (cut)
        DiagLog::log("MIDI output settings list more than " + juce::String(::midi::maxOutputs) +
                     " outputs: the rest are left out");
    settings->kinds.reserve(static_cast<size_t>(settings->configs.size()));
    for (const auto& config : settings->configs)
        settings->kinds.push_back(harmony::outputKindForType(config.type));
    return settings;
}

void OutputSettingsBuilder::complete(OutputSettings& settings)
{
    settings.keys.clear();
    settings.keys.reserve(static_cast<size_t>(settings.configs.size()));
    for (const auto& config : settings.configs)
    {
        // The channel as configured, not clamped: channels 15 and 20 are two outputs.
        const auto key = config.outputPortId + ":" + juce::String(config.channel);
        // A new key gets a null entry here, so null means first seen. Configurations with the same
        // port and channel share one NoteSet.
        auto& stored = storage[key];
        if (stored == nullptr)
        {
            stored = std::make_unique<NoteSet>();
            // Keeps sets sorted as text, so "A:10" stands before "A:2".
            const auto place =
                std::lower_bound(sets.begin(), sets.end(), key,
                                 [](const SoundingSet& set, const juce::String& k) { return set.key < k; });
            sets.insert(place, {key, config.outputPortId, juce::jlimit(0, 15, config.channel),
                                isDawDestination(config.outputPortId), stored.get()});
        }
        settings.keys.push_back({config.outputPortId, config.channel, stored.get()});
    }
    settings.sets = sets;
    settings.dawOutputsChanged = !sameDawOutputs(lastConfigs, settings.configs);
    // Stored only after the comparison above, which would otherwise compare the settings with
    // themselves.
    lastConfigs = settings.configs;
}
} // namespace helmdeck
