/*
 * Drives the real web view with the page loaded and checks the bridge in both directions. Page
 * events reach the plug-in through script handlers and an in-page queue, and must change the
 * processor, the recording MIDI ports and the shared block; what changes in the processor is
 * carried over by the editor's timer tick and shows up in window.pushes. Tests typically open the
 * editor, wait until it is ready, act on one side and pump the message loop until the other side
 * shows the result. For results that must not appear, settle() or a fixed wait gives them time
 * first.
 */
#include "EditorOnRecordingPorts.h"
#include "LoopbackHttpServer.h"

#include "BuildInfo.h"
#include "shared/SharedScaleState.h"
#include "support/FreshProcess.h"
#include "support/PrivateSharedBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace
{
using editortest::countOf;
using editortest::evaluate;
using editortest::HostWindow;
using editortest::percentile;
using editortest::pumpFor;
using editortest::pumpUntil;
using editortest::savedOutputs;
using editortest::waitForPage;
using Bytes = std::vector<juce::uint8>;

// A port name that must survive JSON, the single-quoted script string and the page unchanged.
const juce::String trickyPortName = juce::String::fromUTF8("Synth \"A\" \\ it's \xc3\xa9");

// The editor on recording ports, one of them with a name that is hard to carry.
class DisplayPageBridge : public editortest::EditorOnRecordingPorts
{
protected:
    // p1 is the port that savedOutputs routes to, on channel 0; p2 stays unrouted there, so the
    // tests can tell routed output from the rest.
    void SetUp() override { setUpWithPorts({{"p1", trickyPortName}, {"p2", "Second"}}); }

    juce::var page(const juce::String& script)
    {
        const auto result = evaluate(view(), script);
        EXPECT_TRUE(result.error.isEmpty()) << result.error << " in " << script;
        return result.value;
    }

    // detailJson is pasted into the script as it stands, so it may be a JavaScript expression,
    // such as an object with unquoted keys. The event name goes between single quotes and must not
    // contain one.
    void fire(const juce::String& event, const juce::String& detailJson)
    {
        page("window.dispatchEvent(new CustomEvent('" + event + "', { detail: " + detailJson + " })); 1");
    }

    // A tablature text the page sends last: once it has arrived, everything sent before it has been
    // handled too.
    void settle()
    {
        // The counter makes each marker new, such as ["settled 3"], so a text left by an earlier
        // call cannot end the wait. The processor's tablature is overwritten by this, so a test
        // that checks the tablature must do so before calling.
        const auto marker = "[\"settled " + juce::String(++settled) + "\"]";
        fire("tablatureChanged", "{ tablature: " + marker + " }");
        ASSERT_TRUE(pumpUntil([&] { return processor->getTablature() == marker; }, 5000));
    }

    juce::String pushes() { return page("JSON.stringify(window.pushes)").toString(); }
    int pushCount(const juce::String& type)
    {
        return static_cast<int>(page("window.pushes.filter(p => p.type === '" + type + "').length"));
    }

    juce::String settingsText() { return processor->engine.savedFields().outputSettings; }

    juce::AudioParameterChoice& choice(const char* id)
    {
        return *dynamic_cast<juce::AudioParameterChoice*>(processor->parameters.getParameter(id));
    }

    SharedScaleRecord& block() { return sharedBlock.record(); }

    // A fixture member is built before SetUp() runs, so this block is in place by the time the
    // ports, the processor and the editor are set up.
    testsupport::PrivateSharedBlock sharedBlock;
    int settled = 0;
};

TEST_F(DisplayPageBridge, TheFirstReadyTickSetsUpThePage)
{
    ASSERT_TRUE(sharedBlock.mapped());
    // These texts are stored before the page opens, because the editor pushes them at its first
    // ready tick and not when they are filled later, as the next test shows.
    storeSettings(savedOutputs);
    // One bit per pitch class: D, F and A are 2, 5 and 9. The apostrophe in the name checks the
    // quoting in the script that carries it.
    processor->setCurrentChord("D'm", 2, (1 << 2) | (1 << 5) | (1 << 9), {});
    processor->setNextChordSettings(R"({"mode":"cycle","steps":[1,2]})");
    processor->setTablature(R"([{"string":1,"fret":3}])");
    // Zeroed so that the 12000 expected below, 120 bpm times 100, must have been written after
    // this point.
    block().bpmTimes100 = 0;

    openReady();
    // The page said "loaded": it was ready long before the tick count would have made it so.
    EXPECT_TRUE(editor->webView->pageLoaded.load());

    // Every listed port was opened, and the page has them with their exact names.
    EXPECT_EQ(ports->openCount("p1"), 1);
    EXPECT_EQ(ports->openCount("p2"), 1);
    // The DAW track first: the plug-in's own output, never opened as a system port.
    EXPECT_EQ(page("Array.from(window.__midiOutputs.keys()).join(',')").toString(),
              "helmdeck:daw-track,p1,p2");
    EXPECT_EQ(page("window.__midiOutputs.get('helmdeck:daw-track').name").toString(),
              "DAW track (Helmdeck MIDI out)");
    EXPECT_EQ(ports->openCount("helmdeck:daw-track"), 0);
    EXPECT_EQ(page("window.__midiOutputs.get('p1').name").toString(), trickyPortName);
    EXPECT_EQ(page("window.__midiOutputs.get('p2').name").toString(), "Second");

    for (const char* flag :
         {"scale", "chord", "midiOutputs", "availableChords", "availableScales", "availablePivotModulations",
          "nextChordSettings", "tablature", "sketchpadNodes", "sketchpadSelection"})
        EXPECT_TRUE(static_cast<bool>(page(juce::String("window.__") + flag + "WatcherInstalled === true")))
            << flag;

    // The saved texts, then the tempo and the host's scale, in that order.
    EXPECT_EQ(
        pushes(),
        juce::String(
            R"([{"type":"setMidiOutputs","detail":{"midiOutputs":[{"type":"current_chord_original_voicing","outputPortId":"p1","channel":0}]}},)"
            R"({"type":"setChord","detail":{"chordName":"D'm"}},)"
            R"({"type":"setNextChordSettings","detail":{"mode":"cycle","steps":[1,2]}},)"
            R"({"type":"setTablature","detail":{"tablature":[{"string":1,"fret":3}]}},)"
            R"({"type":"setBpm","detail":{"bpm":120}},)"
            R"({"type":"setScale","detail":{"scale":"c_diatonic"}}])"));
    EXPECT_EQ(page("window.__pendingScale").toString(), "c_diatonic");
    EXPECT_EQ(page("JSON.stringify(window.__pendingTablature)").toString(), R"([{"string":1,"fret":3}])");
    EXPECT_EQ(block().bpmTimes100, 12000);
    EXPECT_TRUE(editor->scaleEcho.initialScaleSynced);

    const juce::String stamp(helmdeck::build::buildStamp);
    EXPECT_EQ(page("window.__pluginVersion").toString(), "v1.1.5");
    EXPECT_EQ(page("window.__pluginBuild").toString(), stamp);
    EXPECT_EQ(page("document.getElementById('plugin-build-info').textContent").toString(),
              "v1.1.5 | " + stamp);

    // A later tick pushes nothing more while nothing changes.
    pumpFor(300);
    EXPECT_EQ(static_cast<int>(page("window.pushes.length")), 6);
    // The flag for the shim is process-wide, so whether it was injected here depends on the
    // editors opened earlier in the process; twice would be wrong.
    EXPECT_LE(
        countOf(editortest::bridgeLog(), "Injecting webkit.messageHandlers shim via evaluateJavascript..."),
        1);
}

TEST_F(DisplayPageBridge, EmptySavedTextsArePushedNeverEvenWhenFilledLater)
{
    openReady();
    EXPECT_EQ(pushCount("setMidiOutputs"), 0);
    EXPECT_EQ(pushCount("setChord"), 0);
    // A new instance's sketchpad is empty, and the page is told so.
    EXPECT_EQ(page("JSON.stringify([window.sketchpadPushes, window.__pendingSketchpadNodes])").toString(),
              "[[[]],[]]");
    storeSettings(savedOutputs);
    processor->setTablature("[1]");
    pumpFor(300);
    EXPECT_EQ(pushCount("setMidiOutputs"), 0);
    EXPECT_EQ(pushCount("setTablature"), 0);
}

TEST_F(DisplayPageBridge, EveryPageMessageReachesTheProcessor)
{
    openReady();
    // Stored after opening, so the page is not told, yet the engine routes chords to p1 from here
    // on.
    storeSettings(savedOutputs);

    // A chord: note-ons at the recording port, the chord state and the shared block.
    ports->clearEvents();
    // Intervals 4, 7 and 12 over root 0 give pitch classes 4, 7 and 0, so the mask is 0x10 + 0x80
    // + 0x01 = 0x91. In the voicing, 200 and -5 lie outside MIDI's 0 to 127 and are dropped,
    // leaving two notes to send.
    fire("chordChanged", "{ chord: { root: 0, prime_form_kinda: [4, 7, 12], chord_type: 'maj', "
                         "original_voicing: [60, 200, -5, 64] } }");
    ASSERT_TRUE(pumpUntil([&] { return ports->messagesTo("p1").size() == 2; }, 5000));
    EXPECT_EQ(ports->messagesTo("p1"), (std::vector<Bytes>{{0x90, 60, 127}, {0x90, 64, 127}}));
    {
        EXPECT_EQ(processor->engine.savedFields().chordName, "maj");
        EXPECT_EQ(processor->engine.savedFields().chordPitchClasses, 0x91);
        EXPECT_EQ(processor->engine.voicing(), juce::Array<int>({60, 64}));
    }
    EXPECT_EQ(block().chordPitchClasses, 0x91);
    EXPECT_STREQ(block().chordName, "maj");

    // A chord whose root is out of range changes nothing.
    fire("chordChanged", "{ chord: { root: 12, prime_form_kinda: [0], chord_type: 'bad' } }");
    // Nothing is expected to change, so there is no condition to wait for; settle() shows that the
    // bad chord has been handled before the name is read.
    settle();
    {
        EXPECT_EQ(processor->engine.savedFields().chordName, "maj");
    }

    // A scale moves the host's parameters and the shared block, and is not sent back.
    const int scalePushes = pushCount("setScale");
    // The root e is 4 semitones above c, and harmonic minor has class index 3.
    fire("scaleChanged", "{ scale: 'e_harmonic_minor' }");
    ASSERT_TRUE(pumpUntil([&] { return choice("scaleRoot").getIndex() == 4; }, 5000));
    EXPECT_EQ(choice("scaleClass").getIndex(), 3);
    EXPECT_EQ(block().scaleRoot, 4);
    EXPECT_EQ(block().scaleClass, 3);
    pumpFor(300);
    EXPECT_EQ(pushCount("setScale"), scalePushes);

    // Settings and the opaque texts.
    fire("midiOutputsChanged",
         "{ midiOutputs: [{ type: 'current_chord_root', outputPortId: 'p2', channel: 3 }] }");
    fire("nextChordSettingsChanged", "{ mode: 'random', amount: 2 }");
    settle();
    EXPECT_EQ(settingsText(), R"([{"type":"current_chord_root","outputPortId":"p2","channel":3}])");
    {
        ASSERT_EQ(processor->engine.outputs().size(), 1);
        EXPECT_EQ(processor->engine.outputs()[0].outputPortId, "p2");
    }
    EXPECT_EQ(processor->getNextChordSettings(), R"({"mode":"random","amount":2})");

    // The three lists, under each of their event names, with elements that are not objects.
    fire("availableChordsChanged",
         "{ chords: ['x', { name: 'C', root: 0, pitchClasses: [0, 4, 7, 12, -1] }] }");
    settle();
    {
        // 'x' is skipped, as it is no object. Pitch class 12 folds onto 0 and -1 is dropped,
        // leaving 0, 4 and 7: 0x91.
        ASSERT_EQ(processor->pageState.availableChords().size(), 1);
        EXPECT_EQ(processor->pageState.availableChords()[0].name, "C");
        EXPECT_EQ(processor->pageState.availableChords()[0].pitchClasses, 0x91);
    }
    fire("chordProgressionChanged", "{ progression: [{ name: 'G', root: 7, pitchClasses: [7, 11, 2] }] }");
    fire("availableScalesChanged", "{ scales: ['a_diatonic', '', 3] }");
    fire("availablePivotModulationsChanged", "{ modulations: ['c_acoustic', 'octatonic_2'] }");
    settle();
    {
        // The progression replaced the chord list instead of adding to it, so G stands alone. In
        // the scales, the empty name is dropped and the number 3 becomes the text "3".
        ASSERT_EQ(processor->pageState.availableChords().size(), 1);
        EXPECT_EQ(processor->pageState.availableChords()[0].name, "G");
        EXPECT_EQ(processor->pageState.availableChords()[0].pitchClasses, (1 << 7) | (1 << 11) | (1 << 2));
        EXPECT_EQ(processor->pageState.availableScales(), juce::StringArray("a_diatonic", "3"));
        EXPECT_EQ(processor->pageState.availablePivotModulations(),
                  juce::StringArray("c_acoustic", "octatonic_2"));
    }
    fire("adjacentScalesChanged", "{ adjacentScales: ['b_diatonic'] }");
    fire("pivotModulationsChanged", "{ pivotModulations: ['whole_tone_1'] }");
    settle();
    {
        EXPECT_EQ(processor->pageState.availableScales(), juce::StringArray("b_diatonic"));
        EXPECT_EQ(processor->pageState.availablePivotModulations(), juce::StringArray("whole_tone_1"));
    }

    // Sketchpad nodes by event and through local storage, then a selection and a deselection.
    fire("sketchpadNodesChanged", "{ nodes: [{ id: 'n1', chordName: 'C' }, { id: 'n2' }] }");
    settle();
    EXPECT_EQ(processor->getNumSketchpadNodes(), 2);
    // A write to local storage under this key is picked up as if the page had fired
    // sketchpadNodesChanged with the same nodes.
    page("localStorage.setItem('sketchpad-nodes', JSON.stringify({ nodes: [{ id: 'm1' }, { id: 'm2' }, { id: "
         "'m3' }] })); 1");
    settle();
    ASSERT_EQ(processor->getNumSketchpadNodes(), 3);
    // Positions count from 1, so m2, second in the list, gives 2; 0 means that nothing is
    // selected, which is what a click without a nodeId leads to.
    fire("sketchpadNodeClicked", "{ nodeId: 'm2' }");
    ASSERT_TRUE(pumpUntil([&] { return processor->selectedSketchpadNode.load() == 2; }, 5000));
    EXPECT_EQ(choice("sketchpadNode").getIndex(), 2);
    fire("sketchpadNodeClicked", "{}");
    ASSERT_TRUE(pumpUntil([&] { return processor->selectedSketchpadNode.load() == 0; }, 5000));
    EXPECT_EQ(choice("sketchpadNode").getIndex(), 0);
}

TEST_F(DisplayPageBridge, TheProjectsSketchpadReachesThePageAndItsEmptyListComesBack)
{
    // Labels that must survive the saved text, the script and the page unchanged; the page's
    // JSON.stringify gives the very text the page once sent.
    const auto nodesOnThePage = juce::String::fromUTF8(
        R"([{"id":"n1","scaleId":"c_diatonic","scaleLabel":"C \"major\"","chordName":"it's",)"
        R"("chordLabel":"two\nlines \\ </script> )"
        "\xc3\xa9"
        R"(","root":0},)"
        R"({"id":"n2","scaleId":"d_diatonic","scaleLabel":"D","chordName":"Dm","chordLabel":"ii","root":2}])");
    // The nodes must be there before the page is ready, since that is when the page is handed the
    // project's list.
    processor->setSketchpadNodes(nodesOnThePage);

    openReady();
    ASSERT_TRUE(waitForPage(view(), "window.sketchpadPushes.length === 1", 5000));
    EXPECT_EQ(page("JSON.stringify(window.sketchpadPushes[0])").toString(), nodesOnThePage);
    EXPECT_EQ(page("JSON.stringify(window.__pendingSketchpadNodes)").toString(), nodesOnThePage);
    // A second push, or a count other than 2 after this wait, would mean that the nodes bounce
    // between the page and the processor.
    pumpFor(300);
    EXPECT_EQ(static_cast<int>(page("window.sketchpadPushes.length")), 1);
    EXPECT_EQ(processor->getNumSketchpadNodes(), 2);

    // The musician removes the last node: the empty list reaches the processor.
    fire("sketchpadNodesChanged", "{ nodes: [] }");
    ASSERT_TRUE(pumpUntil([&] { return processor->getNumSketchpadNodes() == 0; }, 5000));
}

