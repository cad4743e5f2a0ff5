#include "editor/HarmoviaEditor.h"

#include "BuildInfo.h"
#include "diagnostics/DiagLog.h"
#include "harmony/ScaleModel.h"
#include "json/JsonBounds.h"
#include "shared/SharedScaleState.h"
#include "editor/Bridges.h"
#include "webview/LocalWebAppServing.h"
#include "webview/MessagePolling.h"
#include "webview/PageScripts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Milliseconds since the epoch, made to grow with every call so that two editors opened within
// one millisecond still get different page addresses.
juce::int64 pageStamp()
{
    static juce::int64 last = 0;
    last = std::max(juce::Time::currentTimeMillis(), last + 1);
    return last;
}
} // namespace

HarmoviaEditor::HarmoviaEditor(HarmoviaProcessor& owner)
    : juce::AudioProcessorEditor(owner), processorRef(owner)
{
    setBounds(getX(), getY(), editorWidth, editorHeight);
    setResizable(false, false);
    setOpaque(true);

    const auto url = choosePageUrl(juce::String::fromUTF8(helmdeck::build::hostedWebAppUrl));
    webView.reset(createWebView(url.toRawUTF8()));

    if (webView != nullptr)
        fillCallbackSlots();

    installNotificationHandlers();
    startTimer(timerIntervalMs);
}

HarmoviaEditor::~HarmoviaEditor()
{
    // Once this returns no handler runs on the audio thread; work already posted to the message
    // thread finds the editor gone.
    processorRef.clearNotificationCallbacks();
    stopTimer();
    webView.reset();
}

void HarmoviaEditor::fillCallbackSlots()
{
    auto& h = *webView;
    h.midiOutputCallback = midiOutputCallbackBridge;
    h.midiOutputUserData = this;
    h.scaleChangedCallback = scaleChangedCallbackBridge;
    h.scaleChangedUserData = this;
    h.chordChangedCallback = chordChangedCallbackBridge;
    h.chordChangedUserData = this;
    h.midiOutputsChangedCallback = midiOutputsChangedCallbackBridge;
    h.midiOutputsChangedUserData = this;
    h.nextChordSettingsChangedCallback = nextChordSettingsChangedCallbackBridge;
    h.nextChordSettingsChangedUserData = this;
    h.tablatureChangedCallback = tablatureChangedCallbackBridge;
    h.tablatureChangedUserData = this;
    h.availableChordsChangedCallback = availableChordsChangedCallbackBridge;
    h.availableChordsChangedUserData = this;
    h.availableScalesChangedCallback = availableScalesChangedCallbackBridge;
    h.availableScalesChangedUserData = this;
    h.availablePivotModulationsChangedCallback = availablePivotModulationsChangedCallbackBridge;
    h.availablePivotModulationsChangedUserData = this;
    h.sketchpadNodesChangedCallback = sketchpadNodesChangedCallbackBridge;
    h.sketchpadNodesChangedUserData = this;
    h.sketchpadNodeSelectedCallback = sketchpadNodeSelectedCallbackBridge;
    h.sketchpadNodeSelectedUserData = this;
}

void HarmoviaEditor::installNotificationHandlers()
{
    // The processor calls these on the audio thread: they only copy their arguments and post.
    // The conditions are tested on the message thread, against an editor that still exists.
    const SafePointer<HarmoviaEditor> self(this);

    auto chordTriggered = [self](const juce::String& name)
    {
        juce::MessageManager::callAsync(
            [self, name]
            {
                auto* editor = self.getComponent();
                if (editor != nullptr && editor->webView != nullptr && editor->webViewEmbedded &&
                    editor->pageReady)
                    editor->notifyWebViewChordTriggered(name);
            });
    };
    auto scaleTriggered = [self](const juce::String& name)
    {
        juce::MessageManager::callAsync(
            [self, name]
            {
                auto* editor = self.getComponent();
                if (editor != nullptr && editor->webView != nullptr && editor->webViewEmbedded &&
                    editor->pageReady)
                    editor->notifyWebViewScaleTriggered(name);
            });
    };
    auto nodeSelected = [self](int index, const juce::String& nodeId)
    {
        juce::MessageManager::callAsync(
            [self, index, nodeId]
            {
                auto* editor = self.getComponent();
                if (editor != nullptr && editor->webView != nullptr && editor->pageReady)
                    editor->notifyWebViewSketchpadNodeSelected(index, nodeId);
            });
    };

    processorRef.setNotificationCallbacks(std::move(chordTriggered), std::move(scaleTriggered),
                                          std::move(nodeSelected));
}

void HarmoviaEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);

    if (webView == nullptr || webViewEmbedded)
        return;

    auto* peer = getPeer();
    if (peer == nullptr)
        return;
    const auto parentWindow = reinterpret_cast<unsigned long>(peer->getNativeHandle());
    if (parentWindow == 0)
        return;

    addWebViewToX11Window(webView.get(), parentWindow);
    webViewEmbedded = true;
    resizeWebView(webView.get(), getWidth(), getHeight());
}

void HarmoviaEditor::resized()
{
    // The web view is sized once, when it is embedded; the editor cannot be resized.
}

void HarmoviaEditor::timerCallback()
{
    // Counts the ticks of every editor of the process together, and is never reset.
    static int tickCount = 0;
    ++tickCount;

    if (webView == nullptr)
        return;
    // Until the host's run loop drives the plug-in, ticks can come on a thread of the plug-in's
    // own, where neither GTK nor the web view may be touched.
    if (webView->view != nullptr && !webView->view->isOnOwnThread())
        return;

    bool polled = false;
    if (!pageReady)
    {
        // The page is drained before it counts as ready, so that its "loaded" message ends the
        // wait as soon as it has loaded. The process-wide tick count is the fallback for a page
        // whose message never comes; it still waits for the page to have loaded, because what
        // is evaluated before then goes into the view's initial empty document, which the page
        // replaces, or is pushed before the page listens.
        const auto& view = webView->view;
        const bool pageHasLoaded = view == nullptr || !view->loaded() || view->isPageLoaded();
        if (!webView->pageLoaded.load() && !(tickCount > 299 && pageHasLoaded))
        {
            pollWebViewMessages(webView.get());
            polled = true;
            if (!webView->pageLoaded.load())
                return;
        }
        pageReady = true;
    }

    // One drain per tick: a tick that became ready through this tick's drain has polled.
    if (!polled)
        pollWebViewMessages(webView.get());

    runOnceOnlySteps();
    pushTempo();
    pushScale();
}

void HarmoviaEditor::evaluateInPage(const juce::String& script)
{
    executeJavaScript(webView.get(), script.toRawUTF8());
}

