#include "editor/HarmoviaEditor.h"
#include "processor/StepRhythmJson.h"

#include "BuildInfo.h"
#include "diagnostics/DiagLog.h"
#include "editor/Bridges.h"
#include "harmony/ScaleModel.h"
#include "shared/SharedScaleState.h"
#include "webview/LocalWebAppServing.h"
#include "webview/MessagePolling.h"
#include "webview/PageBackground.h"
#include "webview/PagePayloads.h"
#include "webview/PageScripts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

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

// The screen the editor is about to open on is the one under the pointer, which has just asked
// the host for it; without one, the main screen.
helmdeck::EditorWindowSize sizeFittingTheScreen()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForPoint(juce::Desktop::getMousePosition());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    return display != nullptr ? helmdeck::EditorWindowSize::fitting(display->userArea.getWidth(),
                                                                    display->userArea.getHeight())
                              : helmdeck::EditorWindowSize::fitting(0, 0);
}
} // namespace

HarmoviaEditor::HarmoviaEditor(HarmoviaProcessor& owner)
    : juce::AudioProcessorEditor(owner), processorRef(owner)
{
    using Size = helmdeck::EditorWindowSize;
    // Read first: setting the limits resizes the editor, which the processor remembers.
    const auto& last = owner.editorWindowSize;
    const auto size = last.kept ? Size::constrained(last.width, last.height) : sizeFittingTheScreen();
    // Ardour 7 makes the editor's size right after attaching it the smallest its window may get,
    // and later follows the editor's own resizes (VST3 only: its LV2 window takes size hints).
    const bool opensAtMinimum = owner.wrapperType == juce::AudioProcessor::wrapperType_VST3 &&
                                juce::PluginHostType().isArdour() &&
                                (size.width > Size::minimumWidth || size.height > Size::minimumHeight);
    if (opensAtMinimum)
        sizeToGrowTo = {size.width, size.height};

    // The view process starts once the editor is on a host's window: hosts make editors that
    // they release at once (to ask whether there is one), and those cost no view.
    const auto url = choosePageUrl(juce::String::fromUTF8(helmdeck::build::hostedWebAppUrl));
    webView.reset(createWebView(url.toRawUTF8()));

    // No corner resizer: it would sit under the view's native window, out of sight and reach.
    // The host's own window frame resizes the editor.
    setResizable(true, false);
    setResizeLimits(Size::minimumWidth, Size::minimumHeight, Size::maximumWidth, Size::maximumHeight);
    if (opensAtMinimum)
        setSize(Size::minimumWidth, Size::minimumHeight);
    else
        setSize(size.width, size.height);
    setOpaque(true);

    if (webView != nullptr)
    {
        fillCallbackSlots();
        // Readiness as soon as the page says so, not at the next tick.
        webView->pageLoadedCallback = [this]
        {
            if (!pageReady)
                timerCallback();
        };
        webView->viewStoppedCallback = [this](bool restarting) { viewStopped(restarting); };
    }

    installNotificationHandlers();
    startTimer(timerIntervalMs);
}

HarmoviaEditor::~HarmoviaEditor()
{
    // Once this returns no handler runs on the audio thread; work already posted to the message
    // thread finds the editor gone.
    processorRef.clearNotificationCallbacks();
    stopTimer();
    cancelPendingUpdate();
    webView.reset();
}

void HarmoviaEditor::fillCallbackSlots()
{
    webView->midiOutputCallback = midiOutputCallbackBridge;
    webView->midiOutputUserData = this;
    for (const auto& type : pageMessageTypes)
        webView->slot(type.message) = {bridgeFor(type.message), this};
}

void HarmoviaEditor::installNotificationHandlers()
{
    // Block processing queues what its triggers picked; every tick hands the queue to these, on
    // the message thread, so they can test the editor's state and push at once.
    auto chordTriggered = [this](const juce::String& name)
    {
        if (webView != nullptr && webViewEmbedded && pageReady)
            notifyWebViewChordTriggered(name);
    };
    auto scaleTriggered = [this](const juce::String& name)
    {
        if (webView != nullptr && webViewEmbedded && pageReady)
            notifyWebViewScaleTriggered(name);
    };
    auto nodeSelected = [this](int index, const juce::String& nodeId)
    {
        if (webView != nullptr && pageReady)
            notifyWebViewSketchpadNodeSelected(index, nodeId);
    };

    processorRef.setNotificationCallbacks(std::move(chordTriggered), std::move(scaleTriggered),
                                          std::move(nodeSelected));
}

void HarmoviaEditor::parentHierarchyChanged()
{
    startViewWhenOnAWindow();
}

void HarmoviaEditor::visibilityChanged()
{
    startViewWhenOnAWindow();
}

void HarmoviaEditor::growToOpeningSize()
{
    if (sizeToGrowTo.isEmpty())
        return;
    const auto size = std::exchange(sizeToGrowTo, {});
    setSize(size.getWidth(), size.getHeight());
}

void HarmoviaEditor::startViewWhenOnAWindow()
{
    // After the host's attaching call has returned, and Ardour has read the size.
    if (!sizeToGrowTo.isEmpty() && getPeer() != nullptr)
        juce::MessageManager::callAsync(
            [editor = juce::Component::SafePointer<HarmoviaEditor>(this)]
            {
                if (editor != nullptr)
                    editor->growToOpeningSize();
            });
    // A peer is a host's window (or a desktop window of the editor's own) to be shown in; its
    // start-up (about a quarter of a second) then runs while the host shows the window.
    if (webView != nullptr && !webView->viewStarted && getPeer() != nullptr)
        startWebView(webView.get());
}

void HarmoviaEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(webview::pageBackground.red, webview::pageBackground.green,
                           webview::pageBackground.blue));
    startViewWhenOnAWindow();

    // Seen only while the view's window is not there to cover it.
    if (webView != nullptr && webView->view != nullptr && webViewEmbedded && !webView->view->loaded())
    {
        g.setColour(juce::Colours::lightgrey);
        g.setFont(18.0f);
        const auto& view = *webView->view;
        g.drawText(!view.canWork() ? "The editor's view could not be started."
                   : view.hasGivenUp()
                       ? "The editor's view stopped too often. Close and open the editor again."
                       : "The editor's view stopped. Starting it again...",
                   getLocalBounds(), juce::Justification::centred);
    }

    if (webView == nullptr || webViewEmbedded)
        return;

    // Paints come on the host's message thread: from the first one on, the view's messages
    // arrive through the host's run loop as they are sent.
    listenToWebView(webView.get());

    auto* peer = getPeer();
    if (peer == nullptr)
        return;
    const auto parentWindow = reinterpret_cast<unsigned long>(peer->getNativeHandle());
    if (parentWindow == 0)
        return;

    addWebViewToX11Window(webView.get(), parentWindow, getWidth(), getHeight());
    webViewEmbedded = true;
}

void HarmoviaEditor::viewStopped(bool restarting)
{
    // A new view shows a new page: everything the page was given once is given again, and the
    // host's tempo and scale are sent as to a page never seen. The view is embedded into the
    // same window by itself.
    juce::ignoreUnused(restarting);
    pageReady = false;
    pageSetUp = PageSetUp();
    scaleEcho = ScaleEcho();
    lastBpm = 0.0;
    repaint();
}

void HarmoviaEditor::resized()
{
    // The minimum it opened at is not a size to keep; a size the host sets before the editor
    // grows is, and the editor then keeps it.
    const bool atTheMinimumItOpenedAt = !sizeToGrowTo.isEmpty() &&
                                        getWidth() == helmdeck::EditorWindowSize::minimumWidth &&
                                        getHeight() == helmdeck::EditorWindowSize::minimumHeight;
    if (!atTheMinimumItOpenedAt)
    {
        sizeToGrowTo = {};
        processorRef.editorWindowSize = {getWidth(), getHeight(), true};
    }
    // A host dragging a corner resizes many times in one turn of its loop: the view gets the
    // last size once, when the turn is over. Before embedding there is nothing to resize; the
    // embedding takes the size of the moment.
    if (webViewEmbedded)
        triggerAsyncUpdate();
}

void HarmoviaEditor::handleAsyncUpdate()
{
    if (webViewEmbedded)
        resizeWebView(webView.get(), getWidth(), getHeight());
}

void HarmoviaEditor::timerCallback()
{
    // Counts the ticks of every editor of the process together, and is never reset.
    static int tickCount = 0;
    ++tickCount;

    // What block processing picked since the last tick (dropped by the handlers until ready).
    processorRef.events.deliverNotifications();
    // The engine's commands: what blocks applied is freed, what waited is handed in or applied.
    processorRef.serviceEngineCommands();

    if (webView == nullptr)
        return;
    // Until the host's run loop drives the plug-in, ticks can come on a thread of the plug-in's
    // own; the view is spoken to from the thread that takes its messages.
    if (webView->view != nullptr && webView->view->isListening() && !webView->view->isOnListeningThread())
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
        // A view gone for good (given up, unable to work here, gone with the host's window)
        // shows no page: nothing becomes ready, however long the process has ticked.
        if (view != nullptr && !view->loaded())
            return;
        const bool pageHasLoaded = view == nullptr || view->isPageLoaded();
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

    if (!pageSetUp.finished())
    {
        PageSetUpContext setUp{processorRef, webViewEmbedded,
                               [this](const juce::String& script) { evaluateInPage(script); }};
        pageSetUp.runRemaining(setUp);
    }
    pushTempo();
    pushScale();
}

void HarmoviaEditor::evaluateInPage(const juce::String& script)
{
    executeJavaScript(webView.get(), script.toRawUTF8());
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
    auto* rootParameter = processorRef.getTypedParameters().scaleRoot;
    auto* classParameter = processorRef.getScaleClassParam();
    if (rootParameter == nullptr || classParameter == nullptr)
        return;

    const int root = rootParameter->getIndex();
    const int classIndex = classParameter->getIndex();
    if (!scaleEcho.hostScaleChanged(root, classIndex))
        return;

    scaleEcho.pushToPage(
        [&]
        {
            if (webViewEmbedded && juce::isPositiveAndBelow(root, harmony::numRoots) &&
                juce::isPositiveAndBelow(classIndex, harmony::numScaleClasses))
                updateWebViewScale(root, classIndex);
        });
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

    const auto payload = pagepayloads::parseChord(json);
    if (payload.kind == pagepayloads::ChordPayload::Kind::notAnObject)
    {
        DiagLogEditor::log("[D] handleChordChanged: INVALID JSON");
        return;
    }
    if (payload.kind != pagepayloads::ChordPayload::Kind::chord)
        return;

    const auto& chord = payload.chord;
    juce::StringArray voicingTexts;
    for (const int note : chord.voicing)
        voicingTexts.add(juce::String(note));
    DiagLogEditor::log("[D] handleChordChanged: name=" + chord.name + " root=" + juce::String(chord.root) +
                       " bitmask=0x" + juce::String::toHexString(static_cast<int>(chord.pitchClasses)) +
                       " voicing=[" + voicingTexts.joinIntoString(",") + "]");
    DiagLogEditor::log("[D] handleChordChanged -> calling setCurrentChord with voicing");

    processorRef.makeChordCurrent(chord.name, chord.root, chord.pitchClasses, chord.voicing, chord.strike,
                                  helmdeck::stepRhythmFromJson(chord.rhythm), chord.beats);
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
