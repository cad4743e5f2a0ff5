#include "support/FreshProcess.h"
#include "support/ProcessorHarness.h"
#include "support/TempFolder.h"

#include "harmony/ScaleModel.h"
#include "music/ScaleLists.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace testsupport;

// The leading 0 is the sample offset in the block, and 0x7F is full velocity. So note(0x91, 19)
// means note 19 on MIDI channel 2 at the very start of the block.
HostEvent note(int status, int number)
{
    return {0, {status, number, 0x7F}};
}

// Records what the processor tells the editor, in order.
struct Notifications
{
    // The lambdas capture this, so the object must stay where it is and outlive the last block
    // that can call back. The tests declare it as a local and run no block after it is gone. Nodes
    // are recorded as index:id, for example 2:second.
    explicit Notifications(HarmoviaProcessor& processor)
    {
        processor.setNotificationCallbacks([this](const juce::String& name) { chords.add(name); },
                                           [this](const juce::String& name) { scales.add(name); },
                                           [this](int index, const juce::String& id)
                                           { nodes.add(juce::String(index) + ":" + id); });
    }
    juce::StringArray chords, scales, nodes;
};

// What the plug-in works out for a scale, and whether a name is among its neighbours or pivots.
music::ScaleLists listsOf(int root, int scaleClass, const music::Chord* current = nullptr)
{
    music::ScaleLists lists;
    music::computeScaleLists(music::scaleIndexOf(root, scaleClass), music::VoicingMode::smooth, current,
                             lists);
    return lists;
}

bool isNeighbour(const music::ScaleLists& lists, const juce::String& name)
{
    for (const auto& link : lists.neighbours)
        if (name == music::scaleAt(link.scale).name)
            return true;
    return false;
}

bool isPivot(const music::ScaleLists& lists, const juce::String& name)
{
    for (const auto& pivot : lists.pivots)
        if (name == music::scaleAt(pivot.scale).name)
            return true;
    return false;
}

// GoogleTest builds a new fixture for each test, so each starts with default parameters, an unseen
// host scale and no queued notes.
class BlockProcessing : public ::testing::Test
{
protected:
    BlockProcessing() { processor.setPlayHead(&playHead); }

    // Declared before the processor, so it is destroyed after it and the pointer handed over in
    // the constructor stays valid for the processor's whole life.
    FakePlayHead playHead;
    HarmoviaProcessor processor;
};

TEST_F(BlockProcessing, FirstBlockAnnouncesTheScaleAtTheStartOfTheSecond)
{
    EXPECT_TRUE(runBlock(processor).empty());
    EXPECT_EQ(processor.engine.savedFields().scaleName, "Diatonic");
    EXPECT_EQ(processor.engine.savedFields().scaleRoot, 0);
    EXPECT_EQ(runBlock(processor), (std::vector<HostEvent>{note(0x90, 0), note(0x91, 0)}));
    EXPECT_TRUE(runBlock(processor).empty());
}

TEST_F(BlockProcessing, AnnouncementsFollowTheHostScale)
{
    struct Case
    {
        int root;
        int scaleClass;
        std::vector<HostEvent> events;
    };
    const Case cases[] = {
        {9, 0, {note(0x90, 9), note(0x91, 19)}}, {2, 1, {note(0x90, 2), note(0x91, 0)}},
        {4, 2, {note(0x90, 4), note(0x91, 14)}}, {11, 3, {note(0x90, 11), note(0x91, 13)}},
        {1, 4, {note(0x90, 1), note(0x91, 9)}},  {5, 5, {note(0x90, 5)}},
        {6, 6, {note(0x90, 6), note(0x91, 7)}},
    };
    for (const auto& c : cases)
    {
        setChoice(processor, "scaleRoot", c.root);
        setChoice(processor, "scaleClass", c.scaleClass);
        runBlock(processor);
        EXPECT_EQ(runBlock(processor), c.events) << c.root << "/" << c.scaleClass;
        EXPECT_EQ(processor.engine.savedFields().scaleRoot, c.root);
        EXPECT_EQ(processor.engine.savedFields().scaleName,
                  HarmoviaProcessor::getScaleClassOptions()[c.scaleClass]);
    }
}

