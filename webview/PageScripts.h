#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <optional>

// The scripts the plug-in puts into the page and the texts it pushes there.
namespace pagescripts
{
// Injected scripts, embedded from webview/scripts at build time.
juce::String pluginModeInitScript();
juce::String messageShimScript();
juce::String drainScript();

enum class Watcher
{
    scale,
    chord,
    midiOutputs,
    availableChords,
    availableScales,
    availablePivotModulations,
    nextChordSettings,
    tablature,
    sketchpadNodes,
    sketchpadSelection
};
juce::String watcherScript(Watcher watcher);

// Escapes a value for a single-quoted script string.
juce::String escapeForSingleQuotes(const juce::String& text);

// Pushed scripts. The saved-text pushes give nothing unless the text is exactly one JSON value.
// The port list: the DAW track (the plug-in's own MIDI output) first, then the system's ports.
juce::String portListScript(const juce::Array<juce::MidiDeviceInfo>& ports);
// Whether the scale announcement goes out on the DAW track: "setDawScaleAnnouncement".
juce::String dawScaleAnnouncementScript(bool announce);
// The project's key ("f_diatonic:D"): "setKey", and window.__pendingKey for a page not yet listening.
juce::String keyScript(const juce::String& token);
std::optional<juce::String> savedMidiOutputsScript(const juce::String& midiOutputsSettings);
std::optional<juce::String> savedNextChordSettingsScript(const juce::String& nextChordSettings);
std::optional<juce::String> savedTablatureScript(const juce::String& tablature);
// The project's sketchpad: an empty text is the empty list "[]"; a text that is not a JSON array
// gives nothing.
std::optional<juce::String> savedSketchpadNodesScript(const juce::String& sketchpadNodes);
juce::String chordScript(const juce::String& chordName);
// The same with the voicing the plug-in sounds for it (MIDI notes), which the page then shows;
// an empty voicing is left out (the page voices the chord itself).
juce::String chordScript(const juce::String& chordName, const juce::Array<int>& voicing);
juce::String hostScaleScript(const juce::String& scaleName);
juce::String processorScaleScript(const juce::String& scaleName);
juce::String tempoScript(double bpm);
juce::String sketchpadNodeScript(const juce::String& nodeId, int index);
// The answer to "saveMidiFile": the file written, or why none was.
juce::String midiFileSavedScript(const juce::String& path);
juce::String midiFileNotSavedScript(const juce::String& reason);
juce::String versionScript(const juce::String& version, const juce::String& buildStamp);
juce::String buildBadgeScript(const juce::String& badgeText);
} // namespace pagescripts
