// The DAW track as a destination: what generation sends there comes out of processBlock, and
// nothing is ever left sounding on it.
#include "midi/DawDestination.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorWithRecordingPorts.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace testsupport;

const juce::String daw = helmdeck::dawDestinationId;

juce::String dawOutput(const char* type, int channel, int octave)
{
    return juce::String(R"({"type":)") + type + R"(,"outputPortId":")" + daw + R"(","channel":)" +
           juce::String(channel) + R"(,"octave":)" + juce::String(octave) + "}";
}

// The note messages of a block, without the scale announcement (note-ons on channels 1 and 2
// at velocity 127 that the tests below keep apart by using other channels).
std::vector<HostEvent> notesOn(const std::vector<HostEvent>& events, int channel)
{
    std::vector<HostEvent> result;
    for (const auto& event : events)
        if (event.bytes.size() == 3 && (event.bytes[0] & 0x0f) == channel)
            result.push_back(event);
    return result;
}

HostEvent on(int channel, int note, int sample = 0)
{
    return {sample, {0x90 | channel, note, 127}};
}
HostEvent off(int channel, int note, int sample = 0)
{
    return {sample, {0x80 | channel, note, 0}};
}

class DawOutput : public ::testing::Test
{
protected:
    DawOutput()
    {
        rig.openAll();
        processor().setPlayHead(&playHead);
    }

    HarmoviaProcessor& processor() { return *rig.processor; }

    // The settings, then one block to take the host's scale (and to deliver what that plays).
    void configure(const juce::String& outputs)
    {
        rig.configure("[" + outputs + "]");
        runBlock(processor());
    }

    FakePlayHead playHead;
    ProcessorWithRecordingPorts rig;
};

TEST_F(DawOutput, APageChordComesOutAtTheStartOfTheNextBlockWithItsChannelOffsetAndContent)
{
    struct Case
    {
        const char* type;
        int channel;
        int octave;
        std::vector<HostEvent> expected;
    };
    // Dm with the page's voicing 50 53 57: root 2, pitch classes 2 5 9.
    const Case cases[] = {
        {"4", 3, 12, {on(3, 62), on(3, 65), on(3, 69)}},
        {"3", 5, 48, {off(5, 48), on(5, 50)}}, // the first block played the empty chord's root
        {R"("chord_pitch_classes")", 15, 60, {on(15, 62), on(15, 65), on(15, 69)}},
        {"4", 20, 0, {on(15, 50), on(15, 53), on(15, 57)}}, // channel 20 plays on 16
    };
    for (const auto& c : cases)
    {
        ProcessorWithRecordingPorts fresh;
        fresh.openAll();
        fresh.configure("[" + dawOutput(c.type, c.channel, c.octave) + R"(,{"type":4,"outputPortId":"A"}])");
        runBlock(*fresh.processor);
        fresh.ports->clearEvents();

        fresh.processor->makeChordCurrent("Dm", 2, 0x224, {50, 53, 57});
        EXPECT_EQ(fresh.ports->messagesTo("A").size(), 3u) << "the system port plays at once";
        const auto block = runBlock(*fresh.processor);
        const int channel = juce::jlimit(0, 15, c.channel);
        EXPECT_EQ(notesOn(block, channel), c.expected) << c.type << " on channel " << c.channel;
        EXPECT_TRUE(fresh.ports->messagesTo(daw).empty()) << "never a system port";
        EXPECT_TRUE(notesOn(runBlock(*fresh.processor), channel).empty()) << "once only";
    }
}

TEST_F(DawOutput, NextChordInABlockComesOutInThatBlock)
{
    configure(dawOutput("4", 4, 48));
    // A progression the page did not voice: its pitch classes play, in the output's octave.
    processor().setAvailableChords({progressionStep("C", 0, 0x091), progressionStep("G", 7, 0x884)});

    setBool(processor(), "nextChord", true);
    EXPECT_EQ(notesOn(runBlock(processor()), 4), (std::vector<HostEvent>{on(4, 48), on(4, 52), on(4, 55)}));
    setBool(processor(), "nextChord", false);
    EXPECT_TRUE(notesOn(runBlock(processor()), 4).empty());
    setBool(processor(), "nextChord", true);
    EXPECT_EQ(notesOn(runBlock(processor()), 4),
              (std::vector<HostEvent>{off(4, 48), off(4, 52), on(4, 50), on(4, 59)}));
}