TEST_F(DisplayPageBridge, PanicFromThePageSilencesEveryOpenPort)
{
    openReady();
    storeSettings(savedOutputs);
    // With p1 routed, this plays the voicing at once: three note-ons, which the first panic must
    // then end.
    processor->setCurrentChord("C", 0, 0x91, {60, 64, 67});
    ASSERT_EQ(ports->messagesTo("p1").size(), 3u);

    // The order matters: "chord" runs while three notes sound and ends them with note-offs, so
    // "all" finds none left and sends controller messages alone.
    for (const char* scope : {"chord", "all"})
    {
        SCOPED_TRACE(scope);
        ports->clearEvents();
        // As the page posts it: through the handler the init script made for it.
        page(juce::String("window.webkit.messageHandlers.panic.postMessage('{\"scope\":\"") + scope +
             "\"}'); 1");
        // 32 messages make two for each of the 16 MIDI channels. The last one, checked below as
        // 0xBF 120 0, is controller 120, All Sound Off, on the sixteenth channel.
        const size_t controllers = juce::String(scope) == "all" ? 32u : 0u;
        const size_t offs = juce::String(scope) == "all" ? 0u : 3u;
        ASSERT_TRUE(pumpUntil([&] { return ports->messagesTo("p1").size() == offs + controllers; }, 5000));
        settle();
        // p2 is open but has no output routed to it, so the chord panic leaves it alone, while
        // "all" reaches it too.
        EXPECT_EQ(ports->messagesTo("p2").size(), controllers);
        if (offs > 0)
            EXPECT_EQ(ports->messagesTo("p1"),
                      (std::vector<Bytes>{{0x80, 60, 0}, {0x80, 64, 0}, {0x80, 67, 0}}));
        else
            EXPECT_EQ(ports->messagesTo("p1").back(), (Bytes{0xBF, 120, 0}));
    }
    EXPECT_TRUE(processor->engine.soundingNotes("p1:0").empty());
}

