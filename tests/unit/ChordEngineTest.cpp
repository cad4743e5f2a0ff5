// The chord engine on its own: recording ports behind a router, the scale class handed in by the
// test, no processor and no parameters.
#include "midi/MidiPortRouter.h"
#include "processor/ChordEngine.h"
#include "support/RecordingMidiPorts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;

// Each test drives the engine through setChord, generate or endNotes and compares the raw MIDI
// bytes that reach the recording ports. The members build on one another: the router needs the
// ports and the engine needs the router and scaleClass, so their declaration order must stay,
// because C++ initialises members in that order.
class ChordEngineOnRecordingPorts : public ::testing::Test
{
protected:
    ChordEngineOnRecordingPorts()
    {
        // Only two of the three ports are opened; "closed" stays unopened for the test on dropped
        // notes.
        router.open("A");
        router.open("seq:1:0");
        engine.setLogSink([](const char*) {});
    }

    std::vector<Bytes> sentTo(const char* port) { return ports->messagesTo(port); }

    std::shared_ptr<RecordingMidiPorts> ports =
        std::make_shared<RecordingMidiPorts>(std::initializer_list<const char*>{"A", "seq:1:0", "closed"});
    helmdeck::MidiPortRouter router{ports};
    // The engine gets a callback rather than a value, so a test can change the class between two
    // generations.
    std::atomic<int> scaleClass{1};
    helmdeck::ChordEngine engine{router, [this] { return scaleClass.load(); }};
};

TEST_F(ChordEngineOnRecordingPorts, ScaleOutputsReadTheClassHandedInAtEachGeneration)
{
    engine.setOutputSettings(
        R"([{"type":"current_scale_class","outputPortId":"A","channel":0,"octave":60},)"
        R"({"type":"ableton_scale_awareness","outputPortId":"A","channel":1,"octave":0}])");
    engine.restoreScale("Diatonic", 2);
    engine.generate(true);
    scaleClass = 5; // Hexatonic: a class without an Ableton index
    engine.generate(true);

    // Class 1 on octave 60 gives note 61, and class 5 gives 65. Each output releases its old notes
    // before sending new ones; the awareness output, on channel 1, only releases 2 and 12 the
    // second time, since class 5 gives it nothing to send.
    EXPECT_EQ(sentTo("A"), (std::vector<Bytes>{{0x90, 61, 127},
                                               {0x91, 2, 127},
                                               {0x91, 12, 127},
                                               {0x80, 61, 0},
                                               {0x90, 65, 127},
                                               {0x81, 2, 0},
                                               {0x81, 12, 0}}));
}

TEST_F(ChordEngineOnRecordingPorts, WithoutAReaderTheClassIsDiatonic)
{
    helmdeck::ChordEngine withoutReader(router, nullptr);
    withoutReader.setLogSink([](const char*) {});
    withoutReader.setOutputSettings(R"([{"type":2,"outputPortId":"A","channel":0,"octave":0}])");
    withoutReader.generate(true);
    // Octave 0 plus the fallback class 1 gives note 1.
    EXPECT_EQ(sentTo("A"), (std::vector<Bytes>{{0x90, 1, 127}}));
}

TEST_F(ChordEngineOnRecordingPorts, NotesForAPortThatIsNotOpenAreDroppedButStillCountAsSounding)
{
    engine.setOutputSettings(R"([{"type":3,"outputPortId":"closed","channel":0,"octave":60}])");
    engine.setChord("E", 4, 0x0890, {});
    EXPECT_TRUE(sentTo("closed").empty());
    // Sounding notes are keyed by port and channel, here "closed:0", and hold octave 60 plus root
    // 4, which is 64.
    EXPECT_EQ(engine.soundingNotes("closed:0"), (std::set<int>{64}));
}

