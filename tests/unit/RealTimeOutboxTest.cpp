/*
 * Checks that messages written by one thread come out on the outbox's delivery thread in order,
 * and what happens when the queue or the log ring runs full. Most outbox tests hand callbacks that
 * record into a Delivered, write from the test's thread or one of their own, then wait for
 * delivery before reading the record. That wait has to come before the record's lock is taken,
 * since the callbacks need the same lock. Two tests hold a callback at a closed gate to keep the
 * queue full, and the last two drive the log ring alone, without any thread.
 */
#include "processor/RealTimeOutbox.h"
#include "support/AllocationCounter.h"
#include "support/SystemCallCounter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
using helmdeck::LogRecordRing;
using helmdeck::RealTimeOutbox;
using helmdeck::ShortMidiMessage;
using helmdeck::diagnostics::FixedLogLine;

// What the delivery thread delivered, in order.
struct Delivered
{
    // Guards the members below: the callbacks write them on the delivery thread while the test's
    // thread may read. A test may read them without it once the outbox has been destroyed.
    std::mutex lock;
    std::vector<std::pair<juce::String, std::vector<int>>> sends;
    juce::StringArray lines;
    std::vector<std::pair<std::uint64_t, juce::StringArray>> batches;
    std::thread::id deliveringThread;

    // The callbacks capture this object by pointer, so it must outlive the outbox that holds them.
    // The tests declare it before the outbox, which is therefore destroyed first.
    RealTimeOutbox::Delivery delivery()
    {
        return {[this](const juce::String& port, const juce::MidiMessage& message)
                {
                    const std::lock_guard<std::mutex> guard(lock);
                    deliveringThread = std::this_thread::get_id();
                    const auto* data = message.getRawData();
                    sends.push_back({port, std::vector<int>(data, data + message.getRawDataSize())});
                },
                [this](const char* line)
                {
                    const std::lock_guard<std::mutex> guard(lock);
                    lines.add(juce::String::fromUTF8(line));
                },
                [this](std::uint64_t ticket, const char* text, size_t size)
                {
                    juce::StringArray batch;
                    // The text is a run of lines, each ended by a zero byte that size includes.
                    // For "[A] one" and "[B] two", size is 16: start goes 0, 8, 16 and the loop
                    // ends with two lines. A size of 0 gives an empty batch, which is still
                    // recorded with its ticket.
                    for (size_t start = 0; start < size;)
                    {
                        batch.add(juce::String::fromUTF8(text + start));
                        start += std::strlen(text + start) + 1;
                    }
                    const std::lock_guard<std::mutex> guard(lock);
                    batches.push_back({ticket, batch});
                }};
    }
};

TEST(RealTimeOutbox, DeliversSendsAndLinesInOrderWhileTheWriterNeitherAllocatesNorWritesNorLocks)
{
    Delivered delivered;
    RealTimeOutbox outbox(delivered.delivery());
    // Built before the audio thread starts counting, so that making the strings is not charged to
    // the writer.
    const juce::String portA = "A", portB = "B";
    constexpr int numSends = 2000;

    std::uint64_t allocations = 0;
    system_call_counter::Counts calls;
    std::thread audio(
        [&]
        {
            // Both counters see just the thread they are created on, so they are made and read
            // inside the lambda; the delivery thread may allocate and lock as it likes.
            const allocation_counter::ScopedThreadCount allocating;
            const system_call_counter::ScopedThreadCount calling;
            for (int i = 0; i < numSends; ++i)
            {
                outbox.sendToPort(i % 2 == 0 ? portA : portB,
                                  ShortMidiMessage::of(0x90 | (i % 16), i % 128, 127));
                if (i % 100 == 0)
                {
                    FixedLogLine line;
                    line << "[C] line " << i << " of " << portA;
                    outbox.logLine(line);
                    outbox.wake();
                }
            }
            outbox.wake();
            allocations = allocating.count();
            calls = calling.count();
        });
    audio.join();
    // The join only proves that everything was handed over. This wait makes the sizes checked
    // below final.
    ASSERT_TRUE(outbox.waitUntilDelivered());

    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(calls.writes, 0u);
    EXPECT_EQ(calls.opens, 0u);
    EXPECT_EQ(calls.anyLocks(), 0u);

    const std::lock_guard<std::mutex> guard(delivered.lock);
    ASSERT_EQ(delivered.sends.size(), static_cast<size_t>(numSends));
    for (int i = 0; i < numSends; ++i)
    {
        EXPECT_EQ(delivered.sends[static_cast<size_t>(i)].first, i % 2 == 0 ? "A" : "B");
        EXPECT_EQ(delivered.sends[static_cast<size_t>(i)].second,
                  (std::vector<int>{0x90 | (i % 16), i % 128, 127}));
    }
    ASSERT_EQ(delivered.lines.size(), numSends / 100);
    for (int i = 0; i < delivered.lines.size(); ++i)
        EXPECT_EQ(delivered.lines[i], "[C] line " + juce::String(i * 100) + " of A");
    EXPECT_NE(delivered.deliveringThread, std::this_thread::get_id());
}

