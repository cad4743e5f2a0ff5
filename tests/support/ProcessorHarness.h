#pragma once

#include "processor/HarmoviaProcessor.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace testsupport
{
// A play head that reports a tempo, or a position without one, or nothing.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};
        PositionInfo info;
        if (bpm.has_value())
            info.setBpm(*bpm);
        return info;
    }

    bool hasPosition = true;
    std::optional<double> bpm = 120.0;
};

struct HostEvent
{
    int sample;
    std::vector<int> bytes;
    bool operator==(const HostEvent& other) const { return sample == other.sample && bytes == other.bytes; }
};

inline std::ostream& operator<<(std::ostream& out, const HostEvent& event)
{
    out << "@" << event.sample << ":";
    for (int b : event.bytes)
        out << " " << std::hex << b << std::dec;
    return out;
}

// Sixteen outputs on channels 0 to 15, the first eight on the DAW track, the others on ports A and
// B in pairs; scale notes and chord voicing outputs in turn, each at the octave `octaveOf` gives.
inline juce::String sixteenOutputsHalfOnTheDawTrack(const std::function<int(int)>& octaveOf)
{
    juce::String json = "[";
    for (int i = 0; i < 16; ++i)
        json << (i > 0 ? "," : "") << "{\"type\":" << (i % 2 == 0 ? "0" : "4") << ",\"outputPortId\":\""
             << (i < 8 ? juce::String("helmdeck:daw-track") : juce::String((i / 2) % 2 == 0 ? "A" : "B"))
             << "\",\"channel\":" << i << ",\"octave\":" << octaveOf(i) << "}";
    return json + "]";
}

// Runs one block as a host would and returns the MIDI the host receives from it.
inline std::vector<HostEvent> runBlock(HarmoviaProcessor& processor, int numSamples = 64,
                                       const juce::MidiBuffer& hostMidi = {})
{
    juce::AudioBuffer<float> audio(2, numSamples);
    audio.clear();
    juce::MidiBuffer midi(hostMidi);
    midi.ensureSize(2048); // as JUCE's VST3 wrapper reserves
    processor.processBlock(audio, midi);
    // As time passes after a block: the outbox's thread delivers the block's port sends and
    // log lines, and the editor's tick picks up what the block told it.
    processor.outbox.waitUntilDelivered();
    processor.events.deliverNotifications();
    std::vector<HostEvent> events;
    for (const auto metadata : midi)
        events.push_back(
            {metadata.samplePosition, std::vector<int>(metadata.data, metadata.data + metadata.numBytes)});
    return events;
}

// Takes the scale announcement events queued for the host, as the next block would deliver them.
inline std::vector<HostEvent> takeQueuedHostMidi(HarmoviaProcessor& processor)
{
    processor.events.takeRequestedAnnouncements();
    juce::MidiBuffer midi;
    midi.ensureSize(2048);
    helmdeck::BlockMidiWriter writer(midi, 0, 64);
    processor.events.deliverHostMidi(writer, processor.events.numQueuedHostEvents());
    std::vector<HostEvent> events;
    for (const auto metadata : midi)
        events.push_back(
            {metadata.samplePosition, std::vector<int>(metadata.data, metadata.data + metadata.numBytes)});
    return events;
}

inline void setChoice(HarmoviaProcessor& processor, const char* id, int index)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*>(processor.parameters.getParameter(id));
    *choice = index;
}

inline void setBool(HarmoviaProcessor& processor, const char* id, bool on)
{
    auto* flag = dynamic_cast<juce::AudioParameterBool*>(processor.parameters.getParameter(id));
    *flag = on;
}

inline int choiceIndex(HarmoviaProcessor& processor, const char* id)
{
    return dynamic_cast<juce::AudioParameterChoice*>(processor.parameters.getParameter(id))->getIndex();
}

inline AvailableChord chord(const char* name, int root, juce::uint16 mask)
{
    AvailableChord c;
    c.name = name;
    c.root = root;
    c.pitchClasses = mask;
    return c;
}

// A step of a progression the page sent: a chord with a length, which plays whatever the scale
// (the scale's chords the page sends give way to the plug-in's own).
inline AvailableChord progressionStep(const char* name, int root, juce::uint16 mask, double beats = 4.0)
{
    auto c = chord(name, root, mask);
    c.beats = beats;
    return c;
}

inline HarmoviaProcessor::SketchpadNode node(const char* id, const char* scaleLabel)
{
    HarmoviaProcessor::SketchpadNode n;
    n.id = id;
    n.scaleLabel = scaleLabel;
    return n;
}
} // namespace testsupport