TEST_F(DisplayPageBridge, PageMidiReachesASystemPortOnlyWithoutConfiguredOutputs)
{
    openReady();
    const juce::String send = "navigator.requestMIDIAccess().then(a => a.outputs.get('p2').send(%s)); 1";
    storeSettings(savedOutputs);
    ports->clearEvents();

    // savedOutputs is configured at this point, so MIDI that the page sends by itself is dropped.
    page(send.replace("%s", "[0x90, 61, 100]"));
    settle();
    EXPECT_TRUE(ports->messagesTo("p2").empty());

    // An empty list counts as no configured outputs and opens the way for the page's own MIDI.
    fire("midiOutputsChanged", "{ midiOutputs: [] }");
    settle();
    ASSERT_EQ(settingsText(), "[]");
    page(send.replace("%s", "[0x90, 61, 100]"));
    // Whole numbers are reduced to their low eight bits: 256 becomes 0 and -1 becomes 255.
    page(send.replace("%s", "[0x90, 256, -1]"));
    ASSERT_TRUE(pumpUntil([&] { return ports->messagesTo("p2").size() == 2; }, 5000));
    EXPECT_EQ(ports->messagesTo("p2"), (std::vector<Bytes>{{0x90, 61, 100}, {0x90, 0, 255}}));

    const int errors = countOf(editortest::bridgeLog(), "Error parsing MIDI output JSON");
    // A fraction is not a byte: the whole message is refused and logged, instead of being sent
    // with a rounded value.
    page(send.replace("%s", "[0x90, 1.5, 3]"));
    settle();
    EXPECT_EQ(countOf(editortest::bridgeLog(), "Error parsing MIDI output JSON"), errors + 1);
    EXPECT_EQ(ports->messagesTo("p2").size(), 2u);
}