TEST_F(BlockProcessing, AMoveAwayAndBackIsSeenOnlyAcrossBlocks)
{
    runBlock(processor);
    runBlock(processor);

    setChoice(processor, "scaleRoot", 2);
    setChoice(processor, "scaleRoot", 0);
    EXPECT_TRUE(runBlock(processor).empty());
    EXPECT_TRUE(runBlock(processor).empty());

    setChoice(processor, "scaleRoot", 2);
    runBlock(processor);
    EXPECT_EQ(processor.engine.savedFields().scaleRoot, 2);
    setChoice(processor, "scaleRoot", 0);
    EXPECT_EQ(runBlock(processor), (std::vector<HostEvent>{note(0x90, 2), note(0x91, 0)}));
    EXPECT_EQ(processor.engine.savedFields().scaleRoot, 0);
    EXPECT_EQ(runBlock(processor), (std::vector<HostEvent>{note(0x90, 0), note(0x91, 0)}));
}

// At equal sample offsets the host's own events come first. The note-on at 0 precedes both
// announcement notes, and the note-off at 40 keeps its place after them.
TEST_F(BlockProcessing, HostMidiPassesThroughAheadOfTheAnnouncement)
{
    // Queues the start-up announcement, so that the next block has both host MIDI and queued notes
    // to merge.
    runBlock(processor);
    juce::MidiBuffer host;
    host.addEvent(juce::MidiMessage::noteOn(3, 64, (juce::uint8)90), 0);
    host.addEvent(juce::MidiMessage::noteOff(3, 64), 40);
    const auto events = runBlock(processor, 64, host);
    EXPECT_EQ(events, (std::vector<HostEvent>{
                          {0, {0x92, 64, 90}}, note(0x90, 0), note(0x91, 0), {40, {0x82, 64, 0}}}));
}

// A block without samples has no position to put an event at, so it must leave the queue alone.
// Draining it there would lose the announcement, since the scale is not announced again until it
// changes.
TEST_F(BlockProcessing, AZeroSampleBlockKeepsTheQueueForTheNextBlock)
{
    runBlock(processor);
    EXPECT_TRUE(runBlock(processor, 0).empty());
    EXPECT_TRUE(runBlock(processor, 0).empty());
    EXPECT_EQ(runBlock(processor, 32), (std::vector<HostEvent>{note(0x90, 0), note(0x91, 0)}));
}

// A missing tempo or a missing position leaves the last known tempo in place instead of falling
// back to the default. A processor that has had no play head at all reports 120.
TEST_F(BlockProcessing, TempoComesFromThePlayHeadWhenItHasOne)
{
    playHead.bpm = 99.5;
    runBlock(processor);
    EXPECT_DOUBLE_EQ(processor.hostBpm.load(), 99.5);

    playHead.bpm.reset();
    runBlock(processor);
    EXPECT_DOUBLE_EQ(processor.hostBpm.load(), 99.5);

    playHead.hasPosition = false;
    runBlock(processor);
    EXPECT_DOUBLE_EQ(processor.hostBpm.load(), 99.5);

    HarmoviaProcessor withoutPlayHead;
    runBlock(withoutPlayHead);
    EXPECT_DOUBLE_EQ(withoutPlayHead.hostBpm.load(), 120.0);
}

// Produces one full off-on-off cycle. Both blocks are needed: without the first the processor
// would not see the trigger on, and without the second the next pulse would look like one long
// press.
void pulse(HarmoviaProcessor& processor, const char* id)
{
    setBool(processor, id, true);
    runBlock(processor);
    setBool(processor, id, false);
    runBlock(processor);
}

