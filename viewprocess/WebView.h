#pragma once

#include "webview/LocalWebAppServing.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// GTK's widget type, declared here so that users of this header need no GTK headers.
typedef struct _GtkWidget GtkWidget;

namespace webview
{
// A thin layer over one WebKitGTK web view. Every call, and every callback, runs on the thread
// that runs the GTK main loop (the message thread).
class WebView
{
public:
    struct Options
    {
        // Developer extras (the inspector) and the page's console messages on standard output.
        bool enableDebugMode = false;
        // Empty: WebKit's own user agent.
        std::string customUserAgent;
        // When set, the page is loaded from our resource scheme and every request on it is
        // answered by this callback; no resource means 404, an exception a network failure.
        std::function<std::optional<LocalResource>(const std::string& path)> fetchResource;
        // Called once, at the end of construction.
        std::function<void()> webviewIsReady;
    };

    // The resource scheme and the page address it serves from.
    static constexpr const char* resourceScheme = webview::resourceScheme;
    static constexpr const char* resourceRootUrl = webview::resourceRootUrl;

    // Where every view of the process keeps the page's storage, whatever the host program is:
    // $XDG_DATA_HOME (or ~/.local/share) + "/Harmovia/Helmdeck".
    static juce::String storageFolder();

    explicit WebView(const Options& options);
    ~WebView();

    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    // False when the web view could not be built, or GTK has destroyed its widget.
    bool loaded() const;

    // True on the thread that built the view. WebKit ends the process when it is touched from
    // another one, which a plug-in's message thread can be until the host's run loop takes
    // over; calls from elsewhere are ignored.
    bool isOnOwnThread() const;

    // True once the current document has finished loading.
    bool isPageLoaded() const;

    // The address of the document the view shows now: the one its last navigation committed,
    // not one still on its way. Empty before the first commit (the view's initial empty
    // document), and when the view could not be built.
    juce::String currentDocumentUri() const;
    // Counts the documents the view has committed; a script's result belongs to the document
    // that was current when it was asked for only while this stays the same.
    juce::uint64 documentGeneration() const;

    // Runs at document start in the top frame of every document loaded after this call.
    void addInitScript(const juce::String& script);
    void navigate(const juce::String& url);

    // The completion gets the script's value as parsed JSON (void for undefined) and an empty
    // error, or a void value and WebKit's error text. It is never called once this view is gone.
    using EvaluationCompletion = std::function<void(const juce::var& value, const juce::String& error)>;
    void evaluateJavascript(const juce::String& script, EvaluationCompletion completion);
    void evaluateJavascript(const juce::String& script);

    // The WebKitWebView widget; null when the view could not be built.
    GtkWidget* getViewHandle() const;

    struct Native;

private:
    std::unique_ptr<Native> native;
};
} // namespace webview
