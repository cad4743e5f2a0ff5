/*
 * Plays the web page's part against the native editor: each test hands a callback a raw payload
 * and the editor as an untyped pointer, then looks for the effect. A payload travels from the
 * callback through the editor into the processor, and comes out as parameter values, saved fields,
 * messages on recording ports, or notes in the host's MIDI a block later. Scales and chords also
 * reach a shared memory record, and the editor's scale echo remembers what the page last sent. The
 * fixture builds the shared block, the processor and the editor in that order for each test. The
 * log test differs: it runs a disabled test in a process of its own and reads back the file that
 * one wrote.
 */
#include "editor/HarmoviaEditor.h"
#include "shared/SharedScaleState.h"
#include "support/FreshProcess.h"
#include "support/PrivateSharedBlock.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorWithRecordingPorts.h"
#include "support/TempFolder.h"
#include "editor/Bridges.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{
using testsupport::runBlock;
using testsupport::runTestInFreshProcess;
using testsupport::setChoice;
using testsupport::TempFolder;

// The processor on recording ports and an editor that has no web view (there is no display):
// the bridges need only the processor and the editor's scale fields.
class Bridges : public ::testing::Test
{
protected:
    // The editor is built here and not as a member initialiser, because the environment has to
    // change before its constructor runs. The members, the processor among them, already exist by
    // now. A failed ASSERT in SetUp makes GoogleTest skip the test body.
    void SetUp() override
    {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        editor = std::make_unique<HarmoviaEditor>(processor());
        ASSERT_EQ(editor->webView, nullptr);
    }
    // GoogleTest calls this even when SetUp failed, and resetting an empty pointer does nothing.
    // The editor was built on the rig's processor, so it goes first.
    void TearDown() override { editor.reset(); }

    HarmoviaProcessor& processor() { return *rig.processor; }
    // A void pointer carries no type and gets no base-class adjustment, so this has to be the
    // address of the HarmoviaEditor itself.
    void* user() { return editor.get(); }

    juce::AudioParameterChoice& choice(const char* id)
    {
        // The id must name a choice parameter: for any other kind the cast yields null.
        return *dynamic_cast<juce::AudioParameterChoice*>(processor().parameters.getParameter(id));
    }

    SharedScaleRecord& block()
    {
        // An ASSERT needs a function returning void, and this one returns a reference. GoogleTest
        // reports the exception as a failure of the running test.
        if (!sharedBlock.mapped())
            throw std::runtime_error("no shared block");
        return sharedBlock.record();
    }

    juce::StringArray scales() const { return rig.processor->pageState.availableScales(); }

    // Declared first, so it is in place before the processor and the editor are constructed and is
    // destroyed after both. Reordering these members changes that.
    testsupport::PrivateSharedBlock sharedBlock;
    ProcessorWithRecordingPorts rig{"A", "B"};
    std::unique_ptr<HarmoviaEditor> editor;
};

TEST_F(Bridges, NullPayloadOrEditorDoesNothing)
{
    // The MIDI callback also takes a port, bytes and a length, so it can't join the loop below,
    // whose list needs functions of one type. Port, bytes and editor are null in turn, with the
    // other two valid, so each check is exercised alone.
    midiOutputCallbackBridge(nullptr, reinterpret_cast<const unsigned char*>("\x90"), 1, user());
    midiOutputCallbackBridge("A", nullptr, 1, user());
    midiOutputCallbackBridge("A", reinterpret_cast<const unsigned char*>("\x90"), 1, nullptr);
    for (auto* bridge :
         {scaleChangedCallbackBridge, chordChangedCallbackBridge, midiOutputsChangedCallbackBridge,
          nextChordSettingsChangedCallbackBridge, tablatureChangedCallbackBridge,
          availableChordsChangedCallbackBridge, availableScalesChangedCallbackBridge,
          availablePivotModulationsChangedCallbackBridge, sketchpadNodesChangedCallbackBridge,
          sketchpadNodeSelectedCallbackBridge, panicCallbackBridge, dawScaleAnnouncementChangedCallbackBridge,
          keyChangedCallbackBridge})
    {
        bridge(nullptr, user());
        bridge("[]", nullptr);
    }
    EXPECT_TRUE(rig.ports->messagesTo("A").empty());
    EXPECT_TRUE(processor().getTablature().isEmpty());
    // -1 is the value the echo holds until a scale with a usable root has come from the page.
    EXPECT_EQ(editor->scaleEcho.lastScaleRoot, -1);
}

