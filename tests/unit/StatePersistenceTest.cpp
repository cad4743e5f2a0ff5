/*
 * Checks that a processor's state survives a save and a restore, that missing or odd values are
 * dealt with, and that bytes which are no tree change nothing. The tests save through
 * getStateInformation, then either hand the bytes to another processor or decode them into a
 * ValueTree to look at names, types and order. Hand-built trees go the other way, through
 * restore(). Results are read both from the engine's saved fields and from the choice parameters,
 * since the state holds the two separately. The second group passes in a RecordingMidiPorts, so
 * that port names and traffic are known.
 */
#include "processor/StateStreamCheck.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
using namespace testsupport;

// Each call fills a fresh block, so two results can be compared byte for byte with ==.
juce::MemoryBlock save(HarmoviaProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

juce::ValueTree saveAsTree(HarmoviaProcessor& processor)
{
    const auto block = save(processor);
    return juce::ValueTree::readFromData(block.getData(), block.getSize());
}

// Lets a test feed the processor properties that its own save would not write, such as wrong types
// or values out of range.
void restore(HarmoviaProcessor& processor, const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    // The false means the stream starts at the beginning of the block instead of appending.
    juce::MemoryOutputStream stream(block, false);
    tree.writeToStream(stream);
    // The stream grows its block ahead of what is written. Flushing trims it to the real length,
    // and has to happen before getSize() is read; the stream's destructor would trim it too late.
    stream.flush();
    processor.setStateInformation(block.getData(), (int)block.getSize());
}

// Names come out in stored order, which is also the order in which they are written to the bytes.
juce::StringArray propertyNames(const juce::ValueTree& tree)
{
    juce::StringArray names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add(tree.getPropertyName(i).toString());
    return names;
}

TEST(StatePersistence, AMinimalSaveHoldsExactlyTheAlwaysWrittenProperties)
{
    HarmoviaProcessor processor;
    const auto tree = saveAsTree(processor);
    ASSERT_TRUE(tree.isValid());
    EXPECT_EQ(tree.getType().toString(), "HarmoviaState");
    EXPECT_EQ(tree.getNumChildren(), 0);

    // Comparing the lists in order pins both the set of properties and their sequence. With one
    // device on the machine, midiDeviceId0 and midiDeviceName0 stand between midiDeviceMapCount
    // and sketchpadNodeIndex.
    auto names = propertyNames(tree);
    // The system's port list is whatever the machine has.
    const int numDevices = tree["midiDeviceMapCount"];
    juce::StringArray expected{
        "scaleName", "root", "paramScaleRoot", "paramScaleClass", "midiOutputCount", "midiDeviceMapCount"};
    for (int i = 0; i < numDevices; ++i)
        expected.addArray({"midiDeviceId" + juce::String(i), "midiDeviceName" + juce::String(i)});
    expected.add("sketchpadNodeIndex");
    EXPECT_EQ(names, expected);

    // The stream records the type of every value, so an int that turned into a string would change
    // the bytes even though it converts to the same number.
    EXPECT_TRUE(tree["scaleName"].isString());
    EXPECT_EQ(tree["scaleName"].toString(), "major");
    EXPECT_TRUE(tree["root"].isInt());
    EXPECT_TRUE(tree["paramScaleClass"].isInt());
    EXPECT_EQ((int)tree["paramScaleClass"], 1);
    EXPECT_EQ((int)tree["midiOutputCount"], 0);
    EXPECT_TRUE(tree["sketchpadNodeIndex"].isInt());
}

// Goes through three generations: original to copy, copy to third. The values are compared after
// the first step, the bytes only from the second on.
TEST(StatePersistence, EverythingSavedComesBackAndSavesToTheSameBytes)
{
    HarmoviaProcessor original;
    setChoice(original, "scaleRoot", 7);
    setChoice(original, "scaleClass", 3);
    // The scale is set through parameters alone. After this block the saved fields must hold the
    // matching name and root, which the copy is asked for below.
    runBlock(original);
    original.setOutputSettings(R"([{"type":3,"outputPortId":"port-a","channel":2,"octave":48}])");
    // 0x8a4 has bits 2, 5, 7 and 11 set, one per pitch class: D, F, G and B.
    original.engine.restoreChord("G7", 7, 0x8a4);
    original.setNextChordSettings(R"({"loop":true})");
    original.setTablature(R"([["x",3,2,0,1,0]])");
    original.setSketchpadNodes(
        R"([{"id":"n1","scaleId":"g_harmonic_minor","scaleLabel":"G harmonic minor","chordName":"G7","chordLabel":"G7","root":7},
            {"id":"n2","scaleLabel":"C major","root":0}])");
    setChoice(original, "sketchpadNode", 2);

    const auto first = save(original);

    HarmoviaProcessor copy;
    copy.setStateInformation(first.getData(), (int)first.getSize());
    EXPECT_EQ(copy.engine.savedFields().scaleName, "Harmonic Minor");
    EXPECT_EQ(copy.engine.savedFields().scaleRoot, 7);
    EXPECT_EQ(choiceIndex(copy, "scaleRoot"), 7);
    EXPECT_EQ(choiceIndex(copy, "scaleClass"), 3);
    EXPECT_EQ(copy.engine.outputs().size(), 1);
    EXPECT_EQ(copy.engine.savedFields().chordName, "G7");
    EXPECT_EQ(copy.engine.savedFields().chordRoot, 7);
    EXPECT_EQ(copy.engine.savedFields().chordPitchClasses, 0x8a4);
    EXPECT_EQ(copy.getNextChordSettings(), R"({"loop":true})");
    EXPECT_EQ(copy.getTablature(), R"([["x",3,2,0,1,0]])");
    ASSERT_EQ(copy.getNumSketchpadNodes(), 2);
    HarmoviaProcessor::SketchpadNode node;
    // Nodes are counted from 0 here, so index 1 is the entry with id n2.
    ASSERT_TRUE(copy.copySketchpadNode(1, node));
    EXPECT_EQ(node.id, "n2");
    EXPECT_EQ(node.scaleLabel, "C major");
    EXPECT_EQ(choiceIndex(copy, "sketchpadNode"), 2);
    // The choice parameter and the processor's own selected node are separate values, and a
    // restore has to bring both to 2.
    EXPECT_EQ(copy.selectedSketchpadNode.load(), 2);

    // Restore rewrites the settings in JUCE's own JSON layout; from then on the bytes are stable.
    EXPECT_EQ(juce::JSON::toString(juce::JSON::parse(copy.engine.savedFields().outputSettings), true),
              juce::JSON::toString(juce::JSON::parse(original.engine.savedFields().outputSettings), true));
    // Not compared with the first save: the original still holds its settings as the compact text
    // it was given, the copy holds them laid out over several lines.
    const auto second = save(copy);
    HarmoviaProcessor third;
    third.setStateInformation(second.getData(), (int)second.getSize());
    EXPECT_EQ(save(third), second);

    // A state whose settings already are in that layout saves to the same bytes at once.
    original.setOutputSettings(copy.engine.savedFields().outputSettings);
    EXPECT_EQ(save(original), second);

    const auto tree = saveAsTree(copy);
    EXPECT_TRUE(tree["chordPitchClasses"].isInt());
    const auto nodesJson = tree["sketchpadNodes"].toString();
    // JUCE's multi-line JSON ends its lines with a carriage return and a line feed. The order of
    // keys inside a node is part of the bytes too, hence the position checks that follow.
    EXPECT_TRUE(nodesJson.contains("\r\n"));
    EXPECT_LT(nodesJson.indexOf("\"id\""), nodesJson.indexOf("\"scaleId\""));
    EXPECT_LT(nodesJson.indexOf("\"chordLabel\""), nodesJson.indexOf("\"root\""));
}

