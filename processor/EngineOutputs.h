#pragma once

#include "harmony/NoteGeneration.h"
#include "midi/MidiOutputConfig.h"
#include "midi/NoteSet.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

namespace helmdeck
{
// One output's destination and the set of notes it sounds there, found once when the settings
// arrive, so that generation neither builds keys nor looks them up.
struct OutputKey
{
    juce::String outputPortId;
    int channel = 0;
    NoteSet* sounding = nullptr; // into OutputSettingsBuilder's storage
};

// A sounding set with its destination, in key order ("<port>:<channel>"), so that ending notes
// parses no key. Sets of outputs that left the settings stay listed: their notes end too.
struct SoundingSet
{
    juce::String key;
    juce::String portId;
    int channel = 0; // clamped to 0..15
    bool onDawTrack = false;
    NoteSet* notes = nullptr; // into OutputSettingsBuilder's storage
};

// Everything the engine needs for new output settings, built off the audio thread so that
// taking it in allocates nothing: the engine swaps its own fields with these, and the payload,
// now holding the old ones, goes back to be freed where it was built.
struct OutputSettings
{
    juce::String text;
    juce::Array<MidiOutputConfig> configs;
    std::vector<harmony::OutputKind> kinds; // one per configuration, parsed from its type once
    std::vector<OutputKey> keys;            // one per configuration
    std::vector<SoundingSet> sets;          // every set known so far
    bool dawOutputsChanged = false;         // what plays on the DAW track left or changed
};

// The handing side's half of the outputs: it keeps the storage of every sounding set (never
// freed while the engine lives, so the pointers the engine holds stay valid) and the settings it
// built last, which the engine takes in the same order. Never the audio thread; the caller
// serialises the calls.
class OutputSettingsBuilder
{
public:
    // Parses the settings text (the JSON work) and logs a list cut short; any thread.
    static std::unique_ptr<OutputSettings> parse(const juce::String& text);
    // Completes a parsed payload with its keys and sets, against the settings built before it.
    void complete(OutputSettings& settings);

private:
    std::map<juce::String, std::unique_ptr<NoteSet>> storage; // entries are never erased
    std::vector<SoundingSet> sets;
    juce::Array<MidiOutputConfig> lastConfigs;
};
} // namespace helmdeck
