#pragma once

#include "editor/PageSetUp.h"
#include "editor/ScaleEcho.h"
#include "processor/HarmoviaProcessor.h"
#include "webview/WebViewHandle.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The plug-in's window: a surface the host can resize within limits, covered by the web view
// that shows the web app. It paints the page's background until the web view covers it.
class HarmoviaEditor : public juce::AudioProcessorEditor, public juce::Timer, private juce::AsyncUpdater
{
public:
    static constexpr int editorWidth = helmdeck::EditorWindowSize::defaultWidth;
    static constexpr int editorHeight = helmdeck::EditorWindowSize::defaultHeight;
    static constexpr int timerIntervalMs = 33;

    explicit HarmoviaEditor(HarmoviaProcessor& owner);
    ~HarmoviaEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    void timerCallback() override;

    // "file://" + the local index.html, or the hosted fallback URL. Uses no editor state.
    static juce::String getLocalWebAppUrl();

    // The page to show: the local copy when HV_LOCAL_UI is exactly "1"; else the hosted copy
    // when base + "/favicon.ico" answers; else the local copy. An empty base is never probed.
    static juce::String choosePageUrl(const juce::String& hostedBaseUrl);

    // A chord the page chose ("chordChanged"): becomes the processor's chord and the shared
    // block's. Message thread only.
    void handleChordChanged(const juce::String& json);

    // Sends the host's scale to the page as a scale name.
    void updateWebViewScale(int root, int classIndex);

    // Pushes of what the processor chose by itself; message thread only.
    void notifyWebViewChordTriggered(const juce::String& name);
    void notifyWebViewScaleTriggered(const juce::String& name);
    void notifyWebViewSketchpadNodeSelected(int index, const juce::String& nodeId);

    HarmoviaProcessor& processorRef;
    std::unique_ptr<WebViewHandle, WebViewHandleDeleter> webView;
    bool webViewEmbedded = false;
    bool pageReady = false;
    PageSetUp pageSetUp;
    ScaleEcho scaleEcho;
    double lastBpm = 0.0;

    // The view process or its web process stopped; when restarting, its page starts afresh.
    void viewStopped(bool restarting);

private:
    // Ardour's VST3 window never gets smaller than the size its view has just after Ardour
    // attaches it: there the editor opens at its minimum and grows to this size once it is on
    // the host's window. Empty when there is nothing to grow to.
    juce::Rectangle<int> sizeToGrowTo;
    void growToOpeningSize();

    void startViewWhenOnAWindow();
    void installNotificationHandlers();
    void fillCallbackSlots();
    void pushTempo();
    void pushScale();
    void evaluateInPage(const juce::String& script);
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HarmoviaEditor)
};
