#pragma once

#include "webview/PageMessages.h"
#include "webview/WebView.h"

#include <array>
#include <atomic>
#include <memory>

// The record through which the editor reaches its web view. Page messages reach the editor
// through the callback slots, one per message type; an empty slot drops messages of its type.
struct WebViewHandle
{
    using MidiOutputCallback = void (*)(const char* portId, const unsigned char* bytes, int length,
                                        void* userData);
    using MessageCallback = void (*)(const char* data, void* userData);

    std::unique_ptr<webview::WebView> view;
    std::atomic<bool> pageLoaded{false};
    GtkWidget* wrapperWindow = nullptr;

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

// Builds the web view for a page URL: a "file://" URL with a folder serves that folder on our
// resource scheme, anything else is navigated to. Null when GTK cannot start on X11 or the view
// cannot be built. Message thread only, like everything here.
WebViewHandle* createWebView(const char* url);

// Destroys the web view, then the wrapper window, then the record. Accepts null.
void destroyWebView(WebViewHandle* handle);

// Puts the web view into a wrapper window and reparents that into the host's X11 window.
void addWebViewToX11Window(WebViewHandle* handle, unsigned long parentWindow);

// Gives the wrapper window and the web view the editor's size.
void resizeWebView(WebViewHandle* handle, int width, int height);

// Evaluates a script in the page without reading a result; nothing happens when the handle, the
// script or the native view is missing.
void executeJavaScript(WebViewHandle* handle, const char* script);

struct WebViewHandleDeleter
{
    void operator()(WebViewHandle* handle) const { destroyWebView(handle); }
};