TEST_F(DisplayPageBridge, MalformedBatchesAndRepeatedLoadedMessages)
{
    openReady();
    editor->scaleEcho.lastScaleRoot = -1;

    // The middle envelope has no type: the first is handled, the third is lost with it. The
    // view drains the queue on a timer of its own: its log line says the batch was read.
    const juce::String noType = "Error parsing poll result: message 1 has no text 'type'\n";
    const int before = countOf(editortest::bridgeLog(), noType);
    // Pushed straight onto the queue in one call, so the three envelopes are drained as one batch.
    // a_diatonic has root 9 and b_diatonic 11; the 9 read below shows that the first was handled
    // and the third was not.
    page("window.__pluginMsgQueue.push({ type: 'scaleChanged', data: 'a_diatonic' }, { data: 'x' },"
         "{ type: 'scaleChanged', data: 'b_diatonic' }); 1");
    ASSERT_TRUE(pumpUntil([&] { return countOf(editortest::bridgeLog(), noType) == before + 1; }, 5000));
    settle();
    EXPECT_EQ(choice("scaleRoot").getIndex(), 9);

    // A second "loaded", with data, changes nothing; empty payloads are dropped.
    page("window.__pluginMsgQueue.push({ type: 'loaded', data: 'again' }, { type: 'scaleChanged', data: '' },"
         "{ type: 'chordChanged', data: '' }); 1");
    settle();
    EXPECT_TRUE(editor->webView->pageLoaded.load());
    EXPECT_TRUE(editor->pageReady);
    EXPECT_EQ(choice("scaleRoot").getIndex(), 9);
}