TEST_F(BlockProcessing, NextChordStepsThroughTheOfferedChords)
{
    Notifications seen(processor);
    processor.setAvailableChords(
        {progressionStep("A", 9, 0x212), progressionStep("B", 11, 0x8c8), progressionStep("C", 0, 0x91)});
    for (int i = 0; i < 4; ++i)
        pulse(processor, "nextChord");
    EXPECT_EQ(seen.chords.joinIntoString(","), "A,B,C,A");
    EXPECT_EQ(processor.engine.savedFields().chordName, "A");
    EXPECT_EQ(processor.engine.savedFields().chordRoot, 9);
    EXPECT_EQ(processor.engine.savedFields().chordPitchClasses, 0x212);
    EXPECT_TRUE(processor.engine.voicing().isEmpty());

    // The count is not reset by a new list: step 4 of two chords is entry 0.
    processor.setAvailableChords({progressionStep("D", 2, 0x224), progressionStep("E", 4, 0x890)});
    pulse(processor, "nextChord");
    EXPECT_EQ(seen.chords[4], "D");
    pulse(processor, "nextChord");
    EXPECT_EQ(seen.chords[5], "E") << "step 5";
}

// Whose lists play: the plug-in's own (voiced), on a fresh instance and also once the page sent
// its lists of the scale's chords and neighbours (an older page's; they are only compared); the
// new scale's own after the host moves it; a progression (chords with a length) whatever the scale.
TEST_F(BlockProcessing, TheOwnListsPlayAndAPageProgressionWhateverTheScale)
{
    Notifications seen(processor);
    pulse(processor, "nextChord");
    EXPECT_EQ(seen.chords.joinIntoString(","), "C");
    EXPECT_FALSE(processor.engine.voicing().isEmpty());

    const auto cMajor = listsOf(0, 1);
    ASSERT_FALSE(isNeighbour(cMajor, "e_acoustic"));
    processor.setAvailableChords({chord("Am", 9, 0x211)});
    processor.setAvailableScales({"e_acoustic"});
    pulse(processor, "nextChord");
    pulse(processor, "rndAdjacent");
    ASSERT_EQ(seen.chords.size(), 2);
    ASSERT_EQ(seen.scales.size(), 1);
    EXPECT_EQ(seen.chords[1], music::chordName(cMajor.chords[1]).c_str());
    EXPECT_FALSE(processor.engine.voicing().isEmpty());
    EXPECT_TRUE(isNeighbour(cMajor, seen.scales[0])) << seen.scales[0];
    // The message thread moves the scale to the pick.
    processor.ownLists.refresh();
    const auto& picked = music::scaleAt(music::parseScaleName(seen.scales[0].toStdString()));
    EXPECT_EQ(choiceIndex(processor, "scaleRoot"), picked.root);
    EXPECT_EQ(choiceIndex(processor, "scaleClass"), static_cast<int>(picked.family));

    // D Harmonic Minor from the host: its own chords and neighbours.
    setChoice(processor, "scaleRoot", 2);
    setChoice(processor, "scaleClass", 3);
    processor.ownLists.refresh();
    pulse(processor, "nextChord");
    pulse(processor, "rndAdjacent");
    ASSERT_EQ(seen.chords.size(), 3);
    ASSERT_EQ(seen.scales.size(), 2);
    const auto dHarmonicMinor = listsOf(2, 3);
    EXPECT_EQ(seen.chords[2], music::chordName(dHarmonicMinor.chords[2]).c_str()); // the third step
    EXPECT_TRUE(isNeighbour(dHarmonicMinor, seen.scales[1])) << seen.scales[1];

    processor.setAvailableChords({progressionStep("G7", 7, 0x8a2)});
    setChoice(processor, "scaleRoot", 4);
    processor.ownLists.refresh();
    pulse(processor, "nextChord");
    EXPECT_EQ(seen.chords[3], "G7");
}

TEST_F(BlockProcessing, AHeldTriggerFiresOnce)
{
    Notifications seen(processor);
    setBool(processor, "nextChord", true);
    for (int i = 0; i < 100; ++i)
        runBlock(processor);
    EXPECT_EQ(seen.chords.joinIntoString(","), "C");

    // Seen off by a block, then on again: the next chord.
    setBool(processor, "nextChord", false);
    runBlock(processor);
    setBool(processor, "nextChord", true);
    for (int i = 0; i < 100; ++i)
        runBlock(processor);
    EXPECT_EQ(seen.chords.joinIntoString(","), "C,Cmaj7");

    // A one-step progression triggered again names the same chord: still reported.
    setBool(processor, "nextChord", false);
    runBlock(processor);
    processor.setAvailableChords({progressionStep("Am", 9, 0x211)});
    pulse(processor, "nextChord");
    pulse(processor, "nextChord");
    EXPECT_EQ(seen.chords.joinIntoString(","), "C,Cmaj7,Am,Am");
}