TEST_F(DawOutput, AChordMadeInsideABlockLandsAtItsSample)
{
    // What keyboard triggers and beat steps will do: a chord at sample 100 of the block.
    configure(dawOutput("3", 6, 60));
    juce::AudioBuffer<float> audio(2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize(2048);
    // A stand-in for a step inside processBlock, which owns the engine.
    processor().makeChordCurrentInBlock("F", 5, 0x221, {}, processor().positionInThisBlock(100));
    processor().processBlock(audio, midi);
    std::vector<HostEvent> events;
    for (const auto metadata : midi)
        events.push_back({metadata.samplePosition, {metadata.data[0], metadata.data[1], metadata.data[2]}});
    EXPECT_EQ(notesOn(events, 6), (std::vector<HostEvent>{off(6, 60, 100), on(6, 65, 100)}));
}

TEST_F(DawOutput, SixteenOutputsOnTheDawTrackAllPlay)
{
    juce::String outputs;
    for (int i = 0; i < 16; ++i)
        outputs << (i > 0 ? "," : "") << dawOutput(i % 2 == 0 ? "0" : "4", i, 36 + i);
    processor().setScaleAnnouncementOnDawOutput(false); // only the outputs' notes, on every channel
    rig.configure("[" + outputs + "]");
    processor().setCurrentChord("Am7", 9, 0x291, {57, 60, 64, 67});

    // Each block carries what fits the host's buffer; what does not comes in the next one.
    std::map<int, std::set<int>> sounding;
    int blocksWithNotes = 0;
    for (int block = 0; block < 4; ++block)
    {
        bool any = false;
        for (const auto& event : runBlock(processor()))
        {
            if ((event.bytes[0] & 0xf0) == 0x90)
                any = sounding[event.bytes[0] & 0x0f].insert(event.bytes[1]).second || any;
            else if ((event.bytes[0] & 0xf0) == 0x80)
                sounding[event.bytes[0] & 0x0f].erase(event.bytes[1]);
        }
        blocksWithNotes += any ? 1 : 0;
    }
    EXPECT_GE(blocksWithNotes, 1);
    for (int i = 0; i < 16; ++i)
    {
        const auto expected = rig.sounding(daw + ":" + juce::String(i));
        EXPECT_EQ(expected.size(), i % 2 == 0 ? 7u : 4u) << i;
        EXPECT_EQ(sounding[i], expected) << "channel " << i;
    }
}

TEST_F(DawOutput, TheScaleAnnouncementCanBeLeftOffTheDawTrack)
{
    for (const bool announce : {true, false})
    {
        ProcessorWithRecordingPorts fresh;
        fresh.processor->setScaleAnnouncementOnDawOutput(announce);
        fresh.configure("[" + dawOutput("3", 7, 48) + "]");
        const auto announced = [announce](int root)
        {
            return announce ? std::vector<HostEvent>{{0, {0x90, root, 127}}, {0, {0x91, 0, 127}}}
                            : std::vector<HostEvent>{};
        };
        // The first block plays the chord output and queues the host's scale for the next one.
        EXPECT_EQ(runBlock(*fresh.processor), (std::vector<HostEvent>{on(7, 48)})) << announce;
        EXPECT_EQ(runBlock(*fresh.processor), announced(0)) << announce;
        setChoice(*fresh.processor, "scaleRoot", 2);
        EXPECT_TRUE(runBlock(*fresh.processor).empty()) << announce;
        EXPECT_EQ(runBlock(*fresh.processor), announced(2)) << announce;
    }
}

TEST_F(DawOutput, NothingIsLeftSoundingOnTheDawTrack)
{
    struct Case
    {
        const char* what;
        void (*act)(ProcessorWithRecordingPorts&);
        std::vector<HostEvent> expected;
    };
    const Case cases[] = {
        {"output removed",
         [](ProcessorWithRecordingPorts& r) { r.configure("[]"); },
         {off(3, 60), off(3, 64), off(3, 67)}},
        {"output moved to another channel",
         [](ProcessorWithRecordingPorts& r) { r.configure("[" + dawOutput("4", 4, 0) + "]"); },
         {off(3, 60), off(3, 64), off(3, 67)}},
        {"octave changed",
         [](ProcessorWithRecordingPorts& r) { r.configure("[" + dawOutput("4", 3, 12) + "]"); },
         {off(3, 60), off(3, 64), off(3, 67)}},
        {"chord cleared",
         [](ProcessorWithRecordingPorts& r) { r.processor->makeChordCurrent("", 0, 0, {}); },
         {off(3, 60), off(3, 64), off(3, 67)}},
        {"host releases processing",
         [](ProcessorWithRecordingPorts& r) { r.processor->releaseResources(); },
         {off(3, 60), off(3, 64), off(3, 67)}},
        {"other settings change: the DAW track is left alone",
         [](ProcessorWithRecordingPorts& r)
         { r.configure("[" + dawOutput("4", 3, 0) + R"(,{"type":3,"outputPortId":"A"}])"); },
         {}},
    };
    for (const auto& c : cases)
    {
        ProcessorWithRecordingPorts fresh;
        fresh.openAll();
        fresh.configure("[" + dawOutput("4", 3, 0) + "]");
        runBlock(*fresh.processor);
        fresh.processor->makeChordCurrent("C", 0, 0x091, {60, 64, 67});
        ASSERT_EQ(notesOn(runBlock(*fresh.processor), 3).size(), 3u) << c.what;

        c.act(fresh);
        EXPECT_EQ(notesOn(runBlock(*fresh.processor), 3), c.expected) << c.what;
    }
}

TEST_F(DawOutput, ThePagesPanicEndsTheDawTracksNotes)
{
    // As the page's Panic does inside the plug-in: no outputs for a moment, its note-offs and
    // controller resets to every port it knows, then the outputs again.
    configure(dawOutput("4", 2, 0));
    processor().makeChordCurrent("C", 0, 0x091, {60, 64, 67});
    runBlock(processor());

    rig.configure("[]");
    const juce::uint8 allNotesOff[] = {0xB2, 123, 0};
    processor().sendPageMidi(daw, allNotesOff, 3);
    rig.configure("[" + dawOutput("4", 2, 0) + "]");
    EXPECT_EQ(notesOn(runBlock(processor()), 2),
              (std::vector<HostEvent>{off(2, 60), off(2, 64), off(2, 67), {0, {0xB2, 123, 0}}}));
    // The next chord plays afresh, also the notes it shares with the one before.
    processor().makeChordCurrent("Am", 9, 0x211, {57, 60, 64});
    EXPECT_EQ(notesOn(runBlock(processor()), 2), (std::vector<HostEvent>{on(2, 57), on(2, 60), on(2, 64)}));
}
juce::MemoryBlock saved(HarmoviaProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

TEST(DawOutputState, TheDawTrackAndTheAnnouncementSettingSurviveSaveAndRestore)
{
    for (const bool announce : {true, false})
    {
        auto before = std::make_shared<RecordingMidiPorts>();
        before->addDevice("hw:1", "Synth");
        HarmoviaProcessor original(before);
        original.openMidiOutput("hw:1");
        original.setOutputSettings("[" + dawOutput("4", 2, 12) + R"(,{"type":3,"outputPortId":"hw:1"}])");
        original.setScaleAnnouncementOnDawOutput(announce);
        const auto bytes = saved(original);
        const auto tree = juce::ValueTree::readFromData(bytes.getData(), bytes.getSize());
        // Left at its default, the setting saves nothing: such a project's bytes are as before.
        EXPECT_EQ(tree.hasProperty("dawScaleAnnouncement"), !announce);

        // Next session: the synth has another identifier; the DAW track is no system port and
        // the re-mapping by name leaves it alone, even when a system port takes its name.
        auto after = std::make_shared<RecordingMidiPorts>();
        after->addDevice("hw:7", "Synth");
        after->addDevice("hw:8", helmdeck::dawDestinationName);
        HarmoviaProcessor restored(after);
        restored.setScaleAnnouncementOnDawOutput(!announce); // the saved value wins
        restored.setStateInformation(bytes.getData(), (int)bytes.getSize());

        EXPECT_EQ(restored.isScaleAnnouncementOnDawOutput(), announce);
        const auto outputs = restored.engine.outputs();
        ASSERT_EQ(outputs.size(), 2);
        EXPECT_EQ(outputs[0].outputPortId, daw);
        EXPECT_EQ(outputs[0].channel, 2);
        EXPECT_EQ(outputs[0].octave, 12);
        EXPECT_EQ(outputs[1].outputPortId, "hw:7");
        EXPECT_EQ(after->openCount(daw), 0);

        // The restored outputs play into the DAW track with the next chord.
        runBlock(restored);
        restored.makeChordCurrent("Em", 4, 0x890, {64, 67, 71});
        EXPECT_EQ(notesOn(runBlock(restored), 2), (std::vector<HostEvent>{on(2, 76), on(2, 79), on(2, 83)}));
    }
}

TEST(DawOutputState, ProjectsSavedBeforeTheSettingAnnounceTheScale)
{
    HarmoviaProcessor processor;
    processor.setScaleAnnouncementOnDawOutput(false);
    juce::ValueTree old("HarmoviaState");
    old.setProperty("scaleName", "major", nullptr);
    old.setProperty("root", 0, nullptr);
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream stream(bytes, false);
    old.writeToStream(stream);
    stream.flush();
    processor.setStateInformation(bytes.getData(), (int)bytes.getSize());
    EXPECT_TRUE(processor.isScaleAnnouncementOnDawOutput());
}
} // namespace