TEST(RealTimeOutbox, AtTheEndOfABlockItWakesOnlyForWhatTheBlockHandedOver)
{
    Delivered delivered;
    RealTimeOutbox outbox(delivered.delivery());
    const juce::String port = "A";
    // Counts the wake-ups the calling thread makes while it runs one block and the end-of-block
    // call after it, so the test's own thread stands in for the audio thread.
    const auto wakeUpsOf = [&outbox](auto&& block)
    {
        const system_call_counter::ScopedThreadCount calling;
        block();
        outbox.wakeForWhatWasWritten();
        return calling.count().wakeUps;
    };

    EXPECT_EQ(wakeUpsOf([] {}), 0u) << "a block that handed nothing over";
    EXPECT_EQ(wakeUpsOf([&] { outbox.retire("a chord name the block let go of"); }), 1u);
    ASSERT_TRUE(outbox.waitUntilDelivered());
    EXPECT_EQ(wakeUpsOf([] {}), 0u) << "the next block, after everything was delivered";
    // Once, or not at all when the thread is still awake from waitUntilDelivered's own wake-up.
    EXPECT_LE(wakeUpsOf([&] { outbox.sendToPort(port, ShortMidiMessage::of(0x90, 60, 100)); }), 1u);
    ASSERT_TRUE(outbox.waitUntilDelivered());

    const std::lock_guard<std::mutex> guard(delivered.lock);
    ASSERT_EQ(delivered.sends.size(), 1u);
    EXPECT_EQ(delivered.sends[0].second, (std::vector<int>{0x90, 60, 100}));
}

TEST(RealTimeOutbox, AGenerationBatchKeepsItsTicketEvenWhenItsLinesDoNotFit)
{
    Delivered delivered;
    {
        RealTimeOutbox outbox(delivered.delivery(), 16, LogRecordRing::ticketReserve + 1024);
        const std::string lines = std::string("[A] one") + '\0' + "[B] two" + '\0';
        outbox.logGenerationBatch(4, lines.data(), lines.size());
        const std::string huge(8000, 'x');
        // The extra byte is the terminator c_str() provides. These 8001 bytes are refused as text,
        // yet ticket 5 must still arrive, with an empty batch, and the loss is counted as one log
        // line.
        outbox.logGenerationBatch(5, huge.c_str(), huge.size() + 1);
        outbox.wake();
        ASSERT_TRUE(outbox.waitUntilDelivered());
    }
    ASSERT_EQ(delivered.batches.size(), 2u);
    EXPECT_EQ(delivered.batches[0].first, 4u);
    EXPECT_EQ(delivered.batches[0].second, juce::StringArray("[A] one", "[B] two"));
    EXPECT_EQ(delivered.batches[1].first, 5u);
    EXPECT_TRUE(delivered.batches[1].second.isEmpty());
    EXPECT_TRUE(
        delivered.lines.contains("[F] audio thread outbox full: dropped 0 MIDI send(s) and 1 log line(s)"))
        << delivered.lines.joinIntoString("\n");
}