// The announcement of a picked scale: its root on channel 1, Ableton Live's index on channel 2.
std::vector<HostEvent> announcementOf(const juce::String& name)
{
    std::vector<HostEvent> notes{note(0x90, harmony::parseRootFromScaleName(name))};
    if (const int index = harmony::abletonScaleIndex(harmony::parseScaleClassFromScaleName(name)); index >= 0)
        notes.push_back(note(0x91, index));
    return notes;
}

TEST_F(BlockProcessing, BothRandomTriggersInOneBlockPickAdjacentFirst)
{
    pulse(processor, "nextChord"); // C: the pivots are its
    processor.ownLists.refresh();
    Notifications seen(processor);
    setBool(processor, "rndAdjacent", true);
    setBool(processor, "rndPivot", true);
    EXPECT_TRUE(runBlock(processor).empty());
    ASSERT_EQ(seen.scales.size(), 2);
    const auto c = music::makeChord(0, 0);
    const auto cMajor = listsOf(0, 1, &c);
    EXPECT_TRUE(isNeighbour(cMajor, seen.scales[0])) << seen.scales[0];
    EXPECT_TRUE(isPivot(cMajor, seen.scales[1])) << seen.scales[1];
    auto expected = announcementOf(seen.scales[0]);
    for (const auto& event : announcementOf(seen.scales[1]))
        expected.push_back(event);
    EXPECT_EQ(runBlock(processor), expected);
    // The block only announces the picks; the message thread then moves the scale.
    EXPECT_EQ(processor.engine.savedFields().scaleRoot, 0);
    EXPECT_EQ(processor.engine.savedFields().scaleName, "Diatonic");
}

// A fresh instance has played no chord: it has no pivots, whatever an older page sent.
TEST_F(BlockProcessing, RndPivotWithNoChordPlayedDoesNothing)
{
    runBlock(processor);
    runBlock(processor);
    Notifications seen(processor);
    processor.setAvailablePivotModulations({"g_diatonic"});
    setBool(processor, "rndPivot", true);
    runBlock(processor);
    EXPECT_TRUE(runBlock(processor).empty());
    EXPECT_TRUE(seen.scales.isEmpty());
    // The held trigger's edge is spent: a chord played meanwhile, with pivots, does not fire it.
    pulse(processor, "nextChord");
    processor.ownLists.refresh();
    runBlock(processor);
    EXPECT_TRUE(seen.scales.isEmpty());
}

// With the window open the page makes its chords current: the pivots Rnd Pivot picks from are
// those of the chord it made current, as the page shows them.
TEST_F(BlockProcessing, RndPivotPicksAPivotOfTheChordThePageMadeCurrent)
{
    runBlock(processor);
    processor.makeChordCurrent("Am", 9, (1 << 9) | (1 << 0) | (1 << 4), {57, 60, 64});
    Notifications seen(processor);
    for (int i = 0; i < 20; ++i)
        pulse(processor, "rndPivot");
    ASSERT_EQ(seen.scales.size(), 20);
    const auto aMinor = music::makeChord(9, 1);
    const auto withIt = listsOf(0, 1, &aMinor);
    for (const auto& name : seen.scales)
        EXPECT_TRUE(isPivot(withIt, name)) << name;

    // A cluster names no quality: the pivots stay those of the last chord that had one. (The
    // message thread's work moves the scale to the last pick first.)
    processor.makeChordCurrent("C-C#-D", 0, 0x7, {60, 61, 62});
    const auto inPick =
        listsOf(choiceIndex(processor, "scaleRoot"), choiceIndex(processor, "scaleClass"), &aMinor);
    pulse(processor, "rndPivot");
    ASSERT_EQ(seen.scales.size(), 21);
    EXPECT_TRUE(isPivot(inPick, seen.scales[20])) << seen.scales[20];
}

