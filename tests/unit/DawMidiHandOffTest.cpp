/*
 * Checks the queue that carries short MIDI messages from generation into the host's block buffer.
 * Messages are pushed with a block number and sample, and a BlockMidiWriter made for one block
 * places them when the queue is drained into it. Order is kept throughout: what does not fit the
 * host's buffer waits for a later block, and a full queue refuses note-ons but keeps note-offs.
 * The last test runs both ends on separate threads and replays the result to show that no note is
 * left unmatched.
 */
#include "midi/DawMidiHandOff.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace
{
using helmdeck::BlockMidiWriter;
using helmdeck::DawMidiHandOff;
using helmdeck::ShortMidiMessage;

ShortMidiMessage on(int channel, int note)
{
    return ShortMidiMessage::of(0x90 | channel, note, 127);
}
ShortMidiMessage off(int channel, int note)
{
    return ShortMidiMessage::of(0x80 | channel, note, 0);
}

// Bytes are held as int so that a failed comparison prints them as numbers, not characters.
struct Event
{
    int sample;
    std::vector<int> bytes;
    bool operator==(const Event& other) const { return sample == other.sample && bytes == other.bytes; }
};

std::ostream& operator<<(std::ostream& out, const Event& event)
{
    out << "@" << event.sample << ":";
    // Switches back to decimal after each byte, otherwise the sample of the next event would print
    // in hexadecimal.
    for (int b : event.bytes)
        out << " " << std::hex << b << std::dec;
    return out;
}

// Copies the bytes out, because the metadata points into the buffer and a later clear or refill
// would invalidate it.
std::vector<Event> eventsIn(const juce::MidiBuffer& buffer)
{
    std::vector<Event> events;
    for (const auto metadata : buffer)
        events.push_back(
            {metadata.samplePosition, std::vector<int>(metadata.data, metadata.data + metadata.numBytes)});
    return events;
}

// A block's MIDI buffer as JUCE's VST3 wrapper hands it over: room for 2048 bytes.
juce::MidiBuffer hostBuffer()
{
    juce::MidiBuffer buffer;
    // Reserving up front matters to the allocation count further down: clearing a MidiBuffer keeps
    // its storage, so refilling it to this size allocates nothing.
    buffer.ensureSize(static_cast<size_t>(BlockMidiWriter::hostReserveBytes));
    return buffer;
}

TEST(DawMidiHandOff, PlacesEventsAtTheirSampleOrAtTheStartOfTheBlock)
{
    struct Case
    {
        const char* what;
        std::uint32_t block;
        int sample;
        int expected;
    };
    const Case cases[] = {
        {"made off the audio thread: the start of the next block", DawMidiHandOff::nextBlock, 0, 0},
        {"made in this block: its own sample", 7, 40, 40},
        {"made in an earlier block and left over: the start", 6, 40, 0},
        {"past the block's end: its last sample", 7, 500, 63},
    };
    for (const auto& c : cases)
    {
        DawMidiHandOff handOff;
        ASSERT_TRUE(handOff.push(on(2, 60), c.block, c.sample));
        auto buffer = hostBuffer();
        // The writer stands for block 7 with 64 samples. A sample is honoured when the message
        // carries the same block number; sample 500 is limited to 64 - 1 = 63, and block 6 falls
        // back to 0.
        BlockMidiWriter writer(buffer, 7, 64);
        handOff.drainInto(writer);
        EXPECT_EQ(eventsIn(buffer), (std::vector<Event>{{c.expected, {0x92, 60, 127}}})) << c.what;
        EXPECT_TRUE(handOff.isEmpty()) << c.what;
    }
}

TEST(DawMidiHandOff, NeverPutsALaterEventBeforeAnEarlierOne)
{
    // A call at sample 30 after one at sample 50 in the same block: its note-off must not land
    // before the note-on it ends.
    DawMidiHandOff handOff;
    handOff.push(on(0, 60), 3, 50);
    // Sample 30 is raised to 50, the position already reached, so the note-off follows its
    // note-on.
    handOff.push(off(0, 60), 3, 30);
    auto buffer = hostBuffer();
    BlockMidiWriter writer(buffer, 3, 64);
    handOff.drainInto(writer);
    EXPECT_EQ(eventsIn(buffer), (std::vector<Event>{{50, {0x90, 60, 127}}, {50, {0x80, 60, 0}}}));
}

TEST(DawMidiHandOff, KeepsTheHostsEventsAndGoesAfterThemAtTheSameSample)
{
    DawMidiHandOff handOff;
    // Pushed without block or sample, the message goes to the start of the block, behind the
    // host's controller already at sample 0.
    handOff.push(on(0, 64));
    auto buffer = hostBuffer();
    buffer.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), 0);
    buffer.addEvent(juce::MidiMessage::controllerEvent(1, 7, 90), 10);
    BlockMidiWriter writer(buffer, 0, 64);
    handOff.drainInto(writer);
    EXPECT_EQ(eventsIn(buffer),
              (std::vector<Event>{{0, {0xb0, 7, 100}}, {0, {0x90, 64, 127}}, {10, {0xb0, 7, 90}}}));
}

