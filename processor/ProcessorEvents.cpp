#include "processor/ProcessorEvents.h"

namespace helmdeck
{
void ProcessorEvents::queueScaleAnnouncement(int root, int abletonScaleIndex)
{
    const juce::ScopedLock lock(pendingHostMidiLock);
    if (juce::isPositiveAndBelow(root, 12))
        pendingHostMidi.addEvent(juce::MidiMessage(0x90, root, 0x7F), 0);
    if (juce::isPositiveAndNotGreaterThan(abletonScaleIndex, 34))
        pendingHostMidi.addEvent(juce::MidiMessage(0x91, abletonScaleIndex, 0x7F), 0);
}

void ProcessorEvents::deliverHostMidi(juce::MidiBuffer& blockMidi, int numSamples)
{
    const juce::ScopedLock lock(pendingHostMidiLock);
    if (numSamples == 0 || pendingHostMidi.isEmpty())
        return;
    for (const auto metadata : pendingHostMidi)
    {
        if (metadata.samplePosition < 0)
            continue;
        if (numSamples > 0 && metadata.samplePosition >= numSamples)
            break;
        blockMidi.addEvent(metadata.data, metadata.numBytes, metadata.samplePosition);
    }
    pendingHostMidi.clear();
}

void ProcessorEvents::setNotificationCallbacks(NameHandler chordTriggered, NameHandler scaleTriggered,
                                               NodeHandler sketchpadNodeSelected)
{
    const juce::ScopedLock lock(notificationLock);
    onChordTriggered = std::move(chordTriggered);
    onScaleTriggered = std::move(scaleTriggered);
    onSketchpadNodeSelected = std::move(sketchpadNodeSelected);
}

void ProcessorEvents::clearNotificationCallbacks()
{
    // The old handlers are destroyed outside the lock, so the audio thread never waits on that.
    NameHandler chord, scale;
    NodeHandler node;
    {
        const juce::ScopedLock lock(notificationLock);
        std::swap(chord, onChordTriggered);
        std::swap(scale, onScaleTriggered);
        std::swap(node, onSketchpadNodeSelected);
    }
}

void ProcessorEvents::notifyChordTriggered(const juce::String& name)
{
    const juce::ScopedLock lock(notificationLock);
    if (onChordTriggered)
        onChordTriggered(name);
}

void ProcessorEvents::notifyScaleTriggered(const juce::String& name)
{
    const juce::ScopedLock lock(notificationLock);
    if (onScaleTriggered)
        onScaleTriggered(name);
}

void ProcessorEvents::notifySketchpadNodeSelected(int index, const juce::String& id)
{
    const juce::ScopedLock lock(notificationLock);
    if (onSketchpadNodeSelected)
        onSketchpadNodeSelected(index, id);
}
} // namespace helmdeck