TEST_F(BlockProcessing, RandomPicksCoverTheWholeList)
{
    Notifications seen(processor);
    for (int i = 0; i < 200; ++i)
        pulse(processor, "rndAdjacent");
    ASSERT_EQ(seen.scales.size(), 200);
    const auto cMajor = listsOf(0, 1);
    ASSERT_GT(cMajor.neighbours.count, 1);
    for (const auto& link : cMajor.neighbours)
        EXPECT_TRUE(seen.scales.contains(music::scaleAt(link.scale).name)) << music::scaleAt(link.scale).name;
}

// Choice 0 means no node and node numbers start at 1. With two nodes, choice 3 is stored as the
// selection but not reported, since no node stands behind it.
TEST_F(BlockProcessing, SketchpadNodeReportsExistingNodesOnly)
{
    Notifications seen(processor);
    processor.setSketchpadNodeList({node("first", "C Ionian"), node("second", "D Dorian")});

    setChoice(processor, "sketchpadNode", 3);
    runBlock(processor);
    EXPECT_EQ(processor.selectedSketchpadNode.load(), 3);
    runBlock(processor);
    EXPECT_TRUE(seen.nodes.isEmpty());

    setChoice(processor, "sketchpadNode", 2);
    runBlock(processor);
    // A second block with the same choice must not report the node again.
    runBlock(processor);
    EXPECT_EQ(seen.nodes.joinIntoString(","), "2:second");

    setChoice(processor, "sketchpadNode", 0);
    runBlock(processor);
    EXPECT_EQ(processor.selectedSketchpadNode.load(), 0);
    EXPECT_EQ(seen.nodes.size(), 1);
}

// The flag tells the next block that the change came from the page, so reporting it back would be
// an echo. That block lowers the flag, and the one after it must stay quiet as well.
TEST_F(BlockProcessing, ANodeThePageSelectedIsNotEchoed)
{
    Notifications seen(processor);
    processor.setSketchpadNodeList({node("first", "C Ionian"), node("second", "D Dorian")});

    // What the page bridge does when the page selects node 1.
    processor.sketchpadSelectedByPage.store(true);
    processor.selectedSketchpadNode.store(1);
    setChoice(processor, "sketchpadNode", 1);
    runBlock(processor);
    EXPECT_FALSE(processor.sketchpadSelectedByPage.load());
    runBlock(processor);
    EXPECT_TRUE(seen.nodes.isEmpty());
}

TEST_F(BlockProcessing, EmptiedCallbacksAreNotCalled)
{
    int calls = 0;
    processor.setNotificationCallbacks([&](const juce::String&) { ++calls; },
                                       [&](const juce::String&) { ++calls; },
                                       [&](int, const juce::String&) { ++calls; });
    processor.clearNotificationCallbacks();
    processor.setAvailableChords({progressionStep("A", 9, 0x212)});
    processor.setAvailableScales({"d_diatonic"});
    processor.setSketchpadNodeList({node("first", "C Ionian")});
    setChoice(processor, "sketchpadNode", 1);
    setBool(processor, "nextChord", true);
    setBool(processor, "rndAdjacent", true);
    runBlock(processor);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(processor.engine.savedFields().chordName, "A");
}

// Log lines: a fresh process whose HOME holds a Desktop folder.
TEST(BlockProcessingLogChild, DISABLED_WritesTheScaleAndNextChordLines)
{
    HarmoviaProcessor processor;
    runBlock(processor);
    setBool(processor, "nextChord", true); // the scale's own first chord, voiced
    runBlock(processor);
    setBool(processor, "nextChord", false);
    runBlock(processor);
    processor.setAvailableChords({progressionStep("Dm7", 2, 0x225)}); // a step the page did not voice
    setBool(processor, "nextChord", true);
    runBlock(processor);
}