TEST_F(DisplayPageBridge, APageMessageNestedTooDeepForOurParserIsDroppedAndTheHostLivesOn)
{
    openReady();
    // Deep enough to overflow JUCE's recursive parser in the host, through the fast path and
    // through the queue.
    page("window.webkit.messageHandlers.chordChanged.postMessage('['.repeat(41000) + ']'.repeat(41000)); 1");
    ASSERT_TRUE(pumpUntil(
        [] {
            return editortest::bridgeLog().contains("Dropped a page message nested too deep: chordChanged\n");
        },
        5000));
    // These brackets are not closed. The text is still reported as too deep, not as bad JSON, so
    // depth is judged before parsing.
    page("window.__pluginMsgQueue.push({ type: 'availableChordsChanged', data: '['.repeat(41000) }); 1");
    ASSERT_TRUE(pumpUntil(
        []
        {
            return editortest::bridgeLog().contains(
                "Dropped a page message nested too deep: availableChordsChanged\n");
        },
        5000));
    // A result nested as deep is not read either.
    EXPECT_EQ(evaluate(view(), "JSON.parse('['.repeat(3000) + ']'.repeat(3000))").error,
              "the result is nested too deep to be read");
    settle();
    EXPECT_TRUE(view().isRunning());
}

TEST_F(DisplayPageBridge, TempoAndHostScaleReachThePage)
{
    openReady();
    ASSERT_EQ(pushCount("setBpm"), 1);

    struct TempoStep
    {
        double bpm;
        int bpmPushes; // after the step
        int shared;    // -1: unchanged
    };
    // 1 is a value that none of the steps writes, so a step that must leave the block alone can be
    // told from one that writes.
    block().bpmTimes100 = 1;
    // 120.1 - 120.0 computes to just below 0.1; 129.0 - 128.999 to just above 0.
    const TempoStep steps[] = {
        {120.05, 1, -1}, {120.1, 1, -1}, {120.2, 2, 12020}, {128.999, 3, 12899}, {129.0, 3, -1}};
    // The tempo is compared with the last one pushed. From 120, both 120.05 and 120.1 are too
    // close; 120.2 is sent; 128.999 is sent, and 129.0 then differs from it by 0.001 and is not.
    // The block changes together with a push and otherwise stays as it was.
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.bpm);
        const int before = block().bpmTimes100;
        processor->hostBpm.store(step.bpm);
        if (step.bpmPushes > pushCount("setBpm"))
        {
            ASSERT_TRUE(waitForPage(view(),
                                    "window.pushes.filter(p => p.type === 'setBpm').length === " +
                                        juce::String(step.bpmPushes),
                                    5000));
        }
        pumpFor(200);
        EXPECT_EQ(pushCount("setBpm"), step.bpmPushes);
        EXPECT_EQ(block().bpmTimes100, step.shared < 0 ? before : step.shared);
    }
    // The page gets 128.999 rounded, as 129, while the shared block holds 12899: 128.999 * 100 =
    // 12899.9 with the fraction cut off.
    EXPECT_EQ(
        page("window.pushes.filter(p => p.type === 'setBpm').map(p => p.detail.bpm).join(',')").toString(),
        "120,120.2,129");

    struct ScaleStep
    {
        int root, classIndex;
        const char* name;
    };
    // Symmetric scales repeat within the octave, so several roots share one name. Hexatonic has
    // four forms: root 6 gives 6 mod 4 = 2, named 3. Octatonic has three: 7 mod 3 = 1, named 2.
    // Whole tone has two: 3 mod 2 = 1, named 2. The others are named by root, with fs for 6 and as
    // for 10.
    const ScaleStep scales[] = {{6, 5, "hexatonic_3"},       {7, 4, "octatonic_2"}, {3, 6, "whole_tone_2"},
                                {6, 3, "fs_harmonic_minor"}, {0, 1, "c_diatonic"},  {10, 0, "as_acoustic"}};
    for (const auto& step : scales)
    {
        SCOPED_TRACE(step.name);
        // Root and class are set one after the other, so a tick in between may push a mix of old
        // and new. The wait therefore looks at the last push alone.
        choice("scaleRoot").setValueNotifyingHost(choice("scaleRoot").convertTo0to1((float)step.root));
        choice("scaleClass")
            .setValueNotifyingHost(choice("scaleClass").convertTo0to1((float)step.classIndex));
        EXPECT_TRUE(waitForPage(view(),
                                juce::String("window.pushes.at(-1).type === 'setScale' && "
                                             "window.pushes.at(-1).detail.scale === '") +
                                    step.name + "' && window.__pendingScale === '" + step.name + "'",
                                5000))
            << pushes();
    }

    // The page choosing the host's own scale, or another one, is not sent back.
    const int before = pushCount("setScale");
    // The last step left the host on as_acoustic, so the first event repeats what the host has,
    // and the second moves it to root 2, class 1.
    fire("scaleChanged", "{ scale: 'as_acoustic' }");
    settle();
    fire("scaleChanged", "{ scale: 'd_diatonic' }");
    ASSERT_TRUE(pumpUntil([&] { return choice("scaleRoot").getIndex() == 2; }, 5000));
    EXPECT_EQ(choice("scaleClass").getIndex(), 1);
    pumpFor(300);
    EXPECT_EQ(pushCount("setScale"), before);
}

