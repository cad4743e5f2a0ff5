// The page's chords, Panic and Stop reach the engine as commands: while blocks run the next block
// applies them (its port messages through the outbox, the DAW track's at its start), and while
// none run the message thread applies them itself.

#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorWithRecordingPorts.h"
#include "support/SystemCallCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
using namespace testsupport;

// A chord voicing output on port A (channel 1) and one on the DAW track (channel 2).
constexpr const char* chordOutputs =
    R"([{"type":4,"outputPortId":"A","channel":0},{"type":4,"outputPortId":"helmdeck:daw-track","channel":1}])";

struct PlayingRig
{
    PlayingRig()
    {
        rig.openAll();
        rig.configure(chordOutputs);
        rig.processor->prepareToPlay(48000.0, 64);
        // The blocks run from here on; the second delivers the first's scale announcement.
        runBlock(processor());
        runBlock(processor());
    }

    HarmoviaProcessor& processor() { return *rig.processor; }

    // One block on a thread of its own, counting what that thread does.
    std::vector<HostEvent> blockOnAudioThread()
    {
        std::vector<HostEvent> events;
        std::thread audio(
            [&]
            {
                juce::AudioBuffer<float> audioBuffer(2, 64);
                audioBuffer.clear();
                juce::MidiBuffer midi;
                midi.ensureSize(2048);
                const allocation_counter::ScopedThreadCount allocations;
                const system_call_counter::ScopedThreadCount calls;
                processor().processBlock(audioBuffer, midi);
                EXPECT_EQ(allocations.count(), 0u);
                EXPECT_EQ(calls.count().anyLocks(), 0u);
                EXPECT_EQ(calls.count().writes, 0u);
                EXPECT_EQ(calls.count().opens, 0u);
                for (const auto metadata : midi)
                    events.push_back({metadata.samplePosition,
                                      std::vector<int>(metadata.data, metadata.data + metadata.numBytes)});
            });
        audio.join();
        processor().outbox.waitUntilDelivered();
        return events;
    }

    ProcessorWithRecordingPorts rig{{"A"}};
};

std::vector<HostEvent> notes(int status, std::initializer_list<int> keys, int velocity)
{
    std::vector<HostEvent> events;
    for (const int key : keys)
        events.push_back({0, {status, key, velocity}});
    return events;
}

TEST(EngineCommands, WhileBlocksRunTheNextBlockAppliesThePagesCommandsWithoutAllocating)
{
    PlayingRig playing;
    auto& processor = playing.processor();
    processor.makeChordCurrent("Am", 9, 0x211, {57, 60, 64});
    EXPECT_TRUE(playing.rig.sounding("A:0").empty()) << "applied before a block";
    EXPECT_TRUE(playing.rig.ports->messagesTo("A").empty());

    EXPECT_EQ(playing.blockOnAudioThread(), notes(0x91, {57, 60, 64}, 127));
    EXPECT_EQ(playing.rig.ports->messagesTo("A"),
              (std::vector<Bytes>{{0x90, 57, 127}, {0x90, 60, 127}, {0x90, 64, 127}}));
    EXPECT_EQ(processor.engine.savedFields().chordName, "Am");

    // Stop: the chord outputs end in the next block.
    processor.stopChordFromPage();
    EXPECT_EQ(playing.blockOnAudioThread(), notes(0x81, {57, 60, 64}, 0));
    EXPECT_EQ(playing.rig.ports->messagesTo("A").size(), 6u);
    EXPECT_TRUE(playing.rig.sounding("A:0").empty());

    // Panic: All Notes Off and All Sound Off on every channel of the open port and the DAW track.
    processor.panicFromPage();
    const auto panic = playing.blockOnAudioThread();
    ASSERT_EQ(panic.size(), 32u);
    EXPECT_EQ(panic.front(), (HostEvent{0, {0xB0, 123, 0}}));
    EXPECT_EQ(playing.rig.ports->messagesTo("A").size(), 6u + 32u);

    // The same chord struck again after the panic sounds whole.
    processor.makeChordCurrent("Am", 9, 0x211, {57, 60, 64}, true);
    EXPECT_EQ(playing.blockOnAudioThread(), notes(0x91, {57, 60, 64}, 127));
}

TEST(EngineCommands, AFullQueueLosesNoCommandAndLeavesNothingSounding)
{
    // More chords than the queue holds while blocks run, then Stop: blocks and the editor's tick
    // take them in turns, and every note ends.
    PlayingRig playing;
    auto& processor = playing.processor();
    playing.rig.configure(R"([{"type":4,"outputPortId":"A","channel":0}])");
    constexpr int chords = 1500;
    for (int i = 0; i < chords; ++i)
    {
        if (i % 2 == 0)
            processor.makeChordCurrent("C", 0, 0x91, {48, 52, 55});
        else
            processor.makeChordCurrent("Am", 9, 0x211, {57, 60, 64});
    }
    processor.stopChordFromPage();
    for (int round = 0; round < 4; ++round)
    {
        runBlock(processor);
        processor.serviceEngineCommands();
    }

    const auto sent = playing.rig.ports->messagesTo("A");
    const auto count = [&](int status)
    { return std::count_if(sent.begin(), sent.end(), [&](const Bytes& m) { return m[0] == status; }); };
    EXPECT_EQ(count(0x90), chords * 3);
    EXPECT_EQ(count(0x80), chords * 3);
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.back(), (Bytes{0x80, 64, 0})) << "the last chord ends last";
    EXPECT_TRUE(playing.rig.sounding("A:0").empty());
}

