#pragma once

#include "webview/PageMessages.h"
#include "webview/ViewProcessClient.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

// The record through which the editor reaches its web view, which lives in the view process.
// Page messages reach the editor through the callback slots as they arrive, one per message
// type; an empty slot drops messages of its type.
struct WebViewHandle
{
    using MidiOutputCallback = void (*)(const char* portId, const unsigned char* bytes, int length,
                                        void* userData);
    using MessageCallback = void (*)(const char* data, void* userData);

    std::unique_ptr<ViewProcessClient> view;
    // Once started, the view is the client's to end and start again.
    bool viewStarted = false;
    std::atomic<bool> pageLoaded{false};

    // Called when the page says "loaded", and when the view stopped (with whether a new one is
    // on its way, whose page starts from nothing).
    std::function<void()> pageLoadedCallback;
    std::function<void(bool restarting)> viewStoppedCallback;

    MidiOutputCallback midiOutputCallback = nullptr;
    void* midiOutputUserData = nullptr;

    struct MessageSlot
    {
        MessageCallback callback = nullptr;
        void* userData = nullptr;
    };
    // One slot per message of pageMessageTypes, in its order.
    std::array<MessageSlot, pageMessageTypes.size()> messageSlots{};

    MessageSlot& slot(PageMessage message) { return messageSlots[slotIndex(message)]; }
    const MessageSlot& slot(PageMessage message) const { return messageSlots[slotIndex(message)]; }
};

// The user agent the page sees.
inline constexpr const char* pluginUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) HarmoviaPlugin/1.0";

// The record of a web view for a page URL (the view serves a "file://" URL's folder on our
// resource scheme and navigates to anything else); no process is started until startWebView, so
// an editor that is made and never shown costs no view. Null when there is no X display to show
// it on. Message thread only, like everything here.
WebViewHandle* createWebView(const char* url);

// Starts the view process, once; false (and logged) when it cannot be started.
bool startWebView(WebViewHandle* handle);

// Ends the view process, then frees the record. Accepts null.
void destroyWebView(WebViewHandle* handle);

// Starts taking the view's messages through JUCE's event loop; on the host's message thread.
void listenToWebView(WebViewHandle* handle);

// Starts taking the view's messages (this must be the host's message thread) and embeds the
// view's window into the host's X11 window at the editor's size, now or as soon as the view has
// made it.
void addWebViewToX11Window(WebViewHandle* handle, unsigned long parentWindow, int width, int height);

// Gives the view's window and the web view the editor's size.
void resizeWebView(WebViewHandle* handle, int width, int height);

// Evaluates a script in the page without reading a result; nothing happens when the handle, the
// script or the view is missing.
void executeJavaScript(WebViewHandle* handle, const char* script);

struct WebViewHandleDeleter
{
    void operator()(WebViewHandle* handle) const { destroyWebView(handle); }
};
