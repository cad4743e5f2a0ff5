/*
 * Runs the page set-up against a processor with recording ports and compares the scripts it
 * evaluates, in order, with lists built from the same pagescripts functions. The tests first store
 * state in the processor, then run the set-up and look at what was sent. Because the set-up object
 * remembers which steps have run, a second run in the same test shows that finished steps are not
 * repeated. The exact wording of the scripts is not spelled out here, just their choice and order.
 */
#include "BuildInfo.h"
#include "editor/PageSetUp.h"
#include "support/ProcessorWithRecordingPorts.h"
#include "webview/PageScripts.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using pagescripts::Watcher;
using pagescripts::watcherScript;
using Scripts = std::vector<juce::String>;

// Takes the first list by value and appends to that copy, so expected sequences can be joined from
// parts without changing them.
Scripts operator+(Scripts first, const Scripts& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// GoogleTest builds a new fixture for each test, so steps finished in one test do not count as
// done in another.
class PageSetUpSteps : public ::testing::Test
{
protected:
    // Returns just the scripts evaluated during this call, while setUp keeps its progress between
    // calls. The callback refers to the local list, so it must not be used after the call returns.
    Scripts run(bool embedded)
    {
        Scripts evaluated;
        PageSetUpContext context{*rig.processor, embedded,
                                 [&evaluated](const juce::String& script) { evaluated.push_back(script); }};
        setUp.runRemaining(context);
        return evaluated;
    }

    void saveTexts(const juce::String& outputs, const juce::String& chord, const juce::String& nextChord,
                   const juce::String& tablature)
    {
        rig.configure(outputs);
        // An empty chord leaves the processor's chord untouched, whereas empty settings and
        // tablature are still passed on to their setters.
        if (chord.isNotEmpty())
            rig.processor->setCurrentChord(chord, 0, 0x91, {});
        rig.processor->setNextChordSettings(nextChord);
        rig.processor->setTablature(tablature);
    }

    // What every set-up starts with, saved texts or not: the port list, the announcement setting
    // and the watchers of the page's lists.
    Scripts opening() const
    {
        // The port list is built from the rig's own devices, so it follows the port names given to
        // the rig.
        return {pagescripts::portListScript(rig.ports->getAvailableDevices()),
                pagescripts::dawScaleAnnouncementScript(true),
                watcherScript(Watcher::scale),
                watcherScript(Watcher::chord),
                watcherScript(Watcher::midiOutputs),
                watcherScript(Watcher::availableChords),
                watcherScript(Watcher::availableScales),
                watcherScript(Watcher::availablePivotModulations)};
    }

    static Scripts versionScripts()
    {
        // Uses the build's own version and stamp, so the expectation holds for whichever build
        // runs the test. The badge joins the two with a bar, while the version script takes them
        // separately.
        const auto version = "v" + juce::String(helmdeck::build::versionString);
        const auto stamp = juce::String(helmdeck::build::buildStamp);
        return {pagescripts::versionScript(version, stamp),
                pagescripts::buildBadgeScript(version + " | " + stamp)};
    }

    ProcessorWithRecordingPorts rig{"A", "B"};
    PageSetUp setUp;
};

TEST_F(PageSetUpSteps, EverythingInItsOrderEachSavedTextAfterItsWatcher)
{
    const juce::String outputs = R"([{"type":"current_chord_root","outputPortId":"B"}])";
    // This stores the chord without a voicing; the call that follows replaces it with a voiced
    // one, and the expected script must carry those notes.
    saveTexts(outputs, "C", R"({"mode":"adjacent"})", "[[0,2]]");
    // The page voiced the chord itself: a restarted view is shown what sounds.
    rig.processor->setCurrentChord("C", 0, 0x91, {52, 55, 60});
    rig.processor->setSketchpadNodes(R"([{"id":"n1","chordName":"C \"x\""},{"id":"n2","root":7}])");
    // Reads the list back from the state because its stored layout may differ from the text passed
    // in, and the expected script must contain the stored form. The assertion makes sure the list
    // was taken before anything is compared with it.
    const auto savedNodes = rig.processor->pageState.encodedSketchpadNodes();
    ASSERT_TRUE(savedNodes.contains("n2"));

    // The key before the saved progression, so that its steps read in it.
    rig.processor->ownLists.setKey("c_diatonic:A");

    const auto evaluated = run(true);

    // A watcher comes before the saved text it belongs to. The optionals can be dereferenced
    // because these texts are valid JSON; a text the script functions refuse would leave nothing
    // to dereference.
    const auto expected = opening() +
                          Scripts{
                              pagescripts::keyScript("c_diatonic:A"),
                              *pagescripts::savedMidiOutputsScript(outputs),
                              pagescripts::chordScript("C", {52, 55, 60}),
                              watcherScript(Watcher::nextChordSettings),
                              *pagescripts::savedNextChordSettingsScript(R"({"mode":"adjacent"})"),
                              watcherScript(Watcher::tablature),
                              *pagescripts::savedTablatureScript("[[0,2]]"),
                              watcherScript(Watcher::sketchpadNodes),
                              *pagescripts::savedSketchpadNodesScript(savedNodes),
                              watcherScript(Watcher::sketchpadSelection),
                          } +
                          versionScripts();
    // Comparing whole vectors catches a missing, extra or repeated script as well as a wrong
    // order.
    EXPECT_EQ(evaluated, expected);
    EXPECT_TRUE(setUp.finished());

    // Every listed port was opened before the list went out.
    int opened = 0;
    // Both ports count, although the saved outputs name only B.
    for (const auto& event : rig.ports->events())
        opened += event.kind == RecordingMidiPorts::EventKind::opened ? 1 : 0;
    EXPECT_EQ(opened, 2);
}