TEST_F(DisplayPageBridge, NotificationsNeedReadinessAndAllButTheNodeNeedEmbedding)
{
    // Not in a host window: the page loads, but the view is never embedded.
    open(false);
    auto notifyAll = [this](const juce::String& tag)
    {
        // As a block tells them and the editor's tick hands them on.
        processor->events.notifyChordTriggered("chord " + tag);
        processor->events.notifyScaleTriggered("scale " + tag);
        processor->events.notifySketchpadNodeSelected(1, "node " + tag);
        processor->events.deliverNotifications();
    };
    notifyAll("early"); // before readiness: dropped, not queued
    ASSERT_TRUE(pumpUntil([this] { return editor->pageReady; }, 20000));
    ASSERT_TRUE(waitForPage(view(), "window.__sketchpadSelectionWatcherInstalled === true", 10000));
    // Not embedded: no chord, tempo or scale scripts at the first ready tick either.
    EXPECT_EQ(pushes(), "[]");
    // The tempo still goes to the shared block, which needs no embedded view: 120 bpm times 100.
    EXPECT_EQ(block().bpmTimes100, 12000);

    notifyAll("ready");
    ASSERT_TRUE(waitForPage(view(), "window.pushes.length > 0", 5000));
    // The node's push is already there; chord and scale were told in the same delivery, so a short
    // wait is enough to show that they were held back.
    pumpFor(200);
    EXPECT_EQ(pushes(), R"([{"type":"selectSketchpadNode","detail":{"nodeId":"node ready","index":1}}])");
}

TEST_F(DisplayPageBridge, EmbeddedAndReadyTheProcessorsChoicesReachThePage)
{
    openReady();
    {
        processor->events.notifyChordTriggered("it's C");
        processor->events.notifyScaleTriggered("g_diatonic");
        processor->events.notifySketchpadNodeSelected(3, "n'3");
        processor->events.deliverNotifications();
    }
    ASSERT_TRUE(waitForPage(view(), "window.pushes.some(p => p.type === 'selectSketchpadNode')", 5000));
    // endsWith, because the pushes of the first ready tick come before these. The apostrophes in
    // the chord name and the node id must arrive unchanged.
    EXPECT_TRUE(pushes().endsWith(R"({"type":"setChord","detail":{"chordName":"it's C"}},)"
                                  R"({"type":"setScale","detail":{"scale":"g_diatonic"}},)"
                                  R"({"type":"selectSketchpadNode","detail":{"nodeId":"n'3","index":3}}])"))
        << pushes();
    // The processor's own scale choice is not the host's: no pending scale is left for the page.
    EXPECT_EQ(page("window.__pendingScale").toString(), "c_diatonic");
}

TEST_F(DisplayPageBridge, MessagesFromADocumentThatIsNotOursAreDropped)
{
    openReady();
    editortest::LoopbackHttpServer foreign("text/html",
                                           "<!DOCTYPE html><title>elsewhere</title><p>elsewhere</p>");
    const juce::String foreignUrl(foreign.baseUrl() + "/");
    const int scaleRoot = choice("scaleRoot").getIndex();
    ports->clearEvents();

    // The page goes elsewhere; the init script gives the new document a queue and handlers.
    page("location.href = '" + foreignUrl + "'; 1");
    ASSERT_TRUE(
        pumpUntil([&] { return view().currentDocumentUri() == foreignUrl && view().isPageLoaded(); }, 10000));
    // Three kinds that would each leave a trace if handled: the scale parameter, a message at p2
    // and the tablature. No outputs are configured here, so MIDI for p2 would be let through if it
    // came from our page.
    page("window.webkit.messageHandlers.scaleChanged.postMessage('fs_diatonic');"
         "window.webkit.messageHandlers.midiOutput.postMessage({ port: 'p2', data: [0x90, 1, 2] });"
         "window.webkit.messageHandlers.tablatureChanged.postMessage('[\"foreign\"]'); 1");
    // Drained and dropped, with one line per drained batch.
    ASSERT_TRUE(waitForPage(view(), "window.__pluginMsgQueue.length === 0", 5000));
    ASSERT_TRUE(pumpUntil(
        [&] {
            return editortest::bridgeLog().contains(" messages from a page that is not ours: " + foreignUrl +
                                                    "\n");
        },
        5000))
        << editortest::bridgeLog();
    pumpFor(200);
    EXPECT_EQ(choice("scaleRoot").getIndex(), scaleRoot);
    EXPECT_TRUE(ports->messagesTo("p2").empty());
    EXPECT_NE(processor->getTablature(), "[\"foreign\"]");

    // Back on our page, its messages count again.
    page("location.href = 'helmdeck://app/'; 1");
    // Messages posted before our document is back would still come from the foreign one and be
    // dropped.
    ASSERT_TRUE(pumpUntil(
        [&] { return view().currentDocumentUri() == "helmdeck://app/" && view().isPageLoaded(); }, 10000));
    page("window.webkit.messageHandlers.tablatureChanged.postMessage('[\"ours again\"]'); 1");
    EXPECT_TRUE(pumpUntil([&] { return processor->getTablature() == "[\"ours again\"]"; }, 5000));
}

// A process of its own: the tick count and the shim flag are process-wide.
TEST(DisplayPageBridgeChild, DISABLED_ASecondEditorAfterThreeHundredTicks)
{
    setenv("HV_LOCAL_UI", "1", 1);
    auto ports = std::make_shared<RecordingMidiPorts>(std::initializer_list<const char*>{"p1"});
    HarmoviaProcessor processor(ports);
    {
        // The chord has a name but neither pitch classes nor a voicing: enough for the setChord
        // push that the second editor is checked for below.
        processor.setCurrentChord("Em", 4, 0, {});
        HarmoviaEditor first(processor);
        HostWindow window(first);
        ASSERT_TRUE(pumpUntil([&] { return first.pageReady; }, 20000));
        // Run the process's count past 299.
        for (int i = 0; i < 300; ++i)
            first.timerCallback();
    }
    pumpFor(100);
    const auto shim = juce::String("Injecting webkit.messageHandlers shim via evaluateJavascript...");
    ASSERT_EQ(countOf(editortest::bridgeLog(), shim), 1);

    HarmoviaEditor second(processor);
    second.stopTimer(); // ticked by hand below, so the ticks can be counted
    HostWindow window(second);
    int ticks = 0;
    bool loadedBeforeReady = false;
    // At most 600 turns of about 33 ms each, some 20 seconds, so a page that does not load ends
    // the test instead of hanging it.
    while (!second.pageReady && ticks < 600)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(33);
        loadedBeforeReady = second.webView->view->isPageLoaded();
        second.timerCallback();
        ++ticks;
    }
    ASSERT_TRUE(second.pageReady);
    // Not at its first tick, when its page did not exist yet, but once the page has loaded.
    EXPECT_GT(ticks, 1);
    // Readiness must rest on one of two signs: the view had finished loading, or the page's
    // "loaded" message was drained.
    EXPECT_TRUE(loadedBeforeReady || second.webView->pageLoaded.load());
    std::cout << "second editor ready at tick " << ticks
              << ", \"loaded\" drained: " << second.webView->pageLoaded.load() << std::endl;

    // No shim for it, and the page it shows works all the same: it has its watchers and pushes.
    EXPECT_EQ(countOf(editortest::bridgeLog(), shim), 1);
    auto& view = *second.webView->view;
    // The timer is stopped, so pumping alone would not move the editor on; each turn also ticks it
    // by hand, for at most 300 turns.
    auto tickUntil = [&](const std::function<bool()>& condition)
    {
        for (int i = 0; i < 300 && !condition(); ++i)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
            second.timerCallback();
        }
        return condition();
    };
    EXPECT_TRUE(tickUntil([&] { return evaluate(view, "window.pushes.length").value.toString() == "3"; }));
    EXPECT_EQ(evaluate(view, "JSON.stringify(window.pushes)").value.toString(),
              R"([{"type":"setChord","detail":{"chordName":"Em"}},{"type":"setBpm","detail":{"bpm":120}},)"
              R"({"type":"setScale","detail":{"scale":"c_diatonic"}}])");
    evaluate(view, "window.dispatchEvent(new CustomEvent('chordChanged', { detail: { chord: "
                   "{ root: 9, prime_form_kinda: [0, 4], chord_type: 'Am' } } })); 1");
    EXPECT_TRUE(tickUntil([&] { return processor.engine.savedFields().chordName == "Am"; }));
    unsetenv("HV_LOCAL_UI");
}