TEST_F(Bridges, TheDawScaleAnnouncementFollowsThePageAndIgnoresAnythingElse)
{
    // The payloads are borrowed pointers, so the string built for the deep case must outlive the
    // table. Whitespace after the object is accepted, as the last row shows, while a second value
    // after it is not.
    struct Case
    {
        const char* json;
        bool announceAfter;
    };
    // Deeper than JUCE's parser can recurse on a thread's stack: refused whole.
    const std::string tooDeep =
        R"({"announce":false,"x":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
    // From on: a clear "false" switches it off; what is not a boolean changes nothing.
    const Case cases[] = {
        {R"({"announce":false})", false},
        {R"({"announce":true})", true},
        {R"({"announce":"no"})", true},
        {R"({"announce":0})", true},
        {"[false]", true},
        {"not json", true},
        {tooDeep.c_str(), true},
        {R"({"announce":false}{"x":1})", true},
        {R"({"announce":false} [])", true},
        {"{\"announce\":false} \n", false},
    };
    for (const auto& c : cases)
    {
        // Every row starts from on, so a row can't inherit the result of the one before, and only
        // an outcome of false shows that a payload was applied.
        processor().setScaleAnnouncementOnDawOutput(true);
        dawScaleAnnouncementChangedCallbackBridge(c.json, user());
        EXPECT_EQ(processor().isScaleAnnouncementOnDawOutput(), c.announceAfter) << c.json;
    }
}

