/*
 * Stands in for real MIDI outputs: a test declares devices, the code under test lists and opens
 * them, and the test reads back what was sent. The system object and the ports it hands out share
 * one record through shared pointers, so a port can still log after the system is gone. One mutex
 * in that record guards the devices, counters and event list. The readers return copies, so a
 * caller works on a snapshot without holding the lock.
 */
#pragma once

#include "midi/MidiPortSystem.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

// In-memory MIDI ports behind the processor's port seam. Lists the devices a test declares,
// opens only those, counts opens per identifier and records every event (open, message, close)
// in one global order with the message bytes. Safe to use from several threads; ports may
// outlive the system object.
class RecordingMidiPorts final : public MidiPortSystem
{
public:
    enum class EventKind
    {
        opened,
        message,
        closed
    };

    struct Event
    {
        EventKind kind;
        juce::String portId;
        std::vector<juce::uint8> bytes; // empty unless kind is message
        // The stamp carried by the MidiMessage itself; it stays 0.0 for opened and closed events.
        double timeStamp = 0.0;
        double receivedAtMs = 0.0; // juce::Time::getMillisecondCounterHiRes() when it arrived
    };

    RecordingMidiPorts() = default;
    explicit RecordingMidiPorts(std::initializer_list<const char*> identifiers)
    {
        for (const char* identifier : identifiers)
            addDevice(identifier);
    }

    // Without a name, identifier "A" is listed as "Port A". An identifier added twice is listed
    // twice, and openDevice then uses the first entry.
    void addDevice(const juce::String& identifier, const juce::String& name = {})
    {
        const std::lock_guard<std::mutex> guard(record->lock);
        record->devices.add(juce::MidiDeviceInfo(name.isEmpty() ? "Port " + identifier : name, identifier));
    }

    // Benchmarks count messages without keeping them.
    void setKeepMessages(bool keep)
    {
        const std::lock_guard<std::mutex> guard(record->lock);
        record->keepMessages = keep;
    }

    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override
    {
        const std::lock_guard<std::mutex> guard(record->lock);
        return record->devices;
    }

    // An undeclared identifier gives nullptr and leaves neither a count nor an event.
    std::unique_ptr<MidiOutputPort> openDevice(const juce::String& identifier) override
    {
        const std::lock_guard<std::mutex> guard(record->lock);
        for (const auto& device : record->devices)
        {
            if (device.identifier == identifier)
            {
                ++record->openCounts[identifier];
                record->events.push_back({EventKind::opened, identifier, {}, 0.0, now()});
                // The lock is still held here, so the Port constructor must not take it:
                // std::mutex is not recursive.
                return std::make_unique<Port>(record, identifier);
            }
        }
        return nullptr;
    }

    // Counts opens made so far, not ports open now: closing a port does not lower it. Using find
    // keeps a query for an unknown identifier from adding an entry.
    int openCount(const juce::String& identifier) const
    {
        const std::lock_guard<std::mutex> guard(record->lock);
        const auto found = record->openCounts.find(identifier);
        return found == record->openCounts.end() ? 0 : found->second;
    }

    std::vector<Event> events() const
    {
        const std::lock_guard<std::mutex> guard(record->lock);
        return record->events;
    }

    // The bytes of every message sent to one port, in order.
    std::vector<std::vector<juce::uint8>> messagesTo(const juce::String& identifier) const
    {
        const std::lock_guard<std::mutex> guard(record->lock);
        std::vector<std::vector<juce::uint8>> result;
        for (const auto& event : record->events)
            if (event.kind == EventKind::message && event.portId == identifier)
                result.push_back(event.bytes);
        return result;
    }

    // When the last message arrived (juce::Time::getMillisecondCounterHiRes()), kept or not.
    double lastMessageAtMs() const
    {
        const std::lock_guard<std::mutex> guard(record->lock);
        return record->lastMessageAtMs;
    }

    // Every message sent, to any port, whether kept or not.
    long long messageCount() const
    {
        const std::lock_guard<std::mutex> guard(record->lock);
        return record->messageCount;
    }

    // Empties the event list alone. After three messages and a clear, events() is empty but
    // messageCount() is still 3, and open counts and devices stay too.
    void clearEvents()
    {
        const std::lock_guard<std::mutex> guard(record->lock);
        record->events.clear();
    }

private:
    static double now() { return juce::Time::getMillisecondCounterHiRes(); }

    struct Record
    {
        mutable std::mutex lock;
        juce::Array<juce::MidiDeviceInfo> devices;
        std::map<juce::String, int> openCounts;
        std::vector<Event> events;
        long long messageCount = 0;
        double lastMessageAtMs = 0.0;
        bool keepMessages = true;
    };

    class Port final : public MidiOutputPort
    {
    public:
        Port(std::shared_ptr<Record> sharedRecord, juce::String identifier)
            : record(std::move(sharedRecord)), portId(std::move(identifier))
        {
        }

        // The close is logged when the port's owner destroys it; there is no separate close call.
        ~Port() override
        {
            const std::lock_guard<std::mutex> guard(record->lock);
            record->events.push_back({EventKind::closed, portId, {}, 0.0, now()});
        }

        void sendMessageNow(const juce::MidiMessage& message) override
        {
            const std::lock_guard<std::mutex> guard(record->lock);
            ++record->messageCount;
            // Count and time are updated before the early return, so they also cover messages
            // whose bytes are dropped.
            record->lastMessageAtMs = now();
            if (!record->keepMessages)
                return;
            const auto* data = message.getRawData();
            // The raw bytes belong to the message, so they are copied. The clock is read under the
            // lock, which keeps arrival times in list order.
            record->events.push_back({EventKind::message, portId,
                                      std::vector<juce::uint8>(data, data + message.getRawDataSize()),
                                      message.getTimeStamp(), now()});
        }

    private:
        std::shared_ptr<Record> record;
        juce::String portId;
    };

    std::shared_ptr<Record> record = std::make_shared<Record>();
};