void HarmoviaEditor::runOnceOnlySteps()
{
    // Each step sets its flag before its work, so a step that had nothing to do is not retried.
    using pagescripts::Watcher;
    using pagescripts::watcherScript;

    if (!midiPortsSent)
    {
        midiPortsSent = true;
        const auto ports = processorRef.getMidiPorts().getAvailableDevices();
        for (const auto& port : ports)
            processorRef.openMidiOutput(port.identifier);
        evaluateInPage(pagescripts::portListScript(ports));
    }
    if (!scaleWatcherInstalled)
    {
        scaleWatcherInstalled = true;
        evaluateInPage(watcherScript(Watcher::scale));
    }
    if (!chordWatcherInstalled)
    {
        chordWatcherInstalled = true;
        evaluateInPage(watcherScript(Watcher::chord));
    }
    if (!midiOutputsWatcherInstalled)
    {
        midiOutputsWatcherInstalled = true;
        evaluateInPage(watcherScript(Watcher::midiOutputs));
    }
    if (!availableChordsWatcherInstalled)
    {
        availableChordsWatcherInstalled = true;
        evaluateInPage(watcherScript(Watcher::availableChords));
    }
    if (!availableScalesWatcherInstalled)
    {
        availableScalesWatcherInstalled = true;
        evaluateInPage(watcherScript(Watcher::availableScales));
    }
    if (!availablePivotModulationsWatcherInstalled)
    {
        availablePivotModulationsWatcherInstalled = true;
        evaluateInPage(watcherScript(Watcher::availablePivotModulations));
    }
    if (!midiOutputsRestored && midiOutputsWatcherInstalled)
    {
        midiOutputsRestored = true;
        juce::String settings;
        {
            const juce::ScopedLock lock(processorRef.generationLock);
            settings = processorRef.midiOutputsSettings;
        }
        if (settings.isNotEmpty())
            if (const auto script = pagescripts::savedMidiOutputsScript(settings))
                evaluateInPage(*script);
    }
    if (!chordRestored && chordWatcherInstalled)
    {
        chordRestored = true;
        juce::String chord;
        {
            const juce::ScopedLock lock(processorRef.generationLock);
            chord = processorRef.chordName;
        }
        if (chord.isNotEmpty() && webViewEmbedded)
            evaluateInPage(pagescripts::chordScript(chord));
    }
    if (!nextChordSettingsWatcherInstalled)
    {
        nextChordSettingsWatcherInstalled = true;
        evaluateInPage(watcherScript(Watcher::nextChordSettings));
    }
    if (!nextChordSettingsRestored)
    {
        nextChordSettingsRestored = true;
        const auto settings = processorRef.getNextChordSettings();
        if (settings.isNotEmpty())
            if (const auto script = pagescripts::savedNextChordSettingsScript(settings))
                evaluateInPage(*script);
    }
    if (!tablatureWatcherInstalled)
    {
        tablatureWatcherInstalled = true;
        evaluateInPage(watcherScript(Watcher::tablature));
    }
    if (!tablatureRestored)
    {
        tablatureRestored = true;
        const auto tablature = processorRef.getTablature();
        if (tablature.isNotEmpty())
            if (const auto script = pagescripts::savedTablatureScript(tablature))
                evaluateInPage(*script);
    }
    if (!sketchpadNodesWatcherInstalled)
    {
        sketchpadNodesWatcherInstalled = true;
        evaluateInPage(watcherScript(Watcher::sketchpadNodes));
    }
    if (!sketchpadSelectionWatcherInstalled)
    {
        sketchpadSelectionWatcherInstalled = true;
        evaluateInPage(watcherScript(Watcher::sketchpadSelection));
    }
    if (!versionInfoInjected)
    {
        versionInfoInjected = true;
        const auto version = "v" + juce::String(helmdeck::build::versionString);
        const auto stamp = juce::String(helmdeck::build::buildStamp);
        evaluateInPage(pagescripts::versionScript(version, stamp));
        evaluateInPage(pagescripts::buildBadgeScript(version + " | " + stamp));
    }
}

void HarmoviaEditor::pushTempo()
{
    const double bpm = processorRef.hostBpm.load();
    if (!(std::abs(bpm - lastBpm) > 0.1))
        return;
    lastBpm = bpm;
    if (webViewEmbedded)
        evaluateInPage(pagescripts::tempoScript(bpm));
    // Single precision on purpose: readers of the block have always seen this rounding.
    const float times100 = static_cast<float>(bpm) * 100.0f;
    SharedScaleState::getInstance().updateTempo(static_cast<int>(times100));
}

void HarmoviaEditor::pushScale()
{
    auto* rootParameter =
        dynamic_cast<juce::AudioParameterChoice*>(processorRef.parameters.getParameter("scaleRoot"));
    auto* classParameter = processorRef.getScaleClassParam();
    if (rootParameter == nullptr || classParameter == nullptr)
        return;

    const int root = rootParameter->getIndex();
    const int classIndex = classParameter->getIndex();
    // The scale bridge records what the page chose here too, so the page's own change is not
    // sent back to it.
    if (root == lastScaleRoot && classIndex == lastScaleClass)
        return;

    lastScaleRoot = root;
    lastScaleClass = classIndex;
    pushingScaleToPage = true;
    if (webViewEmbedded && juce::isPositiveAndBelow(root, harmony::numRoots) &&
        juce::isPositiveAndBelow(classIndex, harmony::numScaleClasses))
        updateWebViewScale(root, classIndex);
    pushingScaleToPage = false;
    initialScaleSynced = true;
}