// Starts from values that all differ from the defaults, so a property that was skipped instead of
// reset would show. The output settings are the exception: without their property they stay as
// they were.
TEST(StatePersistence, AbsentPropertiesTakeTheirDefaults)
{
    HarmoviaProcessor processor;
    setChoice(processor, "scaleRoot", 5);
    setChoice(processor, "scaleClass", 6);
    setChoice(processor, "sketchpadNode", 4);
    processor.setOutputSettings(R"([{"type":0,"outputPortId":"kept"}])");
    processor.engine.restoreScale("Whole Tone", 5);

    // The tree's type name is not looked at; a tree with another name and no properties is still
    // taken as a state.
    restore(processor, juce::ValueTree("AnyTypeAtAll"));

    EXPECT_EQ(processor.engine.savedFields().scaleName, "major");
    EXPECT_EQ(processor.engine.savedFields().scaleRoot, 0);
    EXPECT_EQ(choiceIndex(processor, "scaleRoot"), 0);
    EXPECT_EQ(choiceIndex(processor, "scaleClass"), 1);
    EXPECT_EQ(choiceIndex(processor, "sketchpadNode"), 0);
    EXPECT_EQ(processor.engine.savedFields().outputSettings, R"([{"type":0,"outputPortId":"kept"}])");
    EXPECT_EQ(processor.engine.outputs().size(), 1);
}

