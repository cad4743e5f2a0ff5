#pragma once

#include "diagnostics/FixedLogLine.h"
#include "midi/FixedCapacityQueue.h"
#include "midi/ShortMidiMessage.h"
#include "processor/LogRecordRing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <semaphore.h>

namespace helmdeck
{
// What the audio thread must not do itself, handed to a thread that may: sends to system MIDI
// ports (a device call) and log lines (a file write). Both go into fixed-capacity lock-free
// queues; a delivery thread, woken by a semaphore post (no lock), takes them out and delivers
// them in the order they were written, well within a millisecond of the block that made them.
class RealTimeOutbox
{
public:
    // How things are delivered, on the delivery thread.
    struct Delivery
    {
        std::function<void(const juce::String& portId, const juce::MidiMessage& message)> sendToPort;
        std::function<void(const char* utf8Line)> processorLine;
        // The NUL-ended lines of one serialised generation call, under its ticket (no text when
        // they did not fit).
        std::function<void(std::uint64_t ticket, const char* text, size_t size)> generationBatch;
    };

    // A scale change on 16 outputs sends a few hundred messages; this holds many of them.
    static constexpr int defaultSendCapacity = 16384;
    static constexpr int defaultLogBytes = 1 << 20;

    explicit RealTimeOutbox(Delivery delivery, int sendCapacity = defaultSendCapacity,
                            int logBytes = defaultLogBytes);
    // Delivers everything still queued, then ends the thread.
    ~RealTimeOutbox();

    // Writing ends, for one thread at a time (the audio thread). False when full: the item is
    // dropped, counted and reported in the log by the delivery thread.
    bool sendToPort(const juce::String& portId, const ShortMidiMessage& message) noexcept;
    bool logLine(const char* text, size_t size) noexcept;
    bool logLine(const diagnostics::FixedLogLine& line) noexcept { return logLine(line.data(), line.size()); }
    // Lines that do not fit still pass their ticket on, so later calls' lines are not held up.
    void logGenerationBatch(std::uint64_t ticket, const char* text, size_t size) noexcept;
    // Text the audio thread lets go of, so that its memory is freed on the delivery thread. When
    // the queue is full it is let go of here.
    void retire(juce::String text) noexcept
    {
        ++itemsWritten;
        retired.push(std::move(text));
    }

    // Wakes the delivery thread; call after writing. Lock-free (a semaphore post, and only when
    // the thread is not already awake for it).
    void wake() noexcept;
    // The writing thread, at the end of each block: wakes the delivery thread when anything was
    // written or retired since the last call, and costs nothing otherwise.
    void wakeForWhatWasWritten() noexcept
    {
        if (itemsWritten == itemsWrittenAtLastWake)
            return;
        itemsWrittenAtLastWake = itemsWritten;
        wake();
    }

    // For the engine's owner off the audio thread (no block runs): a message that must reach
    // its port after the sends still queued. Never dropped: a full queue is waited out here.
    void sendBehindTheBlocks(const juce::String& portId, const ShortMidiMessage& message);
    // True when every send written so far has been delivered.
    bool allSendsDelivered() const noexcept { return sendsDelivered.load() == sendsWritten.load(); }
    // True when everything written so far has been delivered.
    bool isDelivered() const noexcept
    {
        return sendsDelivered.load() == sendsWritten.load() && logsDelivered.load() == logsWritten.load();
    }
    // For other threads (never the audio thread): waits until everything written before the
    // call has been delivered, at most the limit. False when the limit ran out.
    bool waitUntilDelivered(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
    // Whether the delivery thread got the real-time priority it asks for (known once it runs).
    bool deliversInRealTime() const noexcept { return runsInRealTime.load(); }

private:
    struct PortSend
    {
        juce::String portId;
        ShortMidiMessage message;
    };

    void run();
    void deliverAll();
    void reportDrops();

    Delivery delivery;
    FixedCapacityQueue<PortSend> sends;
    FixedCapacityQueue<juce::String> retired{1024};
    LogRecordRing logs;
    // Counted before an item goes in (and taken back when it does not fit), so that what was
    // delivered never counts more than what was written. Sends and log lines apart: waiting
    // for the sends must not be fooled by a later line delivered first.
    std::atomic<std::uint64_t> sendsWritten{0}, sendsDelivered{0};
    std::atomic<std::uint64_t> logsWritten{0}, logsDelivered{0};
    std::atomic<int> droppedSends{0};
    std::atomic<int> droppedLines{0};
    std::atomic<bool> wakePending{false};
    // The writing thread's own count of what it handed over, for wakeForWhatWasWritten.
    std::uint64_t itemsWritten = 0, itemsWrittenAtLastWake = 0;
    std::atomic<bool> stopping{false};
    std::atomic<bool> runsInRealTime{false};
    std::vector<char> deliveredText; // the delivery thread's room for one log record
    sem_t wakeUp;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE(RealTimeOutbox)
};
} // namespace helmdeck