// The key the page chose becomes the plug-in's, to be saved; anything but a key the scale
// offers changes nothing, and the scale's own root or "" is none.
TEST_F(Bridges, TheKeyFollowsThePageAndIgnoresAnythingElse)
{
    struct Case
    {
        const char* json;
        const char* keyAfter;
    };
    const Case cases[] = {
        {R"({"key":"f_diatonic:D"})", "f_diatonic:D"},
        {R"({"key":"fs_diatonic:Eb"})", "fs_diatonic:Eb"},
        {R"({"key":"f_diatonic:C#"})", "c_diatonic:A"}, // F Diatonic holds no C#
        {R"({"key":5})", "c_diatonic:A"},
        {R"(["f_diatonic:D"])", "c_diatonic:A"},
        {"not json", "c_diatonic:A"},
        {R"({"key":"f_diatonic:D"} [])", "c_diatonic:A"},
        {R"({"key":"c_diatonic:C"})", ""},
        {R"({"key":""})", ""},
    };
    for (const auto& c : cases)
    {
        // With A as the starting key, the two ways of not taking a key can be told apart:
        // "c_diatonic:A" afterwards means the payload was ignored, "" means the key was cleared.
        // The scale in the key need not be the host's: "f_diatonic:D" is taken while the
        // parameters still stand at C.
        processor().ownLists.setKey("c_diatonic:A");
        keyChangedCallbackBridge(c.json, user());
        EXPECT_EQ(processor().ownLists.savedKey(), c.keyAfter) << c.json;
    }
}

// A payload is one JSON value: with a second value after it, it changes nothing, though JUCE's
// parser would read the first.
TEST_F(Bridges, APayloadWithAValueAfterItChangesNothing)
{
    // The predicate looks for the payload's effect in the processor. It must be false on a fresh
    // processor and after the rows before it, or the first check of the row fails without the
    // callback being at fault.
    struct Case
    {
        const char* name;
        void (*bridge)(const char*, void*);
        const char* json;
        std::function<bool(HarmoviaProcessor&)> changed;
    };
    const Case cases[] = {
        {"output settings", midiOutputsChangedCallbackBridge,
         R"([{"type":"current_chord_root","outputPortId":"B","channel":2}])",
         [](HarmoviaProcessor& p) { return p.engine.outputs().size() == 1; }},
        {"next-chord settings", nextChordSettingsChangedCallbackBridge, R"({"hostSync":true})",
         [](HarmoviaProcessor& p) { return p.getNextChordSettings().isNotEmpty(); }},
        {"sketchpad nodes", sketchpadNodesChangedCallbackBridge, R"([{"id":"n1"}])",
         [](HarmoviaProcessor& p) { return p.getNumSketchpadNodes() == 1; }},
        {"chord", chordChangedCallbackBridge, R"({"root":2,"pitchClasses":[2,5,9],"name":"Dm"})",
         [](HarmoviaProcessor& p) { return p.engine.savedFields().chordName == "Dm"; }},
        {"available chords", availableChordsChangedCallbackBridge, R"([{"name":"C","root":0}])",
         [](HarmoviaProcessor& p) { return p.pageState.availableChords().size() == 1; }},
        {"scale list", availableScalesChangedCallbackBridge, R"(["c_diatonic"])",
         [](HarmoviaProcessor& p) { return p.pageState.availableScales().size() == 1; }},
    };
    for (const auto& c : cases)
    {
        const auto trailed = std::string(c.json) + R"({"x":1})";
        // The spoiled payload goes first, since once the good one has been applied the predicate
        // stays true. Sending the good one afterwards proves that the refusal came from the
        // trailing value and not from the payload itself.
        c.bridge(trailed.c_str(), user());
        EXPECT_FALSE(c.changed(processor())) << c.name << " took " << trailed;
        c.bridge(c.json, user());
        EXPECT_TRUE(c.changed(processor())) << c.name << " did not take " << c.json;
    }
}

TEST_F(Bridges, PageMidiReachesThePortOnlyWhileNoOutputIsConfigured)
{
    rig.openAll();
    const unsigned char noteOn[] = {0x90, 60, 100};
    midiOutputCallbackBridge("A", noteOn, 3, user());
    // A length of zero sends nothing, so the port below shows one message after two calls.
    midiOutputCallbackBridge("A", noteOn, 0, user());
    EXPECT_EQ(rig.ports->messagesTo("A"), (std::vector<Bytes>{{0x90, 60, 100}}));

    // The output configured here is on B, yet it also stops the page's MIDI to A: having any
    // output at all is what counts. The count of one below is the message from before.
    midiOutputsChangedCallbackBridge(R"([{"type":"current_chord_root","outputPortId":"B"}])", user());
    midiOutputCallbackBridge("A", noteOn, 3, user());
    EXPECT_EQ(rig.ports->messagesTo("A").size(), 1u);
}

TEST_F(Bridges, OutputSettingsAreStoredAndParsed)
{
    const juce::String settings = R"([{"type":"current_chord_root","outputPortId":"B","channel":2}])";
    midiOutputsChangedCallbackBridge(settings.toRawUTF8(), user());
    // The settings are kept twice: as the exact text received, which is compared character by
    // character here, and as the parsed outputs checked below.
    EXPECT_EQ(processor().engine.savedFields().outputSettings, settings);
    ASSERT_EQ(processor().engine.outputs().size(), 1);
    EXPECT_EQ(processor().engine.outputs()[0].outputPortId, "B");
    EXPECT_EQ(processor().engine.outputs()[0].channel, 2);
}

TEST_F(Bridges, OpaqueTextsAreStoredAsReceived)
{
    nextChordSettingsChangedCallbackBridge(R"({"mode":"adjacent", "x": [1,2]})", user());
    tablatureChangedCallbackBridge("not even json \xc3\xa9", user());
    EXPECT_EQ(processor().getNextChordSettings(), R"({"mode":"adjacent", "x": [1,2]})");
    // The last two bytes are the UTF-8 form of one accented letter. fromUTF8 is needed because
    // juce::String's plain constructor expects ASCII.
    EXPECT_EQ(processor().getTablature(), juce::String::fromUTF8("not even json \xc3\xa9"));
}

TEST_F(Bridges, AvailableChordsSkipNonObjectsAndKeepOnlyPitchClassesInRange)
{
    // Of five elements the text, the inner array and the number are skipped, leaving two chords.
    // In the first, 12 and -1 are dropped and bits 0, 4 and 7 give 1 + 16 + 128 = 0x91. The second
    // has its root as text, which is read as 5, and its missing name and pitch classes become
    // empty and 0.
    availableChordsChangedCallbackBridge(
        R"(["text", {"name":"C","root":0,"pitchClasses":[0,4,7,12,-1]}, [1], {"root":"5"}, 3])", user());
    {
        const auto chords = processor().pageState.availableChords();
        ASSERT_EQ(chords.size(), 2);
        EXPECT_EQ(chords[0].name, "C");
        EXPECT_EQ(chords[0].root, 0);
        EXPECT_EQ(chords[0].pitchClasses, 0x91);
        EXPECT_EQ(chords[1].name, "");
        EXPECT_EQ(chords[1].root, 5);
        EXPECT_EQ(chords[1].pitchClasses, 0);
    }

    // Not an array: the list stays.
    for (const char* payload : {"{\"chords\":[]}", "not json", "\"[]\""})
        availableChordsChangedCallbackBridge(payload, user());
    EXPECT_EQ(processor().pageState.availableChords().size(), 2);
}

TEST_F(Bridges, ProgressionStepsKeepTheirBeatsAndVoicing)
{
    // The F voicing lists eleven entries. 200 is no MIDI note and "x" is no number, which leaves
    // nine, and the limit of eight then drops the 84. That "x" is left out and not read as note 0
    // shows in 53 being the first note kept. Unlike a root, a length given as text is not
    // converted.
    availableChordsChangedCallbackBridge(
        R"([{"name":"C","root":0,"pitchClasses":[0,4,7],"beats":2,"voicing":[48,52,55]},)"
        R"({"name":"F","root":5,"pitchClasses":[5,9,0],"beats":-1,"voicing":[200,"x",53,57,60,65,69,72,77,81,84]},)"
        R"({"name":"G","root":7,"pitchClasses":[7,11,2],"beats":"4"}])",
        user());
    const auto chords = processor().pageState.availableChords();
    ASSERT_EQ(chords.size(), 3);
    const auto& c = chords.getReference(0);
    EXPECT_EQ(c.beats, 2.0);
    EXPECT_EQ(std::vector<int>(c.voicing.begin(), c.voicing.begin() + c.voicingSize),
              (std::vector<int>{48, 52, 55}));
    const auto& f = chords.getReference(1);
    EXPECT_EQ(f.beats, 0.0);     // not a length
    EXPECT_EQ(f.voicingSize, 8); // notes out of range left out, eight at most
    EXPECT_EQ(f.voicing[0], 53);
    EXPECT_EQ(chords.getReference(2).beats, 0.0); // text is no number
}

TEST_F(Bridges, ScaleListsTakeElementsAsTextAndSkipEmptyOnes)
{
    // The two lists follow the same rules, so each row pairs a callback with the PageState getter
    // that shows its result.
    struct Case
    {
        decltype(&availableScalesChangedCallbackBridge) bridge;
        juce::StringArray (helmdeck::PageState::*list)() const;
    };
    for (const auto& c : {Case{availableScalesChangedCallbackBridge, &helmdeck::PageState::availableScales},
                          Case{availablePivotModulationsChangedCallbackBridge,
                               &helmdeck::PageState::availablePivotModulations}})
    {
        // Only this payload is an array. The object and the broken text after it must leave the
        // list as it is, not empty it.
        c.bridge(R"(["d_diatonic", "", 3])", user());
        c.bridge(R"({"scales":["x"]})", user());
        c.bridge("[not json", user());
        EXPECT_EQ((processor().pageState.*c.list)(), juce::StringArray("d_diatonic", "3"));
    }
}

TEST_F(Bridges, ScaleFromThePageMovesTheParametersOnlyOnceTheHostScaleWasSynced)
{
    // Before the first push of the host's scale the page cannot move the host's parameters.
    scaleChangedCallbackBridge("g_harmonic_minor", user());
    EXPECT_EQ(choice("scaleRoot").getIndex(), 0);
    EXPECT_EQ(choice("scaleClass").getIndex(), 1);
    // The echo and the shared block take the page's scale even while the parameters may not move:
    // G is root 7 and harmonic minor class 3.
    EXPECT_EQ(editor->scaleEcho.lastScaleRoot, 7);
    EXPECT_EQ(editor->scaleEcho.lastScaleClass, 3);
    EXPECT_EQ(block().scaleRoot, 7);
    EXPECT_EQ(block().scaleClass, 3);

    editor->scaleEcho.initialScaleSynced = true;
    // While the editor is pushing a scale to the page, a scale coming back is taken as the page's
    // answer. It is recorded in the echo but does not move the parameters, which could otherwise
    // send the host's scale round in a circle.
    editor->scaleEcho.pushingScaleToPage = true;
    scaleChangedCallbackBridge("d_acoustic", user());
    EXPECT_EQ(choice("scaleRoot").getIndex(), 0);
    EXPECT_EQ(editor->scaleEcho.lastScaleRoot, 2);

    editor->scaleEcho.pushingScaleToPage = false;
    const auto countBefore = block().changeCount;
    scaleChangedCallbackBridge("fs_harmonic_major", user());
    EXPECT_EQ(choice("scaleRoot").getIndex(), 6);
    EXPECT_EQ(choice("scaleClass").getIndex(), 2);
    EXPECT_EQ(editor->scaleEcho.lastScaleRoot, 6);
    EXPECT_EQ(editor->scaleEcho.lastScaleClass, 2);
    EXPECT_EQ(block().scaleRoot, 6);
    EXPECT_EQ(block().scaleClass, 2);
    // At least one more, not exactly one: a single pick may write the block more than once.
    EXPECT_GE(block().changeCount, countBefore + 1);

    // The announcement notes reach the host as for any scale change.
    bool rootNote = false;
    // Two blocks are needed, because the block that notices a changed parameter only queues the
    // notes and the next one carries them.
    for (int i = 0; i < 2; ++i)
        for (const auto& event : runBlock(processor()))
            rootNote = rootNote || event.bytes == std::vector<int>{0x90, 6, 127};
    EXPECT_TRUE(rootNote);
}

TEST_F(Bridges, AScalePickedInThePageIsAnnouncedOnce)
{
    // The page's message, then the blocks that follow it: the host's MIDI carries each pick once,
    // whether the parameters moved (the block announces) or not (the message does).
    struct Case
    {
        const char* what;
        bool synced;
        const char* name;
        std::vector<std::vector<int>> announced;
    };
    // The order of the rows matters, as each starts from the parameters the previous one left. F#
    // harmonic major (6, 2) to A harmonic major (9, 2) moves the root alone, then A harmonic minor
    // (9, 3) the class alone, and the same name again moves neither. The last row is not synced,
    // so the parameters stay at (9, 3) and the message itself has to announce D acoustic.
    const Case cases[] = {
        {"root and class move", true, "fs_harmonic_major", {{0x90, 6, 127}, {0x91, 14, 127}}},
        {"only the root moves", true, "a_harmonic_major", {{0x90, 9, 127}, {0x91, 14, 127}}},
        {"only the class moves", true, "a_harmonic_minor", {{0x90, 9, 127}, {0x91, 13, 127}}},
        {"the host's scale picked again", true, "a_harmonic_minor", {{0x90, 9, 127}, {0x91, 13, 127}}},
        {"before the host's scale reached the page", false, "d_acoustic", {{0x90, 2, 127}, {0x91, 19, 127}}},
    };
    runBlock(processor()); // queues the host's scale at the start, which the next block carries
    runBlock(processor());
    for (const auto& c : cases)
    {
        editor->scaleEcho.initialScaleSynced = c.synced;
        scaleChangedCallbackBridge(c.name, user());
        std::vector<std::vector<int>> announced;
        // Four blocks are more than one announcement takes, so a second one, from the block as
        // well as from the message, would be collected and fail the comparison.
        for (int i = 0; i < 4; ++i)
            for (const auto& event : runBlock(processor()))
                if (event.bytes.size() == 3 && (event.bytes[0] == 0x90 || event.bytes[0] == 0x91))
                    announced.push_back(event.bytes);
        EXPECT_EQ(announced, c.announced) << c.what;
    }
    EXPECT_EQ(choice("scaleRoot").getIndex(), 9) << "the last pick did not move the parameters";
    EXPECT_EQ(choice("scaleClass").getIndex(), 3);
}

TEST_F(Bridges, SymmetricNamesBeyondTheRootsAndUnknownClassesTouchOnlyWhatTheyName)
{
    editor->scaleEcho.initialScaleSynced = true;
    // The number in the name counts from one, so 20 becomes root 19. The shared block holds it,
    // but it is beyond the twelve roots of the parameter, so the parameter and the echo's root
    // stay as they were and only the class, 4, moves.
    scaleChangedCallbackBridge("octatonic_20", user());
    EXPECT_EQ(choice("scaleRoot").getIndex(), 0);
    EXPECT_EQ(editor->scaleEcho.lastScaleRoot, -1);
    EXPECT_EQ(choice("scaleClass").getIndex(), 4);
    EXPECT_EQ(editor->scaleEcho.lastScaleClass, 4);
    EXPECT_EQ(block().scaleRoot, 19);
    EXPECT_EQ(block().scaleClass, 4);

    const auto countBefore = block().changeCount;
    // The mirror case: E is a usable root, 4, but "major" is no class name here, so the class
    // keeps the 4 left by the name before.
    scaleChangedCallbackBridge("e_major", user());
    EXPECT_EQ(choice("scaleRoot").getIndex(), 4);
    EXPECT_EQ(choice("scaleClass").getIndex(), 4);
    EXPECT_EQ(editor->scaleEcho.lastScaleRoot, 4);
    EXPECT_EQ(editor->scaleEcho.lastScaleClass, 4);
    // No class: the shared block is not written.
    EXPECT_EQ(block().changeCount, countBefore);
}

TEST_F(Bridges, SketchpadSelectionFindsTheNodeByIdAndAnEmptyIdDeselects)
{
    sketchpadNodesChangedCallbackBridge(R"([{"id":"n1"},{"id":"n2","chordName":"Dm"},{"id":"n3"}])", user());
    ASSERT_EQ(processor().getNumSketchpadNodes(), 3);

    sketchpadNodeSelectedCallbackBridge("n2", user());
    // The parameter counts nodes from one, because 0 stands for no node. The second node is
    // therefore 2.
    EXPECT_EQ(choice("sketchpadNode").getIndex(), 2);
    EXPECT_EQ(processor().selectedSketchpadNode.load(), 2);
    EXPECT_TRUE(processor().sketchpadSelectedByPage.load());

    // Cleared by hand so that an unknown id setting it again would show. Ids match exactly: a
    // capital letter or a leading space makes another id.
    processor().sketchpadSelectedByPage.store(false);
    for (const char* unknown : {"n4", "N2", " n2"})
        sketchpadNodeSelectedCallbackBridge(unknown, user());
    EXPECT_EQ(choice("sketchpadNode").getIndex(), 2);
    EXPECT_EQ(processor().selectedSketchpadNode.load(), 2);
    EXPECT_FALSE(processor().sketchpadSelectedByPage.load());

    sketchpadNodeSelectedCallbackBridge("", user());
    EXPECT_EQ(choice("sketchpadNode").getIndex(), 0);
    EXPECT_EQ(processor().selectedSketchpadNode.load(), 0);
    EXPECT_TRUE(processor().sketchpadSelectedByPage.load());
}

TEST_F(Bridges, TheEmptyListRemovesEveryNodeSoTheHostRecallsNothing)
{
    sketchpadNodesChangedCallbackBridge(
        R"([{"id":"n1","scaleLabel":"C major"},{"id":"n2","scaleLabel":"D minor","chordLabel":"Dm"}])",
        user());
    ASSERT_EQ(processor().getNumSketchpadNodes(), 2);
    juce::StringArray recalled;
    processor().setNotificationCallbacks(
        {}, {}, [&](int index, const juce::String& id) { recalled.add(juce::String(index) + ":" + id); });
    setChoice(processor(), "sketchpadNode", 2);
    runBlock(processor());
    ASSERT_EQ(recalled, juce::StringArray("2:n2"));
    ASSERT_EQ(choice("sketchpadNode").getCurrentValueAsText(), "2: D minor Dm");

    sketchpadNodesChangedCallbackBridge("[]", user());
    EXPECT_EQ(processor().getNumSketchpadNodes(), 0);
    // The choice still stands at 2 and only a change of it can recall a node, so 1 comes first and
    // makes the step back to 2 a change again. Ending on 2 also prepares the check of its text
    // below.
    for (const int index : {1, 2})
    {
        setChoice(processor(), "sketchpadNode", index);
        runBlock(processor());
    }
    EXPECT_EQ(recalled, juce::StringArray("2:n2"));
    // The host shows the plain choice again, not the removed node's labels.
    EXPECT_EQ(choice("sketchpadNode").getCurrentValueAsText(), "Node 2");

    // Saved as no nodes: a project reopened from it has none.
    juce::MemoryBlock saved;
    processor().getStateInformation(saved);
    // No nodes means that the property is absent, not that it holds an empty list.
    EXPECT_FALSE(
        juce::ValueTree::readFromData(saved.getData(), saved.getSize()).hasProperty("sketchpadNodes"));
    ProcessorWithRecordingPorts reopened;
    reopened.processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_EQ(reopened.processor->getNumSketchpadNodes(), 0);
}

TEST_F(Bridges, PanicTakesTheChordScopeOnlyWhenItSaysSo)
{
    const struct
    {
        const char* payload;
        bool controllers;
    } table[] = {
        {R"({"scope":"all"})", true},
        {R"({"scope":"chord"})", false},
        {R"({"scope":"chord","from":"stop"})", false},
        {R"({"scope":"Chord"})", true},
        {R"({"scope":["chord"]})", true},
        {R"({})", true},
        {R"(["chord"])", true},
        {"not json", true},
    };
    rig.openAll();
    // Channels in the settings count from zero, so 0 gives status bytes 0x80 and 0x90. The octave
    // is the note for C: root 2 sounds as 60 + 2 = 62.
    rig.configure(R"([{"type":"current_chord_root","outputPortId":"A","channel":0,"octave":60}])");
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.payload);
        processor().setCurrentChord(juce::String(row.payload), 2, 0x0224, {});
        // Drops the chord's own note-on, so that what follows is the panic's output alone.
        rig.ports->clearEvents();

        panicCallbackBridge(row.payload, user());

        // The sounding note ends first under either scope. A full panic then sends All Notes Off
        // (123) and All Sound Off (120) on each of the 16 channels, 32 messages, and B gets them
        // too although no output uses it. Anything but an exact "chord" text in an object counts
        // as a full panic, so a malformed request silences more, not less.
        auto expected = std::vector<Bytes>{{0x80, 62, 0}};
        if (row.controllers)
            for (int channel = 0; channel < 16; ++channel)
                for (const juce::uint8 controller : {123, 120})
                    expected.push_back({static_cast<juce::uint8>(0xB0 + channel), controller, 0});
        EXPECT_EQ(rig.ports->messagesTo("A"), expected);
        EXPECT_EQ(rig.ports->messagesTo("B").size(), row.controllers ? 32u : 0u);
        EXPECT_TRUE(rig.sounding("A:0").empty());
    }
}

