#include "support/ProcessorWithRecordingPorts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace
{
struct Chord
{
    const char* name;
    int root;
    juce::uint16 mask;
    juce::Array<int> voicing;
};

const std::vector<Chord>& chords()
{
    // Voicings without repeated notes, so that no correct stream ever repeats a note-on.
    static const std::vector<Chord> list{
        {"C", 0, 0x0091, juce::Array<int>(60, 64, 67)},      {"Dm", 2, 0x0224, juce::Array<int>(62, 65, 69)},
        {"Em", 4, 0x0890, juce::Array<int>(64, 67, 71)},     {"F", 5, 0x0221, juce::Array<int>(60, 65, 69)},
        {"G7", 7, 0x08a4, juce::Array<int>(55, 59, 62, 65)}, {"Am", 9, 0x0211, {}},
        {"Bdim", 11, 0x0824, juce::Array<int>(59, 62, 65)},  {"N", 0, 0, {}},
    };
    return list;
}

// Replays one port's messages per channel: a correct stream never switches on a sounding note
// nor off a silent one, and ends with exactly the notes the processor believes are sounding.
void expectStreamsMatch(ProcessorWithRecordingPorts& rig, const char* port)
{
    std::map<int, std::set<int>> sounding;
    int problems = 0;
    for (const auto& message : rig.ports->messagesTo(port))
    {
        ASSERT_EQ(message.size(), 3u);
        const int channel = message[0] & 0x0f;
        const int note = message[1];
        auto& notes = sounding[channel];
        if ((message[0] & 0xf0) == 0x90)
            problems += notes.insert(note).second ? 0 : 1;
        else
            problems += notes.erase(note) == 1 ? 0 : 1;
    }
    EXPECT_EQ(problems, 0) << port;
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ(sounding[channel], rig.sounding(juce::String(port) + ":" + juce::String(channel)))
            << port << " channel " << channel;
}

TEST(GenerationThreads, ChordsAndScaleChangesFromTwoThreadsLeaveNoTornState)
{
    ProcessorWithRecordingPorts rig;
    rig.openAll();
    rig.configure(R"([{"type":4,"outputPortId":"A"},{"type":3,"outputPortId":"A","octave":48},
                      {"type":"chord_pitch_classes","outputPortId":"A","channel":1,"octave":72},
                      {"type":0,"outputPortId":"B","channel":2,"octave":48},
                      {"type":5,"outputPortId":"B","channel":3},
                      {"type":3,"outputPortId":"B","channel":4,"octave":36}])");
    auto& processor = *rig.processor;

    constexpr int rounds = 1500;
    std::atomic<int> ready{0};
    const auto startTogether = [&ready]
    {
        ready.fetch_add(1);
        while (ready.load() < 2)
            std::this_thread::yield();
    };

    // The message thread's part: chords from the page and new sketchpad lists.
    std::thread page(
        [&]
        {
            startTogether();
            for (int i = 0; i < rounds; ++i)
            {
                const auto& chord = chords()[static_cast<size_t>(i) % chords().size()];
                processor.setCurrentChord(chord.name, chord.root, chord.mask, chord.voicing);
                if (i % 50 == 0)
                    processor.setSketchpadNodes(R"([{"id":"a","root":1},{"id":"b","root":2}])");
            }
        });

    // The audio thread's part: Next Chord, scale changes and sketchpad reads.
    std::thread audio(
        [&]
        {
            startTogether();
            HarmoviaProcessor::SketchpadNode node;
            for (int i = 0; i < rounds; ++i)
            {
                const auto& chord = chords()[static_cast<size_t>(i * 3 + 1) % chords().size()];
                processor.setCurrentChord(juce::String(chord.name) + "'", chord.root, chord.mask, {});
                rig.setScale(i % 12, i % 7);
                processor.generateMidiForAllOutputs(true);
                processor.copySketchpadNode(1, node);
            }
        });

    page.join();
    audio.join();

    EXPECT_GT(rig.ports->messageCount(), rounds);
    expectStreamsMatch(rig, "A");
    expectStreamsMatch(rig, "B");

    // Each call's log lines come out whole and in call order.
    int lastCall = 0, currentCall = 0, problems = 0;
    for (const auto& line : rig.takeLines())
    {
        if (line.startsWith("[B] generateMidiForAllOutputs() ENTER call #"))
        {
            currentCall = line.fromFirstOccurrenceOf("call #", false, false).getIntValue();
            problems += currentCall > lastCall ? 0 : 1;
            lastCall = currentCall;
        }
        else if (line.startsWith("[B2] DELTA ANALYSIS call#"))
        {
            problems +=
                line.fromFirstOccurrenceOf("call#", false, false).getIntValue() == currentCall ? 0 : 1;
        }
    }
    EXPECT_EQ(problems, 0);
    EXPECT_GT(lastCall, 0);
}
} // namespace
