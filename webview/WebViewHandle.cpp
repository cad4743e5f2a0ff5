#include "webview/WebViewHandle.h"

#include "BuildInfo.h"
#include "diagnostics/BridgeLog.h"
#include "webview/MessagePolling.h"
#include "webview/PageScripts.h"

namespace
{
bool usable(const WebViewHandle* handle)
{
    // Once the view listens, it belongs to the thread that made it listen.
    return handle != nullptr && handle->view != nullptr &&
           (!handle->view->isListening() || handle->view->isOnListeningThread());
}
} // namespace

WebViewHandle* createWebView(const char* url)
{
    diagLog("createWebView called, url=%s", url != nullptr ? url : "(null)");

    auto handle = std::make_unique<WebViewHandle>();
    auto* record = handle.get();

    ViewProcessClient::Settings settings{ViewProcessClient::programBesideModule(), url != nullptr ? url : "",
                                         pluginUserAgent, pagescripts::pluginModeInitScript().toStdString(),
                                         helmdeck::build::hostedWebAppUrl};
    ViewProcessClient::Events events{[record](const juce::String& type, const juce::String& data)
                                     { dispatchPageMessage(*record, type, data); },
                                     [record](const juce::String&, bool restarting)
                                     {
                                         record->pageLoaded.store(false);
                                         if (record->viewStoppedCallback)
                                             record->viewStoppedCallback(restarting);
                                     }};
    auto client = std::make_unique<ViewProcessClient>(std::move(settings), std::move(events));

    // The view shows its page inside the editor's X11 window: with no X display there is
    // nowhere for GTK to show it.
    if (!client->hasX11Display())
    {
        diagLog("gtk_init_check FAILED");
        return nullptr;
    }
    handle->view = std::move(client);
    return handle.release();
}

bool startWebView(WebViewHandle* handle)
{
    if (handle == nullptr || handle->view == nullptr)
        return false;
    if (handle->viewStarted)
        return handle->view->isRunning();
    handle->viewStarted = true;
    if (!handle->view->start())
    {
        diagLog("FAILED to create choc WebView");
        return false;
    }
    diagLog("The editor's view started (process %d) at %.1f ms", static_cast<int>(handle->view->processId()),
            juce::Time::getMillisecondCounterHiRes());
    return true;
}

void destroyWebView(WebViewHandle* handle)
{
    if (handle == nullptr)
        return;
    // Ends and reaps the view process; its window goes with it.
    handle->view.reset();
    delete handle;
}

void listenToWebView(WebViewHandle* handle)
{
    if (handle != nullptr && handle->view != nullptr)
        handle->view->listen();
}

void addWebViewToX11Window(WebViewHandle* handle, unsigned long parentWindow, int width, int height)
{
    startWebView(handle);
    if (handle == nullptr || handle->view == nullptr || !handle->view->canWork())
    {
        diagLog("addWebViewToX11Window: getViewHandle() returned null");
        return;
    }
    // The first paint runs on the host's message thread: from here on the view's messages
    // come through the host's run loop as they are sent.
    handle->view->listen();
    handle->view->embedInto(parentWindow, width, height);
}

void resizeWebView(WebViewHandle* handle, int width, int height)
{
    if (usable(handle))
        handle->view->resize(width, height);
}

void executeJavaScript(WebViewHandle* handle, const char* script)
{
    if (script == nullptr || !usable(handle) || !handle->view->loaded())
        return;
    handle->view->evaluate(juce::String::fromUTF8(script));
}
