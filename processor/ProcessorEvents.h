#pragma once

#include "midi/BlockMidiWriter.h"
#include "midi/FixedCapacityQueue.h"
#include "midi/ShortMidiMessage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>

namespace helmdeck
{
// What the processor tells the outside: the scale announcement notes queued for the host's MIDI
// output, and the editor's notifications of what the triggers picked. Neither end of either
// queue allocates or waits, so block processing can use them.
class ProcessorEvents
{
public:
    using NameHandler = std::function<void(const juce::String&)>;
    using NodeHandler = std::function<void(int, const juce::String&)>;

    ProcessorEvents();

    // Queues the announcement of a scale for the next block: note-on channel 1 with the root
    // (0..11), then note-on channel 2 with Ableton Live's scale index (0..34) when there is one.
    // Nothing is queued while the announcement is switched off. The audio thread only.
    void queueScaleAnnouncement(int root, int abletonScaleIndex);
    // The same from one other thread (the page's, on the message thread): it waits in a queue of
    // its own, so that each queue has one writer, until a block takes it in.
    void requestScaleAnnouncement(int root, int abletonScaleIndex);
    // The audio thread, at the start of a block: the requested announcements join the queue.
    void takeRequestedAnnouncements();
    // Moves the queued events into the block's MIDI (the audio thread). A zero-sample block
    // (hosts send them to flush parameters) has nowhere to put events: they stay queued.
    // At most `limit` events: a block delivers what was queued before it began.
    void deliverHostMidi(BlockMidiWriter& blockMidi, int limit);
    // How many events are queued now (the audio thread).
    int numQueuedHostEvents() const { return announcements.size(); }

    // Whether the scale announcement goes out on the plug-in's MIDI output at all (saved with
    // the project; on unless the musician switched it off).
    void setScaleAnnouncementOn(bool on) { scaleAnnouncementOn.store(on); }
    bool isScaleAnnouncementOn() const { return scaleAnnouncementOn.load(); }

    // Installed and emptied by the editor on the message thread. Installing drops what was
    // queued while no editor listened.
    void setNotificationCallbacks(NameHandler chordTriggered, NameHandler scaleTriggered,
                                  NodeHandler sketchpadNodeSelected);
    void clearNotificationCallbacks();
    // Block processing queues what the triggers picked (one writer: the audio thread); a full
    // queue drops the notification.
    void notifyChordTriggered(const juce::String& name);
    void notifyScaleTriggered(const juce::String& name);
    void notifySketchpadNodeSelected(int index, const juce::String& id);
    // The editor's tick hands the queued notifications to the handlers, in order, on the
    // message thread.
    void deliverNotifications();
    // Whether any handler is installed (an editor listens).
    bool hasNotificationCallbacks() const;

private:
    // The handlers, called on the message thread by deliverNotifications; guarded by
    // notificationLock.
    NameHandler onChordTriggered;
    NameHandler onScaleTriggered;
    NodeHandler onSketchpadNodeSelected;
    mutable juce::CriticalSection notificationLock;

    struct Notification
    {
        enum class Kind
        {
            chord,
            scale,
            sketchpadNode
        } kind = Kind::chord;
        juce::String text; // shared with the caller's, not copied
        int index = 0;
    };
    void discardNotifications();

    FixedCapacityQueue<ShortMidiMessage> announcements{256};
    FixedCapacityQueue<ShortMidiMessage> requestedAnnouncements{256};
    std::atomic<bool> scaleAnnouncementOn{true};
    FixedCapacityQueue<Notification> notifications{256};
};
} // namespace helmdeck