// JUCE stores a three-byte message in 9 bytes: 4 for the sample, 2 for the size and 3 of data. So
// 2048 bytes hold 227 events, and 400 events take two blocks, 227 and then 173.
TEST(DawMidiHandOff, FillsTheHostsBufferWithoutGrowingItAndCarriesTheRestOver)
{
    DawMidiHandOff handOff;
    constexpr int numEvents = 400; // more than 2048 bytes hold
    for (int i = 0; i < numEvents; ++i)
        ASSERT_TRUE(handOff.push(i % 2 == 0 ? on(i % 16, i % 128) : off(i % 16, (i - 1) % 128)));

    std::vector<Event> all;
    int blocks = 0;
    std::uint64_t allocations = 0;
    auto buffer = hostBuffer();
    // The limit of ten blocks ends the loop should draining stop making progress.
    while (!handOff.isEmpty() && blocks < 10)
    {
        buffer.clear();
        const allocation_counter::ScopedThreadCount counting;
        BlockMidiWriter writer(buffer, static_cast<std::uint32_t>(blocks), 256);
        handOff.drainInto(writer);
        // Read before eventsIn runs, since the vectors built there allocate and would be counted
        // too.
        allocations += counting.count();
        EXPECT_GT(buffer.getNumEvents(), 0);
        const auto events = eventsIn(buffer);
        all.insert(all.end(), events.begin(), events.end());
        ++blocks;
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(blocks, 2);
    ASSERT_EQ(all.size(), static_cast<size_t>(numEvents));
    // Rebuilds message i from the same formula as the pushes, so a lost, repeated or reordered
    // event shows up at its index.
    for (int i = 0; i < numEvents; ++i)
    {
        const auto expected = i % 2 == 0 ? on(i % 16, i % 128) : off(i % 16, (i - 1) % 128);
        EXPECT_EQ(all[static_cast<size_t>(i)].bytes,
                  (std::vector<int>{expected.bytes[0], expected.bytes[1], expected.bytes[2]}))
            << i;
    }
}

// A block without samples has no position to place an event at, so the message stays queued and
// appears in the next block.
TEST(DawMidiHandOff, ABlockOfNoSamplesTakesNothing)
{
    DawMidiHandOff handOff;
    handOff.push(on(0, 60));
    auto buffer = hostBuffer();
    BlockMidiWriter empty(buffer, 0, 0);
    handOff.drainInto(empty);
    EXPECT_EQ(buffer.getNumEvents(), 0);
    BlockMidiWriter next(buffer, 1, 64);
    handOff.drainInto(next);
    EXPECT_EQ(buffer.getNumEvents(), 1);
}

TEST(DawMidiHandOff, OnOverflowKeepsEveryNoteOffAndDropsTheRest)
{
    // A capacity of four is filled exactly by the four note-ons.
    DawMidiHandOff handOff(4);
    for (int note = 60; note < 64; ++note)
        ASSERT_TRUE(handOff.push(on(1, note)));
    // Full: note-offs are kept, a note-on is dropped, and while note-offs wait nothing queues
    // ahead of them, not even once room is made.
    EXPECT_TRUE(handOff.push(off(1, 60)));
    EXPECT_TRUE(handOff.push(ShortMidiMessage::of(0x91, 61, 0))); // a note-on of velocity 0 ends a note
    EXPECT_FALSE(handOff.push(on(1, 70)));
    // Taking the count also resets it, so the second call reports 0. The note-on refused above is
    // the one counted.
    EXPECT_EQ(handOff.takeDroppedCount(), 1);
    EXPECT_EQ(handOff.takeDroppedCount(), 0);

    auto buffer = hostBuffer();
    BlockMidiWriter writer(buffer, 0, 64);
    handOff.drainInto(writer);
    // The queued note-ons come first, then the kept note-offs in the order they were pushed. The
    // velocity 0 note-on for 61 comes out as a plain note-off, 0x81.
    EXPECT_EQ(eventsIn(buffer), (std::vector<Event>{{0, {0x91, 60, 127}},
                                                    {0, {0x91, 61, 127}},
                                                    {0, {0x91, 62, 127}},
                                                    {0, {0x91, 63, 127}},
                                                    {0, {0x81, 60, 0}},
                                                    {0, {0x81, 61, 0}}}));
    EXPECT_TRUE(handOff.isEmpty());
    // With the waiting note-offs drained, note-ons are accepted again.
    EXPECT_TRUE(handOff.push(on(1, 70)));
}

// The writer's side as generation runs it: a note it could not queue is not sounding.
struct Generator
{
    DawMidiHandOff& handOff;
    std::map<int, std::set<int>> sounding;
    // A fixed seed repeats the same random draws on each run; which pushes are refused still
    // depends on thread timing.
    std::mt19937 random{42};
    int refused = 0;

    // Picks one of 36 channel and note pairs, channels 0..2 and notes 60..71, and toggles it: a
    // sounding note is ended, a silent one started.
    void step()
    {
        const int channel = static_cast<int>(random() % 3);
        const int note = 60 + static_cast<int>(random() % 12);
        auto& notes = sounding[channel];
        if (notes.count(note) != 0)
        {
            ASSERT_TRUE(handOff.push(off(channel, note))); // a note-off never fails
            notes.erase(note);
        }
        else if (handOff.push(on(channel, note)))
        {
            // Recorded only after the push succeeded. Recording a refused note would later send a
            // note-off for a note the reader never received.
            notes.insert(note);
        }
        else
        {
            ++refused;
        }
    }
};

// Replays a stream per channel: no note-on for a sounding note, no note-off for a silent one.
struct Replay
{
    std::map<int, std::set<int>> sounding;
    // Counts note-ons for notes already sounding and note-offs for silent ones; a clean stream
    // leaves it at 0.
    int problems = 0;

    void take(const juce::MidiBuffer& buffer)
    {
        for (const auto metadata : buffer)
        {
            const auto* data = metadata.data;
            if ((data[0] & 0xf0) == 0xb0)
                continue; // the host's
            auto& notes = sounding[data[0] & 0x0f];
            // A note-on with velocity 0 falls through to the other branch and is treated as a
            // note-off.
            if ((data[0] & 0xf0) == 0x90 && data[2] > 0)
                problems += notes.insert(data[1]).second ? 0 : 1;
            else
                problems += notes.erase(data[1]) == 1 ? 0 : 1;
        }
    }
};

TEST(DawMidiHandOff, AWriterAndASlowReaderOnTwoThreadsReplayCleanly)
{
    // A small queue and a full host buffer, so that overflow, kept note-offs and carried-over
    // events all happen while both ends run.
    DawMidiHandOff handOff(16);
    Generator generator{handOff, {}, std::mt19937(42), 0};
    std::atomic<bool> done{false};
    Replay replay;
    std::thread audio(
        [&]
        {
            auto buffer = hostBuffer();
            std::uint32_t block = 0;
            for (;;)
            {
                // Loaded before the queue is tested for emptiness: once done is seen, no further
                // push can come, so an empty queue is final.
                const bool finished = done.load();
                buffer.clear();
                // The host's own events leave room for two or three of ours.
                for (int i = 0; i < 225; ++i)
                    buffer.addEvent(juce::MidiMessage::controllerEvent(16, 1, 0), 0);
                BlockMidiWriter writer(buffer, block++, 32);
                handOff.drainInto(writer);
                replay.take(buffer);
                if (finished && handOff.isEmpty())
                    return;
                std::this_thread::yield();
            }
        });
    for (int i = 0; i < 200000; ++i)
        generator.step();
    done.store(true);
    // The audio thread alone touches replay until this join; the checks below read it afterwards.
    audio.join();

    EXPECT_GT(generator.refused, 0); // the queue did overflow
    EXPECT_EQ(replay.problems, 0);
    // Both sides must also agree on what is still sounding at the end, which would expose a lost
    // message that caused no mismatch during the replay.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(replay.sounding[channel], generator.sounding[channel]) << channel;
}
} // namespace