TEST_F(Bridges, ChordFromThePageSoundsAndIsPublished)
{
    rig.openAll();
    rig.configure(R"([{"type":"current_chord_original_voicing","outputPortId":"A","channel":0}])");
    rig.ports->clearEvents();

    // 200 and -5 are not MIDI notes and are left out, both of what is sent and of the voicing the
    // engine keeps.
    chordChangedCallbackBridge(
        R"({"root":2,"pitchClasses":[2,5,9],"name":"Dm","original_voicing":[62,200,-5,65,69]})", user());

    EXPECT_EQ(rig.ports->messagesTo("A"),
              (std::vector<Bytes>{{0x90, 62, 127}, {0x90, 65, 127}, {0x90, 69, 127}}));
    {
        EXPECT_EQ(processor().engine.savedFields().chordName, "Dm");
        EXPECT_EQ(processor().engine.savedFields().chordRoot, 2);
        EXPECT_EQ(processor().engine.savedFields().chordPitchClasses, (1 << 2) | (1 << 5) | (1 << 9));
        EXPECT_EQ(processor().engine.voicing(), juce::Array<int>({62, 65, 69}));
    }
    EXPECT_EQ(block().chordRoot, 2);
    EXPECT_EQ(block().chordPitchClasses, (1 << 2) | (1 << 5) | (1 << 9));
    EXPECT_STREQ(block().chordName, "Dm");
}

