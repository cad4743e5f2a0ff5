#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace helmdeck
{
// What the processor tells the outside: the scale announcement notes queued for the host's MIDI
// output, and the editor's notifications of what the triggers picked.
class ProcessorEvents
{
public:
    using NameHandler = std::function<void(const juce::String&)>;
    using NodeHandler = std::function<void(int, const juce::String&)>;

    // Queues the announcement of a scale for the next block: note-on channel 1 with the root
    // (0..11), then note-on channel 2 with Ableton Live's scale index (0..34) when there is one.
    void queueScaleAnnouncement(int root, int abletonScaleIndex);
    // Moves the queued events into the block's MIDI. A zero-sample block (hosts send them to
    // flush parameters) has nowhere to put events: they stay queued for the next block.
    void deliverHostMidi(juce::MidiBuffer& blockMidi, int numSamples);

    // Installed and emptied by the editor, fired by block processing.
    void setNotificationCallbacks(NameHandler chordTriggered, NameHandler scaleTriggered,
                                  NodeHandler sketchpadNodeSelected);
    void clearNotificationCallbacks();
    void notifyChordTriggered(const juce::String& name);
    void notifyScaleTriggered(const juce::String& name);
    void notifySketchpadNodeSelected(int index, const juce::String& id);

    // Public so that the processor can keep the names its callers know; new code uses the calls
    // above. pendingHostMidi is guarded by pendingHostMidiLock, the handlers by notificationLock.
    juce::MidiBuffer pendingHostMidi;
    juce::CriticalSection pendingHostMidiLock;
    NameHandler onChordTriggered;
    NameHandler onScaleTriggered;
    NodeHandler onSketchpadNodeSelected;
    juce::CriticalSection notificationLock;
};
} // namespace helmdeck