TEST(StatePersistence, OutOfRangeIndicesAreIgnoredAndValuesConverted)
{
    // The first three members go into the tree, the last three are the choices expected after the
    // restore.
    struct Case
    {
        juce::var root;
        juce::var scaleClass;
        juce::var node;
        int expectedRoot;
        int expectedClass;
        int expectedNode;
    };
    // Out of range leaves the choice set beforehand: root 12, class 7 and node 11 are refused, as
    // is -1, so 3, 2 and 1 remain. Node 10 is still accepted. Text is converted by its leading
    // digits, so "9 semitones" gives 9. The zeros show that 0 counts as a value and not as absent.
    const Case cases[] = {
        {12, 7, 11, 3, 2, 1},
        {-1, -1, -1, 3, 2, 1},
        {"9 semitones", "4", "10", 9, 4, 10},
        {0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        // A new processor for each case keeps one case's accepted values from passing for
        // another's untouched ones.
        HarmoviaProcessor processor;
        setChoice(processor, "scaleRoot", 3);
        setChoice(processor, "scaleClass", 2);
        setChoice(processor, "sketchpadNode", 1);
        juce::ValueTree tree("HarmoviaState");
        tree.setProperty("paramScaleRoot", c.root, nullptr);
        tree.setProperty("paramScaleClass", c.scaleClass, nullptr);
        tree.setProperty("sketchpadNodeIndex", c.node, nullptr);
        // These two are the engine's scale, apart from the scale parameters, and are given the
        // wrong way round on purpose: text for a number and a number for text.
        tree.setProperty("root", "4", nullptr);
        tree.setProperty("scaleName", 42, nullptr);
        restore(processor, tree);
        EXPECT_EQ(choiceIndex(processor, "scaleRoot"), c.expectedRoot) << c.root.toString();
        EXPECT_EQ(choiceIndex(processor, "scaleClass"), c.expectedClass) << c.scaleClass.toString();
        EXPECT_EQ(choiceIndex(processor, "sketchpadNode"), c.expectedNode) << c.node.toString();
        EXPECT_EQ(processor.engine.savedFields().scaleRoot, 4);
        EXPECT_EQ(processor.engine.savedFields().scaleName, "42");
    }
}

TEST(StatePersistence, ChordMaskKeepsItsLowSixteenBitsAndRestoreSendsNothing)
{
    HarmoviaProcessor processor;
    processor.setCurrentChord("C", 0, 0x91, {60, 64, 67}); // no output: nothing is sent
    juce::ValueTree tree("HarmoviaState");
    tree.setProperty("chordName", "Fmaj7", nullptr);
    // 0x1FFFF has 17 bits set; bit 16 is dropped and 0xFFFF is left.
    tree.setProperty("chordPitchClasses", 0x1FFFF, nullptr);
    restore(processor, tree);
    EXPECT_EQ(processor.engine.savedFields().chordName, "Fmaj7");
    // The tree has no chord root, so it falls back to 0.
    EXPECT_EQ(processor.engine.savedFields().chordRoot, 0);
    EXPECT_EQ(processor.engine.savedFields().chordPitchClasses, 0xFFFF);
    // The restore replaces the saved chord fields but not the voicing or the last generated chord,
    // which still belong to the C set above.
    EXPECT_EQ(processor.engine.voicing(), juce::Array<int>({60, 64, 67}));
    EXPECT_EQ(processor.engine.lastGeneratedChord(), "C");
    EXPECT_TRUE(testsupport::takeQueuedHostMidi(processor).empty());
}

// An array is rewritten in JUCE's layout on restore, but any other JSON has to come back character
// for character and yields no outputs.
TEST(StatePersistence, SettingsThatAreNotAnArrayAreKeptAsTheyAre)
{
    HarmoviaProcessor processor;
    juce::ValueTree tree("HarmoviaState");
    tree.setProperty("midiOutputsSettings", "{\"not\": \"an array\"}", nullptr);
    restore(processor, tree);
    EXPECT_EQ(processor.engine.savedFields().outputSettings, "{\"not\": \"an array\"}");
    EXPECT_TRUE(processor.engine.outputs().isEmpty());
}

TEST(StatePersistence, BytesThatAreNoValueTreeChangeNothing)
{
    HarmoviaProcessor processor;
    setChoice(processor, "scaleRoot", 4);
    processor.engine.restoreChord("E", 0, 0);
    const auto before = save(processor);

    // Several inputs announce counts or sizes far beyond the few bytes that follow. A reader that
    // reserved memory or looped by the announced number would run out of memory or time.
    const std::vector<std::vector<unsigned char>> inputs = {
        {},
        {0x00},
        {'<', 'x', 'm', 'l', '>'},
        {'H', 'a', 'r', 'm', 0},                                          // a type and nothing more
        {'T', 0, 0x04, 0xff, 0xff, 0xff, 0x7f},                           // 2^31-1 properties in 7 bytes
        {'T', 0, 0x00, 0x04, 0xff, 0xff, 0xff, 0x7f},                     // 2^31-1 children
        {'T', 0, 0x01, 0x01, 'p', 0, 0x04, 0xff, 0xff, 0xff, 0x7f, 0x08}, // a 2 GB binary value
        {'T', 0, 0x01, 0x01, 'p', 0, 0x01, 0x09, 0x07, 0x04, 0xff, 0xff, 0xff, 0x7f}, // a huge array
    };
    for (const auto& bytes : inputs)
    {
        processor.setStateInformation(bytes.data(), (int)bytes.size());
        // Saving after every input shows which one left a trace; the byte count names it in the
        // failure message.
        EXPECT_EQ(save(processor), before) << bytes.size();
    }
    // A null pointer with a positive size, then a negative size, both of which must be turned away
    // before any byte is read.
    processor.setStateInformation(nullptr, 10);
    processor.setStateInformation(before.getData(), -1);
    EXPECT_EQ(save(processor), before);
}

TEST(StatePersistence, DamagedStatesNeverCrashOrHang)
{
    HarmoviaProcessor source;
    source.setOutputSettings(R"([{"type":4,"outputPortId":"p","channel":1,"octave":0}])");
    source.setSketchpadNodes(R"([{"id":"n1","scaleLabel":"C"}])");
    source.engine.restoreChord("Am", 0, 0);
    const auto valid = save(source);
    // The starting state has to pass the check itself, or the rounds below would be mutating bytes
    // that are refused anyway.
    ASSERT_TRUE(isCompleteValueTreeStream(valid.getData(), valid.getSize()));

    // A fixed seed makes every run try the same sequence, so a failing round can be repeated.
    juce::Random random(20261223);
    // One target takes all 3000 rounds, so whatever an accepted but damaged state left behind is
    // still there for the next one.
    HarmoviaProcessor target;
    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock bytes(valid);
        const int kind = round % 3;
        if (kind == 0)
        {
            // Flip a few bytes of a real state.
            for (int flips = 1 + random.nextInt(4); --flips >= 0;)
                static_cast<juce::uint8*>(bytes.getData())[random.nextInt((int)bytes.getSize())] =
                    (juce::uint8)random.nextInt(256);
        }
        else if (kind == 1)
        {
            // Cuts the state to between 0 bytes and one byte short of its full length.
            bytes.setSize((size_t)random.nextInt((int)valid.getSize()));
        }
        else
        {
            // Up to 199 bytes of pure noise, with nothing left of the real state.
            bytes.setSize((size_t)random.nextInt(200));
            random.fillBitsRandomly(bytes.getData(), bytes.getSize());
        }
        target.setStateInformation(bytes.getData(), (int)bytes.getSize());
    }
    // Still a working instance that saves and restores.
    target.setStateInformation(valid.getData(), (int)valid.getSize());
    // The loop expects nothing of single rounds, as some damaged states may still be readable.
    // Reaching this line and restoring a good state is the test.
    EXPECT_EQ(target.engine.savedFields().chordName, "Am");
}
} // namespace