TEST_F(ChordEngineOnRecordingPorts, SwitchingOffSendsEveryNoteOffOnceAndEmptiesTheSets)
{
    // A port identifier holding colons, and a channel outside 0..15 that keeps its key.
    engine.setOutputSettings(
        R"([{"type":"current_chord_original_voicing","outputPortId":"seq:1:0","channel":20,"octave":0},)"
        R"({"type":3,"outputPortId":"A","channel":2,"octave":48}])");
    engine.setChord("C", 0, 0x0091, juce::Array<int>{60, 64, 67});
    // Drops the note-ons from setChord so that the checks below see only what endNotes sends.
    ports->clearEvents();

    engine.endNotes(helmdeck::NotesAt::everyOutput, helmdeck::NoteEnd::destruction);
    // Channel 20 is clamped to 15 on the wire, hence 0x8F; wrapping would have given 0x84.
    EXPECT_EQ(sentTo("seq:1:0"), (std::vector<Bytes>{{0x8F, 60, 0}, {0x8F, 64, 0}, {0x8F, 67, 0}}));
    EXPECT_EQ(sentTo("A"), (std::vector<Bytes>{{0x82, 48, 0}}));
    // The key still ends in the configured 20, not the 15 that was sent.
    EXPECT_TRUE(engine.soundingNotes("seq:1:0:20").empty());

    ports->clearEvents();
    engine.endNotes(helmdeck::NotesAt::everyOutput, helmdeck::NoteEnd::destruction);
    EXPECT_TRUE(ports->events().empty()) << "a second switch-off sends nothing more";
}

TEST_F(ChordEngineOnRecordingPorts, FollowingAScaleTakesOnlyAChange)
{
    EXPECT_TRUE(engine.followScale(7, "Diatonic"));
    EXPECT_FALSE(engine.followScale(7, "Diatonic")) << "the same scale is no change";
    // Root and name both differ here, so this doesn't show whether either alone would count as a
    // change.
    EXPECT_TRUE(engine.followScale(9, "Acoustic"));
    EXPECT_EQ(engine.savedFields().scaleRoot, 9);
    EXPECT_EQ(engine.savedFields().scaleName, "Acoustic");
}

TEST_F(ChordEngineOnRecordingPorts, RestoringAChordSendsNothingAndTheNextNewNameSounds)
{
    engine.setOutputSettings(R"([{"type":3,"outputPortId":"A","channel":0,"octave":60}])");
    engine.restoreChord("G", 7, 0x0884);
    EXPECT_EQ(ports->messageCount(), 0);

    // The same name as the restored chord still plays: octave 60 plus root 7 gives 67. The mask
    // 0x0884 has bits 2, 7 and 11 set, one per pitch class.
    engine.setChord("G", 7, 0x0884, {});
    EXPECT_EQ(sentTo("A"), (std::vector<Bytes>{{0x90, 67, 127}})) << "restore leaves the last generated name";
    const auto saved = engine.savedFields();
    EXPECT_EQ(saved.chordName, "G");
    EXPECT_EQ(saved.chordPitchClasses, 0x0884);
    EXPECT_EQ(saved.outputSettings, R"([{"type":3,"outputPortId":"A","channel":0,"octave":60}])");
}

TEST(MidiPortRouter, OpensOncePerIdentifierListsInOrderAndDropsWhatIsNotOpen)
{
    auto ports = std::make_shared<RecordingMidiPorts>(std::initializer_list<const char*>{"b", "a"});
    helmdeck::MidiPortRouter router(ports);
    // The repeated "b" must not open the device again, and "missing" has no device yet, so opening
    // it leaves no entry.
    for (const char* id : {"b", "a", "b", "missing"})
        router.open(id);

    EXPECT_EQ(ports->openCount("b"), 1);
    // The list comes back as a, b although the ports were opened as b, a.
    EXPECT_EQ(router.openIdentifiers(), juce::StringArray("a", "b"));

    router.send("missing", juce::MidiMessage(0x90, 60, 100));
    router.send("a", juce::MidiMessage(0x90, 60, 100));
    // Only the message to "a" counts; the one to "missing" vanished without an error.
    EXPECT_EQ(ports->messageCount(), 1);
    EXPECT_EQ(ports->messagesTo("a"), (std::vector<Bytes>{{0x90, 60, 100}}));

    ports->addDevice("missing"); // plugged in later: the next open finds it
    router.open("missing");
    EXPECT_EQ(ports->openCount("missing"), 1);
    EXPECT_EQ(router.openIdentifiers().size(), 3);
}
} // namespace
