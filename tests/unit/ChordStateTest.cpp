/*
 * Drives the processor with settings text and chord changes, then checks the MIDI bytes recorded
 * per port and the log lines. Generation compares the notes an output wants with the set already
 * sounding under its key, which is port id plus channel, and sends note-offs before note-ons for
 * the difference. The sounding sets outlive chords and settings changes, so the order of
 * configure(), setCurrentChord() and clearEvents() decides what a test sees. The last two tests
 * cover the sketchpad node list, which the processor reads from JSON text.
 */
#include "support/ProcessorWithRecordingPorts.h"

#include <gtest/gtest.h>

namespace
{
juce::Array<int> notes(std::initializer_list<int> list)
{
    juce::Array<int> result;
    for (int n : list)
        result.add(n);
    return result;
}

juce::StringArray lines(std::initializer_list<juce::String> list)
{
    juce::StringArray result;
    for (const auto& line : list)
        result.add(line);
    return result;
}

class ChordState : public ::testing::Test
{
protected:
    void SetUp() override { rig.openAll(); }

    std::vector<Bytes> sentTo(const char* port) { return rig.ports->messagesTo(port); }

    ProcessorWithRecordingPorts rig;
    // Bound to the rig's processor, so rig must stay declared above it: members are initialised in
    // declaration order.
    HarmoviaProcessor& processor = *rig.processor;
};

TEST_F(ChordState, WithoutOutputsNothingIsSentAndTheCallCountStillAdvances)
{
    // No settings were given, so both calls find no outputs. Each still logs an ENTER line with
    // its number before returning, which makes four lines for two calls.
    processor.generateMidiForAllOutputs(true);
    processor.generateMidiForAllOutputs(false);

    EXPECT_EQ(rig.ports->messageCount(), 0);
    const auto logged = rig.takeLines();
    ASSERT_EQ(logged.size(), 4);
    const int first = logged[0].fromFirstOccurrenceOf("call #", false, false).getIntValue();
    EXPECT_TRUE(
        logged[0].startsWith("[B] generateMidiForAllOutputs() ENTER call #" + juce::String(first) + " "));
    EXPECT_EQ(logged[1], "[B] generateMidiForAllOutputs: NO CONFIGS - returning");
    EXPECT_TRUE(
        logged[2].startsWith("[B] generateMidiForAllOutputs() ENTER call #" + juce::String(first + 1) + " "));
    EXPECT_EQ(logged[3], "[B] generateMidiForAllOutputs: NO CONFIGS - returning");
}

TEST_F(ChordState, ChordRootMovesWithAnOffBeforeTheOn)
{
    // Type 3 plays one note, octave plus chord root: 60 + 7 = 67 for G, then 60 + 9 = 69 for A.
    // The third argument below is a mask with one bit per pitch class (0x0884 is bits 2, 7 and 11)
    // and has no effect on this output.
    rig.configure(R"([{"type":3,"outputPortId":"A","channel":0,"octave":60}])");
    processor.setCurrentChord("G", 7, 0x0884, {});
    processor.setCurrentChord("A", 9, 0x0212, {});

    EXPECT_EQ(sentTo("A"), (std::vector<Bytes>{{0x90, 67, 127}, {0x80, 67, 0}, {0x90, 69, 127}}));
    EXPECT_EQ(rig.sounding("A:0"), (std::set<int>{69}));
}

TEST_F(ChordState, VoicingMoveLeavesTheCommonNoteAlone)
{
    rig.configure(R"([{"type":"current_chord_original_voicing","outputPortId":"A"}])");
    processor.setCurrentChord("C", 0, 0x0091, notes({60, 64, 67}));
    // Forgets the recorded messages but not the sounding set, so what follows is the difference
    // between the chords alone: 60 is in both and gets no message.
    rig.ports->clearEvents();
    processor.setCurrentChord("F/C", 5, 0x0221, notes({60, 65, 69}));

    EXPECT_EQ(sentTo("A"),
              (std::vector<Bytes>{{0x80, 64, 0}, {0x80, 67, 0}, {0x90, 65, 127}, {0x90, 69, 127}}));
    EXPECT_EQ(rig.sounding("A:0"), (std::set<int>{60, 65, 69}));
}

TEST_F(ChordState, EmptyVoicingPlaysTheMaskAndAnEmptyMaskSwitchesOff)
{
    rig.configure(R"([{"type":4,"outputPortId":"A","octave":48}])");
    // Without a voicing the mask is used: 0x0091 has bits 0, 4 and 7, which added to octave 48
    // give 48, 52 and 55.
    processor.setCurrentChord("C", 0, 0x0091, {});
    EXPECT_EQ(rig.sounding("A:0"), (std::set<int>{48, 52, 55}));

    rig.ports->clearEvents();
    // The name has to change for generation to run at all. With neither voicing nor mask nothing
    // is wanted, so the three sounding notes end.
    processor.setCurrentChord("none", 0, 0, {});
    EXPECT_EQ(sentTo("A"), (std::vector<Bytes>{{0x80, 48, 0}, {0x80, 52, 0}, {0x80, 55, 0}}));
    EXPECT_TRUE(rig.sounding("A:0").empty());
}

struct ChannelCase
{
    int channel;
    // Expected note-on status: 0x90 plus the channel limited to 0 to 15, so 20 gives 0x9f and -1
    // gives 0x90.
    juce::uint8 status;
    const char* key;
};

TEST_F(ChordState, ChannelIsClampedInTheMessageButNotInTheKey)
{
    const ChannelCase cases[] = {
        {0, 0x90, "A:0"}, {15, 0x9f, "A:15"}, {20, 0x9f, "A:20"}, {-1, 0x90, "A:-1"}};
    juce::String json = "[";
    for (const auto& c : cases)
        json << (json.length() > 1 ? "," : "") << R"({"type":3,"outputPortId":"A","octave":60,"channel":)"
             << c.channel << "}";
    rig.configure(json + "]");

    processor.setCurrentChord("G", 7, 0, {});

    const auto sent = sentTo("A");
    ASSERT_EQ(sent.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(sent[i], (Bytes{cases[i].status, 67, 127})) << "channel " << cases[i].channel;
        // Separate keys: channels 15 and 20 each keep their own note, so each sent a note-on.
        EXPECT_EQ(rig.sounding(cases[i].key), (std::set<int>{67})) << cases[i].key;
    }
}

TEST_F(ChordState, TwoOutputsOnOneKeyShareOneSoundingSet)
{
    // Both outputs resolve to the key A:0 and run in settings order, so the second is compared
    // with a set that already holds the first one's 48 (48 + root 0). Swapping the two objects
    // would change the messages.
    rig.configure(R"([{"type":3,"outputPortId":"A","octave":48},{"type":4,"outputPortId":"A"}])");
    processor.setCurrentChord("C", 0, 0x0091, notes({60, 64, 67}));

    // The second output switches off the first one's note, which it does not want itself.
    EXPECT_EQ(sentTo("A"),
              (std::vector<Bytes>{
                  {0x90, 48, 127}, {0x80, 48, 0}, {0x90, 60, 127}, {0x90, 64, 127}, {0x90, 67, 127}}));
    EXPECT_EQ(rig.sounding("A:0"), (std::set<int>{60, 64, 67}));
    EXPECT_EQ(processor.engine.numSoundingSets(), 1);
}

TEST_F(ChordState, ChordWithTheLastGeneratedNameIsStoredButNotPlayed)
{
    rig.configure(R"([{"type":4,"outputPortId":"A"}])");
    processor.setCurrentChord("C", 0, 0x0091, notes({60, 64, 67}));
    rig.ports->clearEvents();
    rig.takeLines();

    // Same name, but another root, mask and voicing. The name alone decides whether generation
    // runs, so the new fields are stored while port A gets nothing.
    processor.setCurrentChord("C", 2, 0x0224, notes({62, 65, 69}));

    EXPECT_EQ(rig.ports->messagesTo("A").size(), 0u);
    EXPECT_EQ(processor.engine.savedFields().chordRoot, 2);
    EXPECT_EQ(processor.engine.savedFields().chordPitchClasses, 0x0224);
    EXPECT_EQ(processor.engine.voicing(), notes({62, 65, 69}));
    EXPECT_EQ(rig.takeLines(),
              lines({"[A] setCurrentChord: name=C root=2 mask=0x224 voicingSize=3 voicing=[62,65,69]",
                     "[A] setCurrentChord: name unchanged, SKIPPING generateMidiForAllOutputs()"}));
}

TEST_F(ChordState, ScaleOutputsWaitForAScaleGeneration)
{
    rig.configure(R"([{"type":0,"outputPortId":"B","octave":60},{"type":3,"outputPortId":"A","octave":60}])");
    rig.setScale(9, 1);

    // A chord change runs generation with false, which passes over the scale output on B; the call
    // with true below includes it.
    processor.setCurrentChord("G", 7, 0, {});
    EXPECT_EQ(rig.ports->messagesTo("B").size(), 0u);
    EXPECT_EQ(sentTo("A"), (std::vector<Bytes>{{0x90, 67, 127}}));

    processor.generateMidiForAllOutputs(true);
    const auto scale = sentTo("B");
    ASSERT_EQ(scale.size(), 7u);
    // Scale root 9 gives the pitch classes 9, 11, 1, 2, 4, 6, 8 in order from the root. They are
    // added to 60 without carrying into the next octave, so 71 is followed by 61, not 73.
    const int expected[] = {69, 71, 61, 62, 64, 66, 68};
    for (size_t i = 0; i < scale.size(); ++i)
        EXPECT_EQ(scale[i], (Bytes{0x90, static_cast<juce::uint8>(expected[i]), 127}));
    EXPECT_EQ(sentTo("A").size(), 1u); // the chord output had nothing new to play
}

TEST_F(ChordState, LogLinesOfAChordChange)
{
    rig.configure(R"([{"type":4,"outputPortId":"A"},{"type":"unknown","outputPortId":"B"}])");
    processor.setCurrentChord("Dm7", 2, 0x0224, notes({62, 65, 69}));

    const auto logged = rig.takeLines();
    ASSERT_GE(logged.size(), 3);
    const auto call =
        logged[2].fromFirstOccurrenceOf("call #", false, false).upToFirstOccurrenceOf(" ", false, false);
    // The unknown type still goes through the comparison with nothing wanted, so it logs config,
    // DELTA and FINAL lines but no SEND.
    EXPECT_EQ(logged,
              lines({
                  "[A] setCurrentChord: name=Dm7 root=2 mask=0x224 voicingSize=3 voicing=[62,65,69]",
                  "[A] setCurrentChord: name changed, calling generateMidiForAllOutputs(false)",
                  "[B] generateMidiForAllOutputs() ENTER call #" + call +
                      " scale=major scaleRoot=0 chord=Dm7 chordRoot=2 voicingSize=3 mask=0x224",
                  "[B] config type=current_chord_original_voicing desired=[62,65,69] (from VOICING)",
                  "[B2] DELTA ANALYSIS call#" + call + " sounding=[] desired=[62,65,69] off=[] on=[62,65,69]",
                  "[SEND source=headless] ON note=62",
                  "[SEND source=headless] ON note=65",
                  "[SEND source=headless] ON note=69",
                  "[B2] FINAL activeNotes=[62,65,69]",
                  "[B] config type=unknown desired=[]",
                  "[B2] DELTA ANALYSIS call#" + call + " sounding=[] desired=[] off=[] on=[]",
                  "[B2] FINAL activeNotes=[]",
                  "[B] generateMidiForAllOutputs() EXIT",
              }));
}

TEST_F(ChordState, LogLinesOfAFallbackAndOfNoteOffs)
{
    rig.configure(R"([{"type":4,"outputPortId":"A","octave":48}])");
    // Mask 0x0011 has bits 0 and 4, so 48 and 52 sound. The next mask, 0x0010, keeps bit 4: 48
    // ends and 52 stays without a message.
    processor.setCurrentChord("C", 0, 0x0011, {});
    rig.takeLines();
    processor.setCurrentChord("E", 4, 0x0010, {});

    const auto logged = rig.takeLines();
    ASSERT_EQ(logged.size(), 8);
    EXPECT_EQ(logged[0], "[A] setCurrentChord: name=E root=4 mask=0x10 voicingSize=0");
    EXPECT_EQ(logged[3],
              "[B] config type=current_chord_original_voicing desired=[52] (FALLBACK from pitch classes)");
    EXPECT_TRUE(logged[4].endsWith(" sounding=[48,52] desired=[52] off=[48] on=[]")) << logged[4];
    EXPECT_EQ(logged[5], "[SEND source=headless] OFF note=48");
    EXPECT_EQ(logged[6], "[B2] FINAL activeNotes=[52]");
}

TEST_F(ChordState, UnknownTypeSwitchesOffWhatItsKeyHad)
{
    rig.configure(R"([{"type":3,"outputPortId":"A","octave":60}])");
    processor.setCurrentChord("G", 7, 0, {});
    // Port A and channel 0 are kept, so the set A:0 with note 67 carries over. Type 7 is not a
    // known type and wants nothing, which makes the next generation end 67.
    rig.configure(R"([{"type":7,"outputPortId":"A","octave":60}])");
    rig.ports->clearEvents();

    processor.setCurrentChord("A", 9, 0, {});
    EXPECT_EQ(sentTo("A"), (std::vector<Bytes>{{0x80, 67, 0}}));
}

TEST_F(ChordState, SettingsChangeLeavesARemovedOutputsNotesAndPlaysNothingNew)
{
    rig.configure(R"([{"type":4,"outputPortId":"A"}])");
    processor.setCurrentChord("C", 0, 0, notes({60, 64}));
    rig.ports->clearEvents();

    // Changing the settings sends nothing by itself. No output uses the key A:0 any more, so the
    // next chord leaves its 60 and 64 in the set.
    rig.configure(R"([{"type":"chord_pitch_classes","outputPortId":"B","octave":60}])");
    EXPECT_EQ(rig.ports->messageCount(), 2); // only the two note-ons of the first chord
    EXPECT_TRUE(rig.ports->events().empty());

    processor.setCurrentChord("F", 5, 0x0221, notes({60, 65, 69}));
    EXPECT_TRUE(rig.ports->messagesTo("A").empty());
    EXPECT_EQ(rig.sounding("A:0"), (std::set<int>{60, 64}));
    EXPECT_EQ(sentTo("B"), (std::vector<Bytes>{{0x90, 60, 127}, {0x90, 65, 127}, {0x90, 69, 127}}));
}

TEST(SketchpadNodes, KeepsAtMostTenNodesWithIds)
{
    ProcessorWithRecordingPorts rig;
    auto& processor = *rig.processor;

    juce::String json = "[";
    for (int i = 1; i <= 12; ++i)
        json << (i > 1 ? "," : "") << R"({"id":"n)" << i << R"(","scaleLabel":"S)" << i << R"(","root":)" << i
             << "}";
    // The entry with an empty id follows twelve good ones, beyond the ten that are kept. The
    // entries put in front are joined on by dropping the opening bracket with substring(1).
    json << R"(,{"id":"","root":1}])";
    // Objects without an id come first and do not count.
    json = R"([{"scaleLabel":"no id"},"not an object",)" + json.substring(1);

    processor.setSketchpadNodes(json);
    ASSERT_EQ(processor.getNumSketchpadNodes(), 10);
    HarmoviaProcessor::SketchpadNode node;
    ASSERT_TRUE(processor.copySketchpadNode(0, node));
    EXPECT_EQ(node.id, "n1");
    ASSERT_TRUE(processor.copySketchpadNode(9, node));
    EXPECT_EQ(node.id, "n10");
    EXPECT_EQ(node.scaleLabel, "S10");
    EXPECT_EQ(node.root, 10);
}

TEST(SketchpadNodes, ConvertsValuesAndIgnoresTextThatIsNotAnArray)
{
    ProcessorWithRecordingPorts rig;
    auto& processor = *rig.processor;
    processor.setSketchpadNodes(
        R"([{"id":7,"scaleId":"c_diatonic","scaleLabel":"C Ionian","chordName":"Cmaj7","chordLabel":"I","root":"3"}])");

    // None of these texts is a JSON array, so the node stored above has to survive them. The empty
    // array further down does replace the list.
    for (const char* ignored : {"", "{}", "not json", "\"text\""})
        processor.setSketchpadNodes(ignored);

    ASSERT_EQ(processor.getNumSketchpadNodes(), 1);
    HarmoviaProcessor::SketchpadNode node;
    ASSERT_TRUE(processor.copySketchpadNode(0, node));
    EXPECT_EQ(node.id, "7");
    EXPECT_EQ(node.scaleId, "c_diatonic");
    EXPECT_EQ(node.scaleLabel, "C Ionian");
    EXPECT_EQ(node.chordName, "Cmaj7");
    EXPECT_EQ(node.chordLabel, "I");
    EXPECT_EQ(node.root, 3);

    processor.setSketchpadNodes("[]");
    EXPECT_EQ(processor.getNumSketchpadNodes(), 0);
}
} // namespace