#include "support/RecordingMidiPorts.h"

namespace
{
// Two rules meet here: open ports are reopened by identifier, while output settings are moved to
// the port whose name matches the saved device list.
TEST(StatePersistencePorts, SavedPortsReopenAndSettingsFollowPortsByName)
{
    auto before = std::make_shared<RecordingMidiPorts>();
    before->addDevice("hw:1", "Synth");
    before->addDevice("hw:2", "Drum Machine");
    HarmoviaProcessor original(before);
    original.openMidiOutput("hw:1");
    original.openMidiOutput("hw:2");
    // One entry for each situation: a port that gets a new identifier, one whose name disappears,
    // one that was not in the list, and an element that is not an object.
    original.setOutputSettings(R"([{"type":4,"outputPortId":"hw:1","channel":0,"octave":0},)"
                               R"({"type":1,"outputPortId":"hw:2","channel":9,"octave":36},)"
                               R"({"type":3,"outputPortId":"never-listed"}, "not an object"])");
    const auto saved = save(original);

    // Next session: the synth came back under another identifier, the drum machine is gone and
    // its old identifier now belongs to a port with another name.
    auto after = std::make_shared<RecordingMidiPorts>();
    after->addDevice("hw:7", "Synth");
    after->addDevice("hw:2", "Looper");
    HarmoviaProcessor restored(after);
    restored.setStateInformation(saved.getData(), (int)saved.getSize());

    // The fake counts opens per identifier: hw:2 exists again and is reopened, hw:1 is not listed
    // any more and is not tried.
    EXPECT_EQ(after->openCount("hw:2"), 1);
    EXPECT_EQ(after->openCount("hw:1"), 0);
    EXPECT_TRUE(restored.router.openIdentifiers().contains("hw:2"));

    const auto settings = juce::JSON::parse(restored.engine.savedFields().outputSettings);
    ASSERT_TRUE(settings.isArray());
    // hw:1 was saved as Synth, and Synth is now hw:7. Drum Machine has no match, so its entry
    // keeps hw:2 although that port is now called Looper.
    EXPECT_EQ(settings[0]["outputPortId"].toString(), "hw:7");
    EXPECT_EQ(settings[1]["outputPortId"].toString(), "hw:2");
    EXPECT_EQ(settings[2]["outputPortId"].toString(), "never-listed");
    EXPECT_EQ(settings[3].toString(), "not an object");
    EXPECT_TRUE(restored.engine.savedFields().outputSettings.contains("\r\n"));
    // The text keeps all four elements, but only the three objects become outputs.
    ASSERT_EQ(restored.engine.outputs().size(), 3);
    EXPECT_EQ(restored.engine.outputs()[0].outputPortId, "hw:7");
    EXPECT_EQ(restored.engine.outputs()[1].channel, 9);

    // Restoring plays nothing; the next chord does, on the re-mapped port once it is open.
    EXPECT_EQ(after->messageCount(), 0);
    restored.openMidiOutput("hw:7");
    restored.setCurrentChord("Dm7", 2, 0x225, {62, 65, 69, 72});
    const auto sent = after->messagesTo("hw:7");
    ASSERT_EQ(sent.size(), 4u);
    // A note-on on the first channel for 62, the lowest note of the voicing; the four messages are
    // the four notes.
    EXPECT_EQ(sent[0], (std::vector<juce::uint8>{0x90, 62, 127}));
}

// Open ports and listed ports are saved apart: one is open, two are listed. Quotes in names must
// pass through unescaped.
TEST(StatePersistencePorts, TheSavedPortListIsTheSystemsList)
{
    auto ports = std::make_shared<RecordingMidiPorts>();
    ports->addDevice("id \"quoted\"", "Name with 'quotes'");
    ports->addDevice("b", "Second");
    HarmoviaProcessor processor(ports);
    processor.openMidiOutput("b");
    const auto tree = saveAsTree(processor);
    EXPECT_EQ((int)tree["midiOutputCount"], 1);
    EXPECT_EQ(tree["midiOutput0"].toString(), "b");
    EXPECT_EQ((int)tree["midiDeviceMapCount"], 2);
    EXPECT_EQ(tree["midiDeviceId0"].toString(), "id \"quoted\"");
    EXPECT_EQ(tree["midiDeviceName0"].toString(), "Name with 'quotes'");
    EXPECT_EQ(tree["midiDeviceId1"].toString(), "b");
    // Each name directly follows its identifier, so the pairs are not saved as two separate runs.
    EXPECT_EQ(propertyNames(tree).indexOf("midiDeviceName0"),
              propertyNames(tree).indexOf("midiDeviceId0") + 1);
}
} // namespace