// The same chord chosen again: without "strike" it is already sounding and nothing is sent; struck,
// its chord output's notes end and it sounds whole again, in the voicing now given. The scale
// output keeps sounding. The older pair, a panic of the chord and the chord, does the same.
TEST_F(Bridges, TheSameChordStruckAgainSoundsAnewInOneMessage)
{
    rig.openAll();
    rig.configure(R"([{"type":"current_chord_original_voicing","outputPortId":"A","channel":0},)"
                  R"({"type":"current_scale_root","outputPortId":"B","channel":1,"octave":60}])");
    const char* am = R"({"root":9,"pitchClasses":[0,4,9],"name":"Am","original_voicing":[57,60,64]})";
    chordChangedCallbackBridge(am, user());
    rig.ports->clearEvents();

    chordChangedCallbackBridge(am, user());
    // Checks both ports together: an unchanged chord must not retrigger the scale output either.
    EXPECT_TRUE(rig.ports->events().empty());

    // All note-offs come before the first note-on. Interleaved, a note-off could cut a note that
    // has just been struck.
    const std::vector<Bytes> again{{0x80, 57, 0},   {0x80, 60, 0},   {0x80, 64, 0},
                                   {0x90, 57, 127}, {0x90, 60, 127}, {0x90, 64, 127}};
    chordChangedCallbackBridge(
        R"({"root":9,"pitchClasses":[0,4,9],"name":"Am","original_voicing":[57,60,64],"strike":true})",
        user());
    EXPECT_EQ(rig.ports->messagesTo("A"), again);
    EXPECT_TRUE(rig.ports->messagesTo("B").empty());

    rig.ports->clearEvents();
    panicCallbackBridge(R"({"scope":"chord"})", user());
    chordChangedCallbackBridge(am, user());
    EXPECT_EQ(rig.ports->messagesTo("A"), again);

    // Another voicing of it, struck: the old notes end, the new ones sound.
    rig.ports->clearEvents();
    chordChangedCallbackBridge(
        R"({"root":9,"pitchClasses":[0,4,9],"name":"Am","original_voicing":[45,52,60],"strike":true})",
        user());
    // Note 60 belongs to both voicings and is still ended and struck again, not held over.
    EXPECT_EQ(
        rig.ports->messagesTo("A"),
        (std::vector<Bytes>{
            {0x80, 57, 0}, {0x80, 60, 0}, {0x80, 64, 0}, {0x90, 45, 127}, {0x90, 52, 127}, {0x90, 60, 127}}));
}

