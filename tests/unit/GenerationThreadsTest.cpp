#include "support/ProcessorHarness.h"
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

// Replays a stream of note messages per channel, as a synth would hear it: a correct stream
// never switches on a sounding note nor off a silent one.
struct ChannelReplay
{
    int firstChannel = 0; // the channels below it are passed over
    std::map<int, std::set<int>> sounding;
    std::map<int, int> noteOns;
    int problems = 0;
    int otherMessages = 0;

    void take(const juce::uint8* data)
    {
        if ((data[0] & 0x0f) < firstChannel)
            return;
        auto& notes = sounding[data[0] & 0x0f];
        const int kind = data[0] & 0xf0;
        if (kind == 0x90)
        {
            problems += notes.insert(data[1]).second ? 0 : 1;
            ++noteOns[data[0] & 0x0f];
        }
        else if (kind == 0x80)
            problems += notes.erase(data[1]) == 1 ? 0 : 1;
        else
            ++otherMessages;
    }
};

// One port's stream: notes only, and it ends with exactly the notes the processor believes are
// sounding.
void expectStreamsMatch(ProcessorWithRecordingPorts& rig, const char* port)
{
    ChannelReplay replay;
    for (const auto& message : rig.ports->messagesTo(port))
    {
        ASSERT_EQ(message.size(), 3u);
        replay.take(message.data());
    }
    EXPECT_EQ(replay.problems, 0) << port;
    EXPECT_EQ(replay.otherMessages, 0) << port;
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ(replay.sounding[channel], rig.sounding(juce::String(port) + ":" + juce::String(channel)))
            << port << " channel " << channel;
}

// Holds each of two threads until both are there, so that their calls overlap.
class StartingGate
{
public:
    void passWhenBothAreHere()
    {
        ready.fetch_add(1);
        while (ready.load() < 2)
            std::this_thread::yield();
    }

private:
    std::atomic<int> ready{0};
};

TEST(GenerationThreads, PageChordsAndScaleChangesInBlocksAtOnceLeaveNoTornState)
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
    StartingGate gate;

    processor.prepareToPlay(48000.0, 64);
    // The message thread's part: chords from the page and new sketchpad lists, through the
    // engine's command queue.
    std::thread page(
        [&]
        {
            gate.passWhenBothAreHere();
            for (int i = 0; i < rounds; ++i)
            {
                const auto& chord = chords()[static_cast<size_t>(i) % chords().size()];
                processor.makeChordCurrent(chord.name, chord.root, chord.mask, chord.voicing);
                if (i % 50 == 0)
                    processor.setSketchpadNodes(R"([{"id":"a","root":1},{"id":"b","root":2}])");
            }
        });

    // The audio thread's part: blocks that apply them, with scale changes and sketchpad reads.
    std::thread audio(
        [&]
        {
            gate.passWhenBothAreHere();
            juce::AudioBuffer<float> buffer(2, 64);
            juce::MidiBuffer midi;
            midi.ensureSize(2048);
            HarmoviaProcessor::SketchpadNode node;
            for (int i = 0; i < rounds; ++i)
            {
                testsupport::setChoice(processor, "scaleRoot", i % 12);
                testsupport::setChoice(processor, "scaleClass", i % 7);
                midi.clear();
                processor.processBlock(buffer, midi);
                processor.copySketchpadNode(1, node);
            }
        });

    page.join();
    audio.join();
    // No block comes: what is still queued is applied here.
    processor.releaseResources();
    ASSERT_TRUE(processor.outbox.waitUntilDelivered());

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

using testsupport::chord;
using testsupport::setBool;
using testsupport::setChoice;

TEST(GenerationThreads, PageChordsAndBlocksAtOnceReplayCleanlyOnTheDawTrackAndThePorts)
{
    ProcessorWithRecordingPorts rig;
    rig.openAll();
    auto& processor = *rig.processor;
    // Channels 3 to 6 on the DAW track (the scale announcement uses channels 1 and 2).
    rig.configure(R"([{"type":4,"outputPortId":"helmdeck:daw-track","channel":3},
                      {"type":3,"outputPortId":"helmdeck:daw-track","channel":4,"octave":36},
                      {"type":0,"outputPortId":"helmdeck:daw-track","channel":5,"octave":48},
                      {"type":"chord_pitch_classes","outputPortId":"helmdeck:daw-track","channel":6,"octave":72},
                      {"type":4,"outputPortId":"A","channel":0},
                      {"type":0,"outputPortId":"A","channel":1,"octave":48}])");
    processor.setAvailableChords({chord("Dm", 2, 0x224), chord("G7", 7, 0x8a4), chord("Am", 9, 0x211)});

    constexpr int rounds = 1500;
    StartingGate gate;
    std::atomic<bool> pageDone{false};

    std::thread page(
        [&]
        {
            gate.passWhenBothAreHere();
            for (int i = 0; i < rounds; ++i)
            {
                const auto& c = chords()[static_cast<size_t>(i) % chords().size()];
                processor.makeChordCurrent(c.name, c.root, c.mask, c.voicing);
            }
            pageDone.store(true);
        });

    // Channels 1 and 2 carry the scale announcement, note-ons without note-offs.
    ChannelReplay daw;
    daw.firstChannel = 2;
    std::thread audio(
        [&]
        {
            gate.passWhenBothAreHere();
            juce::AudioBuffer<float> buffer(2, 128);
            juce::MidiBuffer midi;
            midi.ensureSize(2048);
            // Blocks go on until the page is done and then until the track has been quiet for a
            // while, so that everything queued comes out however far behind a loaded machine is.
            constexpr int quietBlocksToStop = 8;
            for (int block = 0, quiet = 0; quiet < quietBlocksToStop && block < 1000000; ++block)
            {
                const bool pageFinished = pageDone.load();
                if (pageFinished)
                {
                    setBool(processor, "nextChord", false);
                }
                else
                {
                    setBool(processor, "nextChord", block % 3 == 0);
                    setChoice(processor, "scaleRoot", (block / 5) % 12);
                }
                midi.clear();
                processor.processBlock(buffer, midi);
                bool anything = false;
                for (const auto metadata : midi)
                {
                    daw.take(metadata.data);
                    anything = true;
                }
                quiet = pageFinished && !anything ? quiet + 1 : 0;
            }
        });
    page.join();
    audio.join();
    ASSERT_TRUE(processor.outbox.waitUntilDelivered());

    EXPECT_EQ(daw.problems, 0);
    for (int channel = 3; channel <= 6; ++channel)
        EXPECT_EQ(daw.sounding[channel], rig.sounding("helmdeck:daw-track:" + juce::String(channel)))
            << "channel " << channel;
    // Played at all; what sounds at the end may be nothing when a loaded machine let the flood of
    // page chords fill the track's queue just then (its note-ons are dropped and logged).
    EXPECT_GT(daw.noteOns[3] + daw.noteOns[5], 0) << "the track played";
    expectStreamsMatch(rig, "A");
}
} // namespace