TEST(EngineCommands, ARestoreAndNewOutputSettingsWhileBlocksRunAreTakenInByTheNextBlock)
{
    PlayingRig source;
    source.processor().makeChordCurrent("G7", 7, 0x8a4, {55, 59, 62, 65});
    source.blockOnAudioThread();
    juce::MemoryBlock saved;
    source.processor().getStateInformation(saved);

    PlayingRig playing;
    auto& processor = playing.processor();
    // Saving reads what the engine published, and restoring hands the engine commands.
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_EQ(processor.engine.savedFields().chordName, "") << "applied before a block";
    playing.blockOnAudioThread();
    const auto fields = processor.engine.savedFields();
    EXPECT_EQ(fields.chordName, "G7");
    EXPECT_EQ(fields.chordRoot, 7);
    EXPECT_EQ(fields.chordPitchClasses, 0x8a4);

    // Output settings the same way: the block takes them in; the DAW track output that left ends
    // its notes there.
    processor.makeChordCurrent("Am", 9, 0x211, {57, 60, 64});
    playing.blockOnAudioThread();
    processor.setOutputSettings(R"([{"type":4,"outputPortId":"A","channel":0}])");
    EXPECT_EQ(processor.engine.outputs().size(), 2);
    EXPECT_EQ(playing.blockOnAudioThread(), notes(0x81, {57, 60, 64}, 0));
    EXPECT_EQ(processor.engine.outputs().size(), 1);
    EXPECT_EQ(processor.engine.savedFields().outputSettings,
              R"([{"type":4,"outputPortId":"A","channel":0}])");
    EXPECT_EQ(playing.rig.sounding("A:0"), (std::set<int>{57, 60, 64})) << "the port's notes keep sounding";
}

TEST(EngineCommands, ThePagesRawMidiWhileBlocksRunLeavesFromTheNextBlock)
{
    PlayingRig playing;
    auto& processor = playing.processor();
    processor.setOutputSettings("[]"); // raw MIDI passes only while no output is configured
    playing.blockOnAudioThread();

    const juce::uint8 noteOn[] = {0x90, 60, 100};
    const juce::uint8 controller[] = {0xB3, 123, 0};
    processor.sendPageMidi("A", noteOn, 3);
    processor.sendPageMidi("helmdeck:daw-track", controller, 3);
    EXPECT_TRUE(playing.rig.ports->messagesTo("A").empty()) << "sent before a block";
    EXPECT_EQ(playing.blockOnAudioThread(), (std::vector<HostEvent>{{0, {0xB3, 123, 0}}}));
    EXPECT_EQ(playing.rig.ports->messagesTo("A"), (std::vector<Bytes>{{0x90, 60, 100}}));

    // With an output configured again, the page's raw MIDI is left out.
    processor.setOutputSettings(chordOutputs);
    processor.sendPageMidi("A", noteOn, 3);
    EXPECT_TRUE(playing.blockOnAudioThread().empty());
    EXPECT_EQ(playing.rig.ports->messagesTo("A").size(), 1u);
}

TEST(EngineCommands, WithNoBlocksComingTheMessageThreadAppliesThem)
{
    struct Case
    {
        const char* how;
        std::function<void(HarmoviaProcessor&)> noMoreBlocks;
    };
    const Case cases[] = {
        {"the host released the blocks", [](HarmoviaProcessor& processor) { processor.releaseResources(); }},
        {"the blocks stopped for longer than the idle time",
         [](HarmoviaProcessor& processor)
         {
             // The idle time is 200 ms; the editor's tick then applies what waits.
             std::this_thread::sleep_for(std::chrono::milliseconds(250));
             processor.serviceEngineCommands();
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        PlayingRig playing;
        auto& processor = playing.processor();
        processor.makeChordCurrent("C", 0, 0x91, {48, 52, 55});
        EXPECT_TRUE(playing.rig.sounding("A:0").empty());
        c.noMoreBlocks(processor);
        EXPECT_EQ(playing.rig.sounding("A:0"), (std::set<int>{48, 52, 55}));
        EXPECT_EQ(playing.rig.ports->messagesTo("A"),
                  (std::vector<Bytes>{{0x90, 48, 127}, {0x90, 52, 127}, {0x90, 55, 127}}));
        // And what comes next is applied at once.
        processor.stopChordFromPage();
        EXPECT_TRUE(playing.rig.sounding("A:0").empty());
        // The DAW track's notes go at the start of the next block whenever it comes.
        EXPECT_EQ(runBlock(processor),
                  []
                  {
                      auto events = notes(0x91, {48, 52, 55}, 127);
                      const auto offs = notes(0x81, {48, 52, 55}, 0);
                      events.insert(events.end(), offs.begin(), offs.end());
                      return events;
                  }());
    }
}
} // namespace