// JUCE keeps a lone surrogate from the page's JSON as bytes that are no UTF-8; the block's
// readers get the replacement character instead.
TEST_F(Bridges, AChordNameWithALoneSurrogateIsPublishedAsValidUtf8)
{
    // In a raw string the backslash survives, so it is the JSON parser that meets the escape. The
    // three bytes expected below are U+FFFD in UTF-8, and the "m" ends the last hex escape because
    // it is no hex digit.
    chordChangedCallbackBridge(R"({"root":0,"pitchClasses":[0,4,7],"name":"C\ud800maj"})", user());
    EXPECT_STREQ(block().chordName, "C\xEF\xBF\xBDmaj");
}

TEST_F(Bridges, UnusableChordsChangeNothing)
{
    chordChangedCallbackBridge(R"({"root":0,"pitchClasses":[0,4,7],"name":"C"})", user());
    // None of these payloads has a name, so taking one would replace "C" with an empty name. The
    // missing root matters most: it must be refused, not read as 0, which is a valid root.
    for (const char* payload :
         {R"({"root":12,"pitchClasses":[0]})", R"({"root":-1,"pitchClasses":[0]})", R"({"pitchClasses":[0]})",
          R"({"root":3,"pitchClasses":"0,4"})", R"({"root":3})", "[1,2]", "not json"})
        chordChangedCallbackBridge(payload, user());
    EXPECT_EQ(processor().engine.savedFields().chordName, "C");
    EXPECT_EQ(processor().engine.savedFields().chordRoot, 0);
}

