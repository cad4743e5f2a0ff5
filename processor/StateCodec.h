#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace helmdeck
{
// Everything a saved project holds of one instance. Decoded values are already converted the
// way the saved format reads them (absent properties take their defaults); range checks are the
// restorer's, since an out-of-range value leaves the current one alone.
struct SavedState
{
    struct Port
    {
        juce::String identifier;
        juce::String name;
    };

    juce::String scaleName{"major"};
    int scaleRoot = 0;
    int paramScaleRoot = 0;
    int paramScaleClass = 1;
    juce::StringArray openOutputs; // identifiers, in the order saved
    std::vector<Port> devices;     // the system's port list at save time
    juce::String outputSettings;   // empty: not saved
    juce::String chordName;        // empty: no chord saved, the next three are not either
    int chordRoot = 0;
    juce::uint16 chordPitchClasses = 0;
    juce::String nextChordSettings;  // empty: not saved
    juce::String tablature;          // empty: not saved
    juce::String sketchpadNodesJson; // empty: not saved
    int sketchpadNodeIndex = 0;
    bool scaleAnnouncementOnDawOutput = true; // absent (older projects): on
    // The three trigger parameters' values as the host set them (normalised, 0..1: on from 0.5),
    // so that a host gets back exactly the values it saved; absent (older projects): off.
    float nextChord = 0.0f;
    float rndAdjacent = 0.0f;
    float rndPivot = 0.0f;
    // The key the chords are read in ("f_diatonic:D"), beside the scale; empty (older projects,
    // and the scale's own root): the scale from its root.
    juce::String key;
};

// The most open ports, and the most ports of the system's list, that a saved state restores: far
// more than any machine has, few enough that restoring them costs next to nothing.
inline constexpr int maxSavedPorts = 1024;

// The bytes of a saved state: one value tree "HarmoviaState" in JUCE's binary stream format,
// properties in a fixed order. Replaces destData's contents.
void encodeState(const SavedState& state, juce::MemoryBlock& destData);

// Nothing when the bytes are not one complete value tree (checked before JUCE reads them, see
// StateStreamCheck.h).
std::optional<SavedState> decodeState(const void* data, int sizeInBytes);

// Port identifiers can change between sessions; names usually do not. Rewrites each output's
// "outputPortId" whose saved port now has another identifier under the same name. Settings that
// are a JSON array come back in JUCE's JSON layout even when nothing changed; any other text
// comes back as it is.
juce::String remapOutputPorts(const juce::String& settings, const std::vector<SavedState::Port>& savedPorts,
                              const juce::Array<juce::MidiDeviceInfo>& currentPorts);
} // namespace helmdeck
