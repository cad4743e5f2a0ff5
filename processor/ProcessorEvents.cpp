/*
 * Scale announcements reach the host's MIDI in two stages: a request made off the audio thread
 * waits in its own queue, a block moves it into the main queue, and delivery then drains that into
 * the block. Notifications take a separate queue to whichever handlers are installed. Both MIDI
 * stages look at the front message first and pop it only once it has been accepted, so a refusal
 * loses nothing.
 */
#include "processor/ProcessorEvents.h"

namespace helmdeck
{
ProcessorEvents::ProcessorEvents() = default;

namespace
{
// Each half is checked on its own, so an out-of-range value just omits its note. Root 2 with index
// 34 queues 0x90 note 2, then 0x91 note 34; root 2 with index -1 queues only the first.
void pushAnnouncement(FixedCapacityQueue<ShortMidiMessage>& queue, int root, int abletonScaleIndex)
{
    if (juce::isPositiveAndBelow(root, 12))
        queue.push(ShortMidiMessage::of(0x90, root, 0x7F));
    if (juce::isPositiveAndNotGreaterThan(abletonScaleIndex, 34))
        queue.push(ShortMidiMessage::of(0x91, abletonScaleIndex, 0x7F));
}
} // namespace

void ProcessorEvents::queueScaleAnnouncement(int root, int abletonScaleIndex)
{
    if (scaleAnnouncementOn.load())
        pushAnnouncement(announcements, root, abletonScaleIndex);
}

void ProcessorEvents::requestScaleAnnouncement(int root, int abletonScaleIndex)
{
    if (scaleAnnouncementOn.load())
        pushAnnouncement(requestedAnnouncements, root, abletonScaleIndex);
}

void ProcessorEvents::takeRequestedAnnouncements()
{
    // What does not fit waits for a later block, in order.
    while (auto* message = requestedAnnouncements.front())
    {
        // Copied before it is popped: when the main queue is full, the message is still at the
        // front for the next call.
        if (!announcements.push(*message))
            return;
        ShortMidiMessage taken;
        requestedAnnouncements.pop(taken);
    }
}

void ProcessorEvents::deliverHostMidi(BlockMidiWriter& blockMidi, int limit)
{
    // With a limit of 0 or less nothing is delivered. Messages beyond the limit stay queued in
    // order.
    for (int delivered = 0; delivered < limit; ++delivered)
    {
        auto* message = announcements.front();
        if (message == nullptr)
            return;
        if (!blockMidi.add(*message, BlockMidiWriter::offTheAudioThread, 0))
            return;
        ShortMidiMessage taken;
        announcements.pop(taken);
    }
}

void ProcessorEvents::setNotificationCallbacks(NameHandler chordTriggered, NameHandler scaleTriggered,
                                               NodeHandler sketchpadNodeSelected)
{
    // Emptied before the new handlers go in, so they don't receive picks queued earlier. This pops
    // from the same end as deliverNotifications, so both belong on one thread.
    discardNotifications();
    const juce::ScopedLock lock(notificationLock);
    onChordTriggered = std::move(chordTriggered);
    onScaleTriggered = std::move(scaleTriggered);
    onSketchpadNodeSelected = std::move(sketchpadNodeSelected);
}

void ProcessorEvents::clearNotificationCallbacks()
{
    // Declared outside the locked scope, so the old handlers and whatever they captured are
    // destroyed after the lock is released.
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
    notifications.push({Notification::Kind::chord, name, 0});
}

void ProcessorEvents::notifyScaleTriggered(const juce::String& name)
{
    notifications.push({Notification::Kind::scale, name, 0});
}

void ProcessorEvents::notifySketchpadNodeSelected(int index, const juce::String& id)
{
    notifications.push({Notification::Kind::sketchpadNode, id, index});
}

void ProcessorEvents::deliverNotifications()
{
    Notification notification;
    while (notifications.pop(notification))
    {
        // Taken anew for each notification and held through the handler's call, so another thread
        // can't replace a handler while it runs. A notification without a matching handler is
        // still consumed.
        const juce::ScopedLock lock(notificationLock);
        switch (notification.kind)
        {
        case Notification::Kind::chord:
            if (onChordTriggered)
                onChordTriggered(notification.text);
            break;
        case Notification::Kind::scale:
            if (onScaleTriggered)
                onScaleTriggered(notification.text);
            break;
        case Notification::Kind::sketchpadNode:
            if (onSketchpadNodeSelected)
                onSketchpadNodeSelected(notification.index, notification.text);
            break;
        }
    }
}

bool ProcessorEvents::hasNotificationCallbacks() const
{
    const juce::ScopedLock lock(notificationLock);
    return onChordTriggered != nullptr || onScaleTriggered != nullptr || onSketchpadNodeSelected != nullptr;
}

void ProcessorEvents::discardNotifications()
{
    Notification notification;
    while (notifications.pop(notification))
    {
    }
}
} // namespace helmdeck
