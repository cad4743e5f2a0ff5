#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"
#include "support/RecordingMidiPorts.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace testsupport;

// Runs blocks on a thread of their own, as a host's audio thread would, and counts what that
// thread allocates once the first edges are behind it.
std::uint64_t allocationsDuringSteadyBlocks(HarmoviaProcessor& processor, int numBlocks)
{
    std::uint64_t allocations = 0;
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> audioBuffer(2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize(1024);
            for (int i = 0; i < 4; ++i)
            {
                midi.clear();
                processor.processBlock(audioBuffer, midi);
            }
            const allocation_counter::ScopedThreadCount count;
            for (int i = 0; i < numBlocks; ++i)
            {
                midi.clear();
                processor.processBlock(audioBuffer, midi);
            }
            allocations = count.count();
        });
    audio.join();
    return allocations;
}

TEST(RealTimeSafety, SteadyBlocksAllocateNothing)
{
    auto ports = std::make_shared<RecordingMidiPorts>(std::initializer_list<const char*>{"A", "B"});
    HarmoviaProcessor processor(ports);
    FakePlayHead playHead;
    playHead.bpm = 133.0;
    processor.setPlayHead(&playHead);

    processor.openMidiOutput("A");
    processor.openMidiOutput("B");
    processor.midiOutputsSettings =
        R"([{"type":0,"outputPortId":"A"},{"type":4,"outputPortId":"B","channel":3}])";
    processor.parseMidiOutputsSettings();
    processor.setCurrentChord("Am7", 9, 0x211 | 0x80, {57, 60, 64, 67});
    processor.setAvailableChords({chord("C", 0, 0x91), chord("G", 7, 0x884)});
    processor.setAvailableScales({"g_diatonic"});
    processor.setSketchpadNodeList({node("n1", "C major")});

    EXPECT_EQ(allocationsDuringSteadyBlocks(processor, 2000), 0u);
    EXPECT_DOUBLE_EQ(processor.hostBpm.load(), 133.0);

    // Held triggers and a selected node are steady too once they have fired.
    setBool(processor, "nextChord", true);
    setBool(processor, "rndAdjacent", true);
    setChoice(processor, "sketchpadNode", 1);
    EXPECT_EQ(allocationsDuringSteadyBlocks(processor, 2000), 0u);
}

TEST(RealTimeSafety, TheCounterSeesAllocationsOnTheAudioThread)
{
    // The same measurement around an edge must see the work an edge does.
    HarmoviaProcessor processor;
    runBlock(processor);
    std::uint64_t allocations = 0;
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> audioBuffer(2, 256);
            juce::MidiBuffer midi;
            setChoice(processor, "scaleRoot", 5);
            const allocation_counter::ScopedThreadCount count;
            processor.processBlock(audioBuffer, midi);
            processor.processBlock(audioBuffer, midi);
            allocations = count.count();
        });
    audio.join();
    EXPECT_GT(allocations, 0u);
}
} // namespace
