#include "editor/HarmoviaEditor.h"

#include "BuildInfo.h"
#include "webview/LocalWebAppServing.h"
#include "webview/PageScripts.h"

#include <algorithm>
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

    // The page's messages reach the editor through the handle's slots, which the page bridge
    // fills; until then they stay empty and the messages are dropped.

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
    // The exchange with the page (readiness, draining its messages, pushing tempo and scale)
    // runs here once the page bridge is in place.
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