TEST(DisplayPageBridgeProcess, ASecondEditorIsReadyOnceItsPageLoadedAndGetsNoShim)
{
    // The child is disabled, so a normal run reaches it through this call alone. 0 means that it
    // passed.
    EXPECT_EQ(testsupport::runTestInFreshProcess(
                  "DisplayPageBridgeChild.DISABLED_ASecondEditorAfterThreeHundredTicks"),
              0);
}

// A host opens many editors in one process: two at once, one beside another reopened, and one
// alone after both closed. Each page's scale reaches its own processor and no other.
TEST(DisplayPageBridgeEditors, EachPagesScaleReachesItsOwnProcessor)
{
    setenv("HV_LOCAL_UI", "1", 1);
    // One plug-in instance whose editor can be closed and opened again. The processor is declared
    // first and so outlives editor and window, and it keeps its scale while no editor is open.
    struct Instance
    {
        HarmoviaProcessor processor{std::make_shared<RecordingMidiPorts>()};
        std::unique_ptr<HarmoviaEditor> editor;
        std::unique_ptr<HostWindow> window;

        void open()
        {
            editor = std::make_unique<HarmoviaEditor>(processor);
            ASSERT_NE(editor->webView, nullptr) << editortest::bridgeLog();
            window = std::make_unique<HostWindow>(*editor);
        }
        void ready()
        {
            ASSERT_TRUE(pumpUntil([&] { return editor->pageReady; }, 20000)) << editortest::bridgeLog();
            // This flag shows that the selection watcher has run in the page; pageReady by itself
            // tells about the editor's side.
            ASSERT_TRUE(waitForPage(*editor->webView->view,
                                    "window.__sketchpadSelectionWatcherInstalled === true", 10000));
        }
        void close()
        {
            // The editor is destroyed before the window that holds it, and the loop then runs for
            // a moment so that the closing can finish before another editor opens.
            editor.reset();
            window.reset();
            pumpFor(50);
        }
        int root()
        {
            return dynamic_cast<juce::AudioParameterChoice&>(*processor.parameters.getParameter("scaleRoot"))
                .getIndex();
        }
    };
    Instance instances[2];

    struct Step
    {
        const char* what;
        int closes[2]; // which editors close before the step, then open again (-1: none)
        // The instance to open after the closes, or -1 for none. The instance that picks must be
        // open by then.
        int reopens;
        int picks;
        const char* scale;
        int roots[2]; // after the step
    };
    // The roots carry over from step to step. In the fourth step the first picks a, giving 9, and
    // the second keeps the 4 it got from e two steps earlier. In the sixth the first has no editor
    // and still holds 9.
    const Step steps[] = {
        {"both open, the first picks", {-1, -1}, -1, 0, "d_diatonic", {2, 0}},
        {"both open, the second picks", {-1, -1}, -1, 1, "e_diatonic", {2, 4}},
        {"the first again", {-1, -1}, -1, 0, "f_diatonic", {5, 4}},
        {"the first reopened beside the second", {0, -1}, 0, 0, "a_diatonic", {9, 4}},
        {"the second reopened beside the first", {1, -1}, 1, 1, "b_diatonic", {9, 11}},
        {"both closed, the second opened alone", {0, 1}, 1, 1, "g_diatonic", {9, 7}},
        {"then the first alone", {1, -1}, 0, 0, "c_diatonic", {0, 7}},
    };
    // An ASSERT inside open() leaves that function alone, so the macro is needed to stop the test.
    // Both editors are opened before either is waited for, so their pages load side by side.
    for (auto& instance : instances)
        ASSERT_NO_FATAL_FAILURE(instance.open());
    for (auto& instance : instances)
        ASSERT_NO_FATAL_FAILURE(instance.ready());
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        for (const int closing : step.closes)
            if (closing >= 0)
                instances[closing].close();
        if (step.reopens >= 0)
        {
            ASSERT_NO_FATAL_FAILURE(instances[step.reopens].open());
            ASSERT_NO_FATAL_FAILURE(instances[step.reopens].ready());
        }
        auto& picking = instances[step.picks];
        ASSERT_NE(picking.editor, nullptr);
        ASSERT_TRUE(evaluate(*picking.editor->webView->view,
                             juce::String("window.dispatchEvent(new CustomEvent('scaleChanged', { detail: { "
                                          "scale: '") +
                                 step.scale + "' } })); 1")
                        .error.isEmpty());
        EXPECT_TRUE(pumpUntil([&] { return picking.root() == step.roots[step.picks]; }, 5000));
        EXPECT_EQ(instances[0].root(), step.roots[0]);
        EXPECT_EQ(instances[1].root(), step.roots[1]);
    }
    for (auto& instance : instances)
        instance.close();
    unsetenv("HV_LOCAL_UI");
}

