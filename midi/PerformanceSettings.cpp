/*
 * Carries the live-play settings between three forms: JSON text, the struct and a 23-bit word.
 * Reading the text starts from the struct's defaults and replaces only values that pass their type
 * and range checks, so what it returns fits the packed fields and survives pack and unpack
 * unchanged. Equality also goes through the packed word.
 */
#include "midi/PerformanceSettings.h"

#include "json/JsonBounds.h"

#include <utility>

namespace midi
{
namespace
{
bool readBool(const juce::var& object, const char* key, bool fallback)
{
    const auto value = object.getProperty(key, juce::var());
    // The number 1 or the text "true" is not a bool here and gives the fallback.
    return value.isBool() ? static_cast<bool>(value) : fallback;
}

// A whole number in range, else the fallback; texts and fractions are not taken.
int readInt(const juce::var& object, const char* key, int lowest, int highest, int fallback)
{
    const auto value = object.getProperty(key, juce::var());
    if (!(value.isInt() || value.isInt64() || value.isDouble()))
        return fallback;
    const double number = value;
    // 4.0 passes as 4, while 4.5 gives the fallback.
    if (number != static_cast<double>(static_cast<long long>(number)) || number < lowest || number > highest)
        return fallback;
    return static_cast<int>(number);
}
} // namespace

bool PerformanceSettings::operator==(const PerformanceSettings& other) const
{
    // A field left out of pack() would not count here; any triggerNotes other than 4 compares as
    // 3.
    return pack() == other.pack();
}

std::uint32_t PerformanceSettings::pack() const
{
    // Bits 0 to 3 hold the flags, 4 to 10 the lowest note, 11 to 17 the highest, 18 to 22 the
    // beats; unpack() must use the same shifts. The defaults give 4 + (36 << 4) + (59 << 11) + (4
    // << 18) = 1169988.
    return static_cast<std::uint32_t>(keyboardTriggers) | static_cast<std::uint32_t>(hostSync) << 1 |
           static_cast<std::uint32_t>(loop) << 2 | static_cast<std::uint32_t>(triggerNotes == 4) << 3 |
           static_cast<std::uint32_t>(zone.lowestNote & 0x7f) << 4 |
           static_cast<std::uint32_t>(zone.highestNote & 0x7f) << 11 |
           static_cast<std::uint32_t>(beatsPerChord & 0x1f) << 18;
}

PerformanceSettings PerformanceSettings::unpack(std::uint32_t word)
{
    PerformanceSettings settings;
    settings.keyboardTriggers = word & 1u;
    settings.hostSync = (word >> 1) & 1u;
    settings.loop = (word >> 2) & 1u;
    settings.triggerNotes = (word >> 3) & 1u ? 4 : 3;
    settings.zone.lowestNote = static_cast<int>((word >> 4) & 0x7f);
    settings.zone.highestNote = static_cast<int>((word >> 11) & 0x7f);
    settings.beatsPerChord = static_cast<int>((word >> 18) & 0x1f);
    return settings;
}

PerformanceSettings performanceSettingsFromText(const juce::String& nextChordSettingsJson)
{
    PerformanceSettings settings;
    juce::var object;
    if (helmdeck::json::parseWithinBounds(nextChordSettingsJson, object).failed() || !object.isObject())
        return settings;
    settings.keyboardTriggers = readBool(object, "keyboardTriggers", settings.keyboardTriggers);
    settings.zone.lowestNote = readInt(object, "triggerLowest", 0, 127, settings.zone.lowestNote);
    settings.zone.highestNote = readInt(object, "triggerHighest", 0, 127, settings.zone.highestNote);
    // Checked after defaults are filled in: "triggerLowest" 72 alone meets the default highest 59
    // and becomes 59..72.
    if (settings.zone.lowestNote > settings.zone.highestNote)
        std::swap(settings.zone.lowestNote, settings.zone.highestNote);
    settings.triggerNotes = readInt(object, "triggerNotes", 3, 4, settings.triggerNotes);
    settings.hostSync = readBool(object, "hostSync", settings.hostSync);
    settings.loop = readBool(object, "loop", settings.loop);
    settings.beatsPerChord = readInt(object, "beatsPerChord", 1, 16, settings.beatsPerChord);
    return settings;
}
} // namespace midi