TEST(BlockProcessingLog, WritesTheScaleAndNextChordLines)
{
    TempFolder home;
    home.child("Desktop").createDirectory();
    ASSERT_EQ(runTestInFreshProcess("BlockProcessingLogChild.DISABLED_WritesTheScaleAndNextChordLines",
                                    {{"HOME", home.path()}}),
              0);
    juce::StringArray lines;
    lines.addLines(home.child("Desktop/helmdeck-diag.log").loadFileAsString());
    juce::StringArray texts;
    for (const auto& line : lines)
        if (line.isNotEmpty())
            texts.add(line.fromFirstOccurrenceOf("ms  ", false, false));

    const auto at = [&](const char* text) { return texts.indexOf(text); };
    const int scale =
        at("[E] processBlock SCALE CHANGE: oldRoot=-1 newRoot=0 oldClass=-1 newClass=1 -> calling "
           "generateMidiForAllOutputs()");
    ASSERT_GE(scale, 0) << texts.joinIntoString("\n");
    const int own = at("[C] triggerNextChord: chord=C root=0 bitmask=0x91");
    ASSERT_GT(own, scale) << texts.joinIntoString("\n");
    EXPECT_EQ(texts[own - 1], "[C] triggerNextChord() called");
    EXPECT_EQ(texts[own + 1], "[C] triggerNextChord -> calling setCurrentChord with its voicing");
    const int chosen = at("[C] triggerNextChord: chord=Dm7 root=2 bitmask=0x225");
    ASSERT_GT(chosen, own);
    EXPECT_EQ(texts[chosen - 1], "[C] triggerNextChord() called");
    EXPECT_EQ(texts[chosen + 1], "[C] triggerNextChord -> calling setCurrentChord with EMPTY voicing");
}

TEST(BlockProcessingLogChild, DISABLED_LogsThePagesDisagreementOncePerScale)
{
    HarmoviaProcessor processor;
    processor.setAvailableChords({chord("C", 0, 0x91)}); // C major has fourteen
    processor.setAvailableChords({chord("Dm", 2, 0x224)});
    processor.setAvailableScales({"g_diatonic"});
    setChoice(processor, "scaleRoot", 2);
    processor.ownLists.refresh();
    processor.setAvailableScales({"g_diatonic"});
    // What the plug-in works out itself: no line.
    setChoice(processor, "scaleRoot", 7);
    processor.ownLists.refresh();
    juce::StringArray own;
    for (const auto& link : music::linksOf(music::scaleIndexOf(7, 1)))
        own.add(music::scaleAt(link.scale).name);
    processor.setAvailableScales(own);
}

TEST(BlockProcessingLog, LogsThePagesDisagreementOncePerScale)
{
    TempFolder home;
    home.child("Desktop").createDirectory();
    ASSERT_EQ(runTestInFreshProcess("BlockProcessingLogChild.DISABLED_LogsThePagesDisagreementOncePerScale",
                                    {{"HOME", home.path()}}),
              0);
    juce::StringArray lines;
    lines.addLines(home.child("Desktop/helmdeck-diag.log").loadFileAsString());
    juce::StringArray differing;
    for (const auto& line : lines)
        if (line.contains("differ from the plug-in's"))
            differing.add(line.fromFirstOccurrenceOf("ms  ", false, false));
    EXPECT_EQ(differing.joinIntoString("\n"),
              "[C] the page's lists differ from the plug-in's for c_diatonic: chords\n"
              "[C] the page's lists differ from the plug-in's for d_diatonic: neighbours");
}
} // namespace