// Measurements, run on demand (they assert no time):
//   helmdeck_editor_tests --gtest_also_run_disabled_tests --gtest_filter='DisplayMeasure*'
TEST(DisplayMeasureChild, DISABLED_OpenToReady)
{
    setenv("HV_LOCAL_UI", "1", 1);
    HarmoviaProcessor processor(std::make_shared<RecordingMidiPorts>());
    // The clock starts before the editor's constructor, so the time covers building the editor as
    // well as loading the page, but not building the processor.
    const double start = juce::Time::getMillisecondCounterHiRes();
    HarmoviaEditor editor(processor);
    const double constructed = juce::Time::getMillisecondCounterHiRes();
    HostWindow window(editor);
    // The host's loop alone; the view's messages come through it.
    double windowAt = -1, embeddedAt = -1;
    while (!editor.pageReady && juce::Time::getMillisecondCounterHiRes() - start < 20000)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        const double now = juce::Time::getMillisecondCounterHiRes() - start;
        // -1 means not seen yet; the first turn that finds the window sets the time, so it is
        // right to about one turn of the loop.
        if (windowAt < 0 && editor.webView->view->windowId() != 0)
            windowAt = now;
        if (embeddedAt < 0 && editor.webView->view->isWindowEmbedded())
            embeddedAt = now;
    }
    const double elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    ASSERT_TRUE(editor.pageReady);
    std::cout << "constructed after " << constructed - start << " ms, the view's window after " << windowAt
              << ", embedded after " << embeddedAt << ", ready after " << elapsed << std::endl;
    // The variable must name a file; the parent test sets it. Appending lets ten runs add one line
    // each to the same file.
    std::ofstream(std::getenv("HELMDECK_MEASURE_FILE"), std::ios::app) << elapsed << "\n";
    unsetenv("HV_LOCAL_UI");
}

TEST(DisplayMeasure, DISABLED_OpenToReadyOverTenFreshProcesses)
{
    const auto file = juce::File::createTempFile("open-to-ready");
    // A process per run, so no run profits from what an earlier one left in memory.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(testsupport::runTestInFreshProcess(
                      "DisplayMeasureChild.DISABLED_OpenToReady",
                      {{"HELMDECK_MEASURE_FILE", file.getFullPathName().toStdString()}}),
                  0);
    juce::StringArray lines;
    lines.addLines(file.loadFileAsString());
    lines.removeEmptyStrings();
    std::vector<double> values;
    for (const auto& line : lines)
        values.push_back(line.getDoubleValue());
    file.deleteFile();
    // One line per run is expected, and the check also keeps min_element and max_element from
    // being applied to an empty list.
    ASSERT_EQ(values.size(), 10u);
    std::cout << "open to ready, ms: median " << percentile(values, 0.5) << ", min "
              << *std::min_element(values.begin(), values.end()) << ", max "
              << *std::max_element(values.begin(), values.end()) << std::endl;
}

TEST_F(DisplayPageBridge, DISABLED_MeasureChordClickToNoteOn)
{
    openReady();
    storeSettings(savedOutputs);
    pumpFor(100);

    std::vector<double> latencies;
    // The wait before each click is 20 + (click * 7) % 33 ms: click 5 gives 35 % 33 = 2, so 22 ms.
    // As 7 and 33 share no factor, 33 clicks in a row go through each value from 20 to 52.
    for (int click = 0; click < 100; ++click)
    {
        ports->clearEvents();
        // Clicks land at every phase of the tick.
        editortest::runHostLoopFor(20 + (click * 7) % 33);

        // The note alternates between 60 and 61, so a late note-on of the previous click is not
        // taken for this one.
        const int note = 60 + click % 2;
        const double clicked = juce::Time::getMillisecondCounterHiRes();
        view().evaluate(editortest::chordChangedScript("c" + juce::String(click), note));
        const double latency = noteOnAfter(note, clicked);
        // A negative value means that no note-on was found, so the run stops instead of counting
        // it.
        ASSERT_GE(latency, 0) << "click " << click;
        latencies.push_back(latency);
    }
    std::cout << "chord click to note-on over " << latencies.size() << " clicks, ms: median "
              << percentile(latencies, 0.5) << ", p95 " << percentile(latencies, 0.95) << ", min "
              << *std::min_element(latencies.begin(), latencies.end()) << ", max "
              << *std::max_element(latencies.begin(), latencies.end()) << std::endl;
}
} // namespace
