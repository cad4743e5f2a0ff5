/*
 * Turns the page's settings text into output configs, kept in the order of the text. Each array
 * element is read by itself, so an unusable one is dropped without losing its neighbours.
 */
#include "midi/MidiOutputSettings.h"

#include "harmony/NoteGeneration.h"
#include "json/JsonBounds.h"

namespace midi
{
juce::String outputTypeForCode(juce::int64 code)
{
    // The page's codes 0..5 name the first six output kinds (chord_pitch_classes has no code).
    constexpr auto coded = static_cast<juce::int64>(harmony::OutputKind::abletonScaleAwareness);
    // Compared as 64-bit before the cast, so a huge code cannot wrap into a valid kind.
    if (code >= 0 && code <= coded)
        return harmony::outputTypeToken(static_cast<harmony::OutputKind>(code));
    return "unknown";
}

namespace
{
juce::String typeText(const juce::var& value)
{
    // Only integers are looked up; text is kept unchecked, and a missing type becomes empty text,
    // which the parser drops.
    if (value.isInt() || value.isInt64())
        return outputTypeForCode(static_cast<juce::int64>(value));
    return value.toString();
}
} // namespace

juce::Array<MidiOutputConfig> parseMidiOutputsSettingsText(const juce::String& json, bool* cut)
{
    juce::Array<MidiOutputConfig> configs;
    // Cleared before the early returns, so the caller never reads a stale flag.
    if (cut != nullptr)
        *cut = false;
    if (json.isEmpty())
        return configs;

    const auto parsed = helmdeck::json::parseWithinBounds(json);
    const auto* elements = parsed.getArray();
    if (elements == nullptr)
        return configs;

    for (const auto& element : *elements)
    {
        const auto* object = element.getDynamicObject();
        if (object == nullptr)
            continue;

        MidiOutputConfig config;
        config.type = typeText(object->getProperty("type"));
        config.outputPortId = object->getProperty("outputPortId").toString();
        // A missing key reads as void, which converts to 0.
        config.channel = static_cast<int>(object->getProperty("channel"));
        config.octave = static_cast<int>(object->getProperty("octave"));
        if (config.type.isEmpty() || config.outputPortId.isEmpty())
            continue;
        // Tested after the drop check: 128 usable elements followed by unusable ones leave cut
        // false, and only a 129th usable one sets it.
        if (configs.size() == maxOutputs)
        {
            if (cut != nullptr)
                *cut = true;
            break;
        }
        configs.add(std::move(config));
    }
    return configs;
}
} // namespace midi