// Run in a process of its own, so the editor's log opens in the given home.
TEST(BridgesChild, DISABLED_LogsTheChordsFromThePage)
{
    // Calls the editor directly, not through the callbacks, with four payloads that take different
    // paths: a usable chord, a root just out of range, JSON that is no object, and a chord without
    // pitch classes.
    unsetenv("DISPLAY");
    ProcessorWithRecordingPorts rig;
    HarmoviaEditor editor(*rig.processor);
    editor.handleChordChanged(
        R"({"root":0,"pitchClasses":[0,4,7,12],"name":"C","original_voicing":[60,200,-5,64]})");
    editor.handleChordChanged(R"({"root":12,"pitchClasses":[0]})");
    editor.handleChordChanged("[]");
    editor.handleChordChanged(R"({"root":9,"pitchClasses":[]})");
}

TEST(BridgesLog, ChordLinesAreTheEditorsDLines)
{
    TempFolder home;
    home.child("Desktop").createDirectory();
    // GoogleTest leaves out tests with the DISABLED_ prefix in a normal run, so the child only
    // runs when asked for like this. The Desktop folder has to exist first, since the log is read
    // from there.
    ASSERT_EQ(runTestInFreshProcess("BridgesChild.DISABLED_LogsTheChordsFromThePage",
                                    {{"HOME", home.path()}, {"XDG_RUNTIME_DIR", home.path()}}),
              0);

    juce::StringArray lines;
    lines.addLines(home.child("Desktop/helmdeck-diag.log").loadFileAsString());
    juce::StringArray editorLines;
    // Other parts of the plug-in write to the same log under other letters. Only the [D] lines are
    // kept, and the time in front of them is cut off because it differs from run to run.
    for (const auto& line : lines)
        if (line.contains("ms  [D]"))
            editorLines.add(line.fromFirstOccurrenceOf("ms  ", false, false));

    // The out-of-range root logs only the call, while "[]" is reported as invalid JSON. An empty
    // pitch class list is no error: that chord goes on to setCurrentChord with bitmask 0x0. In the
    // first chord 12 adds no bit, so the mask stays 0x91.
    EXPECT_EQ(editorLines.joinIntoString("\n"),
              juce::StringArray({
                                    "[D] handleChordChanged() called from WebView",
                                    "[D] handleChordChanged: name=C root=0 bitmask=0x91 voicing=[60,64]",
                                    "[D] handleChordChanged -> calling setCurrentChord with voicing",
                                    "[D] handleChordChanged() called from WebView",
                                    "[D] handleChordChanged() called from WebView",
                                    "[D] handleChordChanged: INVALID JSON",
                                    "[D] handleChordChanged() called from WebView",
                                    "[D] handleChordChanged: name= root=9 bitmask=0x0 voicing=[]",
                                    "[D] handleChordChanged -> calling setCurrentChord with voicing",
                                })
                  .joinIntoString("\n"));
}
} // namespace