void HarmoviaEditor::updateWebViewScale(int root, int classIndex)
{
    const auto name = harmony::buildScaleName(root, classIndex);
    if (name.isNotEmpty())
        evaluateInPage(pagescripts::hostScaleScript(name));
}

void HarmoviaEditor::handleChordChanged(const juce::String& json)
{
    DiagLogEditor::log("[D] handleChordChanged() called from WebView");

    const auto parsed = helmdeck::json::parseWithinBounds(json);
    if (parsed.getDynamicObject() == nullptr) // arrays count as objects to JUCE
    {
        DiagLogEditor::log("[D] handleChordChanged: INVALID JSON");
        return;
    }

    const int root = static_cast<int>(parsed.getProperty("root", -1));
    const auto* pitchClasses = parsed["pitchClasses"].getArray();
    if (!juce::isPositiveAndBelow(root, 12) || pitchClasses == nullptr)
        return;

    juce::uint16 mask = 0;
    for (const auto& pitchClass : *pitchClasses)
        if (const int value = static_cast<int>(pitchClass); juce::isPositiveAndBelow(value, 12))
            mask = static_cast<juce::uint16>(mask | (1u << value));

    const auto name = parsed["name"].toString();

    juce::Array<int> voicing;
    if (const auto* notes = parsed["original_voicing"].getArray())
        for (const auto& note : *notes)
            if (const int value = static_cast<int>(note); juce::isPositiveAndBelow(value, 128))
                voicing.add(value);

    juce::StringArray voicingTexts;
    for (const int note : voicing)
        voicingTexts.add(juce::String(note));
    DiagLogEditor::log("[D] handleChordChanged: name=" + name + " root=" + juce::String(root) +
                       " bitmask=0x" + juce::String::toHexString(static_cast<int>(mask)) + " voicing=[" +
                       voicingTexts.joinIntoString(",") + "]");
    DiagLogEditor::log("[D] handleChordChanged -> calling setCurrentChord with voicing");

    processorRef.makeChordCurrent(name, root, mask, voicing);
}

juce::String HarmoviaEditor::getLocalWebAppUrl()
{
    return webview::getLocalWebAppUrl();
}

juce::String HarmoviaEditor::choosePageUrl(const juce::String& hostedBaseUrl)
{
    const char* localUi = std::getenv("HV_LOCAL_UI");
    if (localUi != nullptr && std::strcmp(localUi, "1") == 0)
        return getLocalWebAppUrl();

    if (hostedBaseUrl.isNotEmpty())
    {
        const auto options = juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inAddress)
                                 .withConnectionTimeoutMs(2000)
                                 .withNumRedirectsToFollow(0);
        if (auto probe = juce::URL(hostedBaseUrl + "/favicon.ico").createInputStream(options))
        {
            probe.reset();
            return hostedBaseUrl + "/?v=" + juce::String(pageStamp());
        }
    }

    return getLocalWebAppUrl();
}

void HarmoviaEditor::notifyWebViewChordTriggered(const juce::String& name)
{
    executeJavaScript(webView.get(), pagescripts::chordScript(name).toRawUTF8());
}

void HarmoviaEditor::notifyWebViewScaleTriggered(const juce::String& name)
{
    executeJavaScript(webView.get(), pagescripts::processorScaleScript(name).toRawUTF8());
}

void HarmoviaEditor::notifyWebViewSketchpadNodeSelected(int index, const juce::String& nodeId)
{
    executeJavaScript(webView.get(), pagescripts::sketchpadNodeScript(nodeId, index).toRawUTF8());
}