namespace
{
// Gives the bytes a host would store in its project, ready to be handed to another processor.
juce::MemoryBlock savedState(HarmoviaProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

// The id must name a boolean parameter, since the result of the cast is used without a check.
bool isOn(HarmoviaProcessor& processor, const char* id)
{
    return dynamic_cast<juce::AudioParameterBool*>(processor.parameters.getParameter(id))->get();
}

// A host checks that a restored project has the parameter values it saved, the triggers among
// them; restoring one that is on must not fire it, on this block or a later one.
TEST_F(BlockProcessing, TriggersAreSavedAndRestoredWithoutFiring)
{
    const char* const triggers[] = {"nextChord", "rndAdjacent", "rndPivot"};
    HarmoviaProcessor source;
    for (const char* id : triggers)
        setBool(source, id, true);
    const auto on = savedState(source);
    for (const char* id : triggers)
        setBool(source, id, false);
    const auto off = savedState(source);

    // A one-step progression, played once, so that there are pivots (of Am) to pick from.
    processor.setAvailableChords({progressionStep("Am", 9, 0x211)});
    pulse(processor, "nextChord");
    processor.ownLists.refresh();
    runBlock(processor);
    Notifications seen(processor);

    processor.setStateInformation(on.getData(), static_cast<int>(on.getSize()));
    for (const char* id : triggers)
        EXPECT_TRUE(isOn(processor, id)) << id;
    for (int i = 0; i < 3; ++i)
        runBlock(processor);
    EXPECT_TRUE(seen.chords.isEmpty());
    EXPECT_TRUE(seen.scales.isEmpty());

    // Restoring them off is no edge either; switched on afterwards, each fires as usual.
    processor.setStateInformation(off.getData(), static_cast<int>(off.getSize()));
    for (const char* id : triggers)
        EXPECT_FALSE(isOn(processor, id)) << id;
    runBlock(processor);
    for (const char* id : triggers)
        setBool(processor, id, true);
    runBlock(processor);
    EXPECT_EQ(seen.chords, juce::StringArray("Am"));
    EXPECT_EQ(seen.scales.size(), 2);

    // Saved on, restored with the block that sees them on again: still nothing fires.
    processor.setStateInformation(on.getData(), static_cast<int>(on.getSize()));
    runBlock(processor);
    EXPECT_EQ(seen.chords.size(), 1);
    EXPECT_EQ(seen.scales.size(), 2);
}

// A host compares the normalised values it set with those it gets back after a restore.
TEST_F(BlockProcessing, TriggersComeBackWithTheValuesTheHostSet)
{
    HarmoviaProcessor source;
    // A boolean parameter reads as on from 0.5 upwards, but its raw value must survive. Rounding
    // 0.388 to 0 or 0.83 to 1 when saving would fail the comparison.
    const std::pair<const char*, float> values[] = {
        {"nextChord", 0.388f}, {"rndAdjacent", 0.83f}, {"rndPivot", 1.0f}};
    for (const auto& [id, value] : values)
        source.parameters.getParameter(id)->setValueNotifyingHost(value);
    const auto saved = savedState(source);
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    for (const auto& [id, value] : values)
        EXPECT_FLOAT_EQ(processor.parameters.getParameter(id)->getValue(), value) << id;
    EXPECT_FALSE(isOn(processor, "nextChord"));
    EXPECT_TRUE(isOn(processor, "rndAdjacent"));
}

// A scale Rnd Adjacent picked in a block and not yet taken by the message thread belongs to the
// project the restore replaces: the restored scale stays, whether the host restores on the message
// thread or on a thread of its own.
TEST_F(BlockProcessing, ARestoreDropsAScalePickedBeforeIt)
{
    HarmoviaProcessor source;
    setChoice(source, "scaleRoot", 6);
    setChoice(source, "scaleClass", 3);
    const auto saved = savedState(source);
    const auto restore = [&]
    { processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize())); };

    for (const bool ownThread : {false, true})
    {
        setChoice(processor, "scaleRoot", 0);
        setChoice(processor, "scaleClass", 1);
        processor.setAvailableScales({"e_diatonic"});
        pulse(processor, "rndAdjacent");
        if (ownThread)
            std::thread(restore).join();
        else
            restore();
        processor.ownLists.refresh();
        EXPECT_EQ(choiceIndex(processor, "scaleRoot"), 6) << ownThread;
        EXPECT_EQ(choiceIndex(processor, "scaleClass"), 3) << ownThread;
    }
}

TEST_F(BlockProcessing, OlderProjectsWithoutTriggersRestoreThemOffAndTheirBytesStay)
{
    HarmoviaProcessor older;
    const auto saved = savedState(older);
    const auto tree = juce::ValueTree::readFromData(saved.getData(), saved.getSize());
    for (const char* id : {"nextChord", "rndAdjacent", "rndPivot"})
    {
        // Off is not written: a project with the triggers off saves the bytes it always did.
        EXPECT_FALSE(tree.hasProperty(id)) << id;
        // Switched on first, so that the restore has to turn them off actively. Skipping a
        // property that is absent would leave them on.
        setBool(processor, id, true);
    }
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    for (const char* id : {"nextChord", "rndAdjacent", "rndPivot"})
        EXPECT_FALSE(isOn(processor, id)) << id;
}
} // namespace