TEST_F(PageSetUpSteps, WhatIsEmptyNotJsonOrNotYetEmbeddedIsSkippedAndNeverRetried)
{
    // Covers three reasons to skip: the outputs and tablature are empty, the chord is stored but
    // the view is not embedded, and the next chord settings are not JSON. The watchers are still
    // expected.
    saveTexts("", "C", "{not json", "");

    const auto evaluated = run(false);

    const auto expected = opening() +
                          Scripts{
                              watcherScript(Watcher::nextChordSettings),
                              watcherScript(Watcher::tablature),
                              watcherScript(Watcher::sketchpadNodes),
                              // No nodes saved: the empty list still goes, so the page shows none of its own.
                              *pagescripts::savedSketchpadNodesScript("[]"),
                              watcherScript(Watcher::sketchpadSelection),
                          } +
                          versionScripts();
    EXPECT_EQ(evaluated, expected);
    // A step counts as run even when it had nothing to send, as with this chord, which was saved
    // but not pushed.
    EXPECT_TRUE(setUp.hasRun("chordRestored"));
    EXPECT_TRUE(setUp.hasRun("midiOutputsRestored"));
    EXPECT_TRUE(setUp.hasRun("sketchpadNodesRestored"));

    // Embedded now and with texts to push: the steps have run, so nothing is sent again.
    saveTexts(R"([{"type":"current_chord_root","outputPortId":"B"}])", "D", "{}", "[]");
    rig.processor->setSketchpadNodes(R"([{"id":"late"}])");
    // The first run used up the steps, so valid texts and an embedded view change nothing now.
    EXPECT_EQ(run(true), Scripts{});
}

TEST_F(PageSetUpSteps, TheStepsAreNamedOnceEach)
{
    PageSetUp fresh;
    // Steps are looked up by name, so two with the same name could not be told apart. Starting j
    // after i compares each pair once, and EXPECT_STRNE compares the characters, not the pointers.
    for (size_t i = 0; i < pageSetUpSteps.size(); ++i)
    {
        EXPECT_FALSE(fresh.hasRun(pageSetUpSteps[i].name));
        for (size_t j = i + 1; j < pageSetUpSteps.size(); ++j)
            EXPECT_STRNE(pageSetUpSteps[i].name, pageSetUpSteps[j].name);
    }
    // An unknown name gives false, so a misspelt step name looks the same as one that has not run
    // yet.
    EXPECT_FALSE(fresh.hasRun("no such step"));
}
} // namespace
