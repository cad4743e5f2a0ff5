#pragma once

#include "HostOptions.h"
#include "HostPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace host
{
// Process exit codes.
inline constexpr int exitOk = 0;
inline constexpr int exitFailure = 1; // the bundle, the plug-in or a state file failed
inline constexpr int exitUsage = 2;   // the command line asks for something that does not exist

// One hosted plug-in instance driven through the steps the command line asks for: load,
// describe, restore, set, run, save. Runs on the message thread. New steps go into run().
class HostSession
{
public:
    explicit HostSession(HostOptions hostOptions);
    ~HostSession();

    int run();

private:
    bool load();
    void printDescription() const;
    void printParameters() const;
    bool checkParameterNames() const;
    bool loadState();
    bool applyAssignments(int beforeBlock);
    bool runBlocks();
    void printMidiOut(int block, const juce::MidiBuffer& midi);
    bool showEditor();
    bool saveState();
    void printValues() const;

    // The plug-in's own parameters: everything before JUCE's Bypass (or, without one,
    // everything but the hidden MIDI CC parameters).
    juce::Array<juce::AudioProcessorParameter*> ownParameters() const;
    juce::AudioProcessorParameter* findParameter(const juce::String& name) const;

    HostOptions options;
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<HostPlayHead> playHead;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    int midiOutCount = 0;
};
} // namespace host
