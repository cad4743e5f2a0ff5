/*
 * Brings a page that has become ready in line with the processor by running a fixed table of
 * steps, which build scripts and hand them to the context's evaluate. runRemaining walks the table
 * from stepsRun, the only state kept between calls, so a step runs once for each PageSetUp object.
 * The restore steps read the processor's saved values and push them to the page. hasRun looks a
 * name up among the steps already passed.
 */
#include "editor/PageSetUp.h"

#include "BuildInfo.h"
#include "webview/PageScripts.h"

#include <cstring>

namespace
{
using pagescripts::Watcher;

// Each Watcher value gives a plain function of its own, because the step table holds bare function
// pointers that cannot carry the value along.
template <Watcher watcher> void installWatcher(PageSetUpContext& context)
{
    context.evaluate(pagescripts::watcherScript(watcher));
}

void sendMidiPorts(PageSetUpContext& context)
{
    auto& processor = context.processor;
    const auto ports = processor.getMidiPorts().getAvailableDevices();
    // An attempt to open each port comes first, so the page hears of the ports only afterwards.
    for (const auto& port : ports)
        processor.openMidiOutput(port.identifier);
    context.evaluate(pagescripts::portListScript(ports));
    context.evaluate(pagescripts::dawScaleAnnouncementScript(processor.isScaleAnnouncementOnDawOutput()));
}

// Before the saved progression, so that its steps read in the key; only when one is set.
void restoreKey(PageSetUpContext& context)
{
    const auto key = context.processor.ownLists.savedKey();
    if (key.isNotEmpty())
        context.evaluate(pagescripts::keyScript(key));
}

void restoreMidiOutputs(PageSetUpContext& context)
{
    const auto settings = context.processor.engine.savedFields().outputSettings;
    // Two separate tests: an empty text means there is nothing to restore, and even a filled one
    // may give no script, in which case nothing is sent. The next-chord and tablature restores
    // work the same way.
    if (settings.isNotEmpty())
        if (const auto script = pagescripts::savedMidiOutputsScript(settings))
            context.evaluate(*script);
}

void restoreChord(PageSetUpContext& context)
{
    // With the voicing that sounds, so that a restarted view or a reopened editor shows it.
    const auto chord = context.processor.engine.savedFields().chordName;
    // Without an embedded web view the chord is passed over, and since the step still counts as
    // run, the same PageSetUp does not push it later.
    if (chord.isNotEmpty() && context.webViewEmbedded)
        context.evaluate(pagescripts::chordScript(chord, context.processor.engine.voicing()));
}

void restoreNextChordSettings(PageSetUpContext& context)
{
    const auto settings = context.processor.getNextChordSettings();
    if (settings.isNotEmpty())
        if (const auto script = pagescripts::savedNextChordSettingsScript(settings))
            context.evaluate(*script);
}

void restoreTablature(PageSetUpContext& context)
{
    const auto tablature = context.processor.getTablature();
    if (tablature.isNotEmpty())
        if (const auto script = pagescripts::savedTablatureScript(tablature))
            context.evaluate(*script);
}

// Always pushed, the empty list included: inside the plug-in the page keeps no sketchpad of its
// own, so the project's nodes (or none) are what it shows.
void restoreSketchpadNodes(PageSetUpContext& context)
{
    if (const auto script =
            pagescripts::savedSketchpadNodesScript(context.processor.pageState.encodedSketchpadNodes()))
        context.evaluate(*script);
}

void injectVersionInfo(PageSetUpContext& context)
{
    // For example, a version string 1.2 and a stamp S give v1.2 and S as two texts for the first
    // script, and v1.2 | S as one text for the badge.
    const auto version = "v" + juce::String(helmdeck::build::versionString);
    const auto stamp = juce::String(helmdeck::build::buildStamp);
    context.evaluate(pagescripts::versionScript(version, stamp));
    context.evaluate(pagescripts::buildBadgeScript(version + " | " + stamp));
}
} // namespace

// hasRun compares against these names, so renaming one affects whoever asks for it. The count of
// 18 also stands in the header; with fewer entries the rest would be zero-filled and runRemaining
// would call a null pointer.
const std::array<PageSetUpStep, 18> pageSetUpSteps{{
    {"midiPortsSent", sendMidiPorts},
    {"scaleWatcherInstalled", installWatcher<Watcher::scale>},
    {"chordWatcherInstalled", installWatcher<Watcher::chord>},
    {"midiOutputsWatcherInstalled", installWatcher<Watcher::midiOutputs>},
    {"availableChordsWatcherInstalled", installWatcher<Watcher::availableChords>},
    {"availableScalesWatcherInstalled", installWatcher<Watcher::availableScales>},
    {"availablePivotModulationsWatcherInstalled", installWatcher<Watcher::availablePivotModulations>},
    {"keyRestored", restoreKey},
    {"midiOutputsRestored", restoreMidiOutputs},
    {"chordRestored", restoreChord},
    {"nextChordSettingsWatcherInstalled", installWatcher<Watcher::nextChordSettings>},
    {"nextChordSettingsRestored", restoreNextChordSettings},
    {"tablatureWatcherInstalled", installWatcher<Watcher::tablature>},
    {"tablatureRestored", restoreTablature},
    {"sketchpadNodesWatcherInstalled", installWatcher<Watcher::sketchpadNodes>},
    {"sketchpadNodesRestored", restoreSketchpadNodes},
    {"sketchpadSelectionWatcherInstalled", installWatcher<Watcher::sketchpadSelection>},
    {"versionInfoInjected", injectVersionInfo},
}};

void PageSetUp::runRemaining(PageSetUpContext& context)
{
    // The index moves on before the step is called, so if a step leads back into this method, the
    // inner call goes on with the next step instead of repeating this one.
    while (stepsRun < pageSetUpSteps.size())
        pageSetUpSteps[stepsRun++].run(context);
}

bool PageSetUp::hasRun(const char* stepName) const
{
    // Only the first stepsRun entries are searched, so a step still to come and a misspelt name
    // both give false.
    for (size_t i = 0; i < stepsRun; ++i)
        if (std::strcmp(pageSetUpSteps[i].name, stepName) == 0)
            return true;
    return false;
}