TEST(RealTimeOutbox, WhenFullItDropsCountsAndReportsAndTheDestructorDeliversTheRest)
{
    std::mutex gate;
    // Locked before the outbox exists, so no delivery can slip through before the queue has
    // filled.
    std::unique_lock<std::mutex> holding(gate);
    Delivered delivered;
    auto delivery = delivered.delivery();
    // A copy of the recording callback, taken before the member is replaced; calling the member
    // itself from the new callback would not reach the recorder.
    const auto send = delivery.sendToPort;
    // The first delivery waits at the gate, so the queue fills behind it.
    delivery.sendToPort = [&gate, send](const juce::String& port, const juce::MidiMessage& message)
    {
        const std::lock_guard<std::mutex> passing(gate);
        send(port, message);
    };
    int accepted = 0;
    {
        RealTimeOutbox outbox(delivery, 8);
        const juce::String port = "A";
        // Send 0 is taken out and waits at the gate, sends 1 to 8 fill the eight places, and sends
        // 9 to 39 are refused: 9 accepted, 31 dropped. The pause after send 0 gives the delivery
        // thread time to free its place.
        for (int i = 0; i < 40; ++i)
        {
            accepted += outbox.sendToPort(port, ShortMidiMessage::of(0x90, i, 127)) ? 1 : 0;
            outbox.wake();
            if (i == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the first one is taken out
        }
        EXPECT_FALSE(outbox.isDelivered());
        // Must come before the scope ends: the destructor delivers what is queued, and would wait
        // forever behind a closed gate.
        holding.unlock();
    }
    EXPECT_EQ(accepted, 9); // the one being delivered and a full queue behind it
    EXPECT_EQ(delivered.sends.size(), 9u);
    EXPECT_TRUE(
        delivered.lines.contains("[F] audio thread outbox full: dropped 31 MIDI send(s) and 0 log line(s)"))
        << delivered.lines.joinIntoString("\n");
}

TEST(RealTimeOutbox, ASendFromAnotherThreadGoesBehindTheBlocksSendsAndWaitsOutAFullQueue)
{
    // The delivery thread is held at its first send, so that the blocks' sends stay queued.
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool open = false;
    std::vector<int> order;
    RealTimeOutbox::Delivery delivery{[&](const juce::String&, const juce::MidiMessage& message)
                                      {
                                          std::unique_lock<std::mutex> guard(gateLock);
                                          // Waiting releases gateLock, which lets the test's
                                          // thread take it to open the gate. Once open it stays
                                          // open, so later sends pass straight through.
                                          gateChanged.wait(guard, [&] { return open; });
                                          order.push_back(message.getRawData()[1]);
                                      },
                                      {},
                                      {}};
    RealTimeOutbox outbox(delivery, 4);
    const juce::String port = "A";
    for (int note = 60; note < 64; ++note)
        ASSERT_TRUE(outbox.sendToPort(port, ShortMidiMessage::of(0x90, note, 100)));
    outbox.wakeForWhatWasWritten();
    EXPECT_FALSE(outbox.allSendsDelivered());

    // The queue is full: the note-offs wait for room instead of being dropped.
    std::thread other(
        [&]
        {
            for (int note = 60; note < 64; ++note)
                outbox.sendBehindTheBlocks(port, ShortMidiMessage::of(0x80, note, 0));
        });
    {
        const std::lock_guard<std::mutex> guard(gateLock);
        open = true;
    }
    gateChanged.notify_all();
    // Joined before the wait below, so that all four note-offs have been queued by then. The order
    // must be the same whether or not the other thread found the queue full.
    other.join();
    ASSERT_TRUE(outbox.waitUntilDelivered());
    EXPECT_TRUE(outbox.allSendsDelivered());
    const std::lock_guard<std::mutex> guard(gateLock);
    // Only note numbers are kept: the first four are the note-ons, the second four the note-offs.
    EXPECT_EQ(order, (std::vector<int>{60, 61, 62, 63, 60, 61, 62, 63}));
}

TEST(LogRecordRing, RecordsComeOutWholeAcrossTheEndOfTheRing)
{
    LogRecordRing ring(LogRecordRing::ticketReserve + 100);
    LogRecordRing::Header header;
    std::vector<char> text;
    // Records of many lengths, so that header and text each wrap around at some point.
    for (int length = 0; length < 300; ++length)
    {
        // Lengths run 0 to 60 and start over, and the letter changes with each record, so bytes
        // left from an earlier one would show. Record 130 is eight times 'a'. Record 61 is empty
        // right after one of 60 characters, so pop must also shorten text.
        const std::string record(static_cast<size_t>(length % 61), static_cast<char>('a' + length % 26));
        ASSERT_TRUE(ring.push(LogRecordRing::Kind::processorLine, static_cast<std::uint64_t>(length),
                              record.data(), record.size()))
            << length;
        ASSERT_TRUE(ring.pop(header, text));
        EXPECT_EQ(header.ticket, static_cast<std::uint64_t>(length));
        EXPECT_EQ(std::string(text.begin(), text.end()), record);
    }
    EXPECT_FALSE(ring.pop(header, text));
}

TEST(LogRecordRing, KeepsRoomForTicketsWhenLinesFillIt)
{
    // Lines may use 64 bytes beyond the reserve. One of 40 fits, while two would need 80 even
    // before their headers, so the second is refused. The 256 tickets carry no text and must still
    // fit afterwards.
    LogRecordRing ring(LogRecordRing::ticketReserve + 64);
    const std::string line(40, 'x');
    EXPECT_TRUE(ring.push(LogRecordRing::Kind::processorLine, 0, line.data(), line.size()));
    EXPECT_FALSE(ring.push(LogRecordRing::Kind::generationBatch, 1, line.data(), line.size()));
    for (int i = 0; i < 256; ++i)
        EXPECT_TRUE(
            ring.push(LogRecordRing::Kind::generationTicket, static_cast<std::uint64_t>(i), nullptr, 0))
            << i;
}
} // namespace
