/*
 * Hosts a WebKitGTK web view that serves its page from a caller-supplied resource function and
 * lets the caller run script in it. Construction joins a web context shared by the process, ties
 * the native state to the widget, then starts the local page. Requests for the custom scheme
 * arrive at one handler, which finds the owning view and answers from its resource function. Load
 * signals keep the page state that the accessors report, and script results come back
 * asynchronously through a heap record that can outlive the view. Destruction cuts these ties
 * before it releases the widget.
 */
#include "viewprocess/WebView.h"

#include "webview/StrictJsonCheck.h"

// GTK and WebKit come after every JUCE header.
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <thread>

namespace webview
{
namespace
{
// GObject data key under which a view's widget carries its Native pointer. The constructor sets
// it, the destructor clears it, and the scheme handler reads it.
constexpr const char* ownerKey = "helmdeck-webview-owner";
// Far beyond anything the page's messages need, far below what overflows the stack.
constexpr size_t maxResultNesting = 256;

// With XDG_CACHE_HOME set to /tmp/c the result is /tmp/c; unset, empty or "c" gives the home
// folder followed by /.cache.
juce::String xdgFolder(const char* variable, const char* fallbackBelowHome)
{
    // Relative values are invalid for the XDG variables and are ignored.
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return juce::String::fromUTF8(value);
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName() +
           fallbackBelowHome;
}

juce::String cacheFolder()
{
    return xdgFolder("XDG_CACHE_HOME", "/.cache") + "/Harmovia/Helmdeck";
}
} // namespace

struct WebView::Native
{
    WebKitWebView* view = nullptr; // our own reference, taken when the widget is made
    // Cancelled once, by the destructor; evaluations still under way read it to learn that their
    // view is gone.
    GCancellable* cancellable = nullptr;
    std::function<std::optional<LocalResource>(const std::string&)> fetchResource;
    // GTK can destroy the widget without this class asking, for instance along with its parent
    // window. The pointer stays valid through our reference, but usable() turns false.
    bool widgetDestroyed = false;
    // False from the start of a load until it ends. WebKit also reports a failed load as finished,
    // so true means that loading is over, not that it succeeded.
    bool pageLoaded = false;
    // Taken when Native is constructed, so the thread that creates the WebView is the one allowed
    // to evaluate scripts.
    std::thread::id ownThread = std::this_thread::get_id();
    juce::String committedUri;
    // Grows by one with each committed document and is never reset; 0 means none has been
    // committed yet.
    juce::uint64 generation = 0;

    bool usable() const { return view != nullptr && !widgetDestroyed; }

    // No resource gives a 404, while a resource with zero bytes is a valid 200 of length 0.
    static void answer(WebKitURISchemeRequest* request, const std::optional<LocalResource>& resource)
    {
        if (!resource.has_value())
        {
            auto* empty = g_memory_input_stream_new();
            auto* response = webkit_uri_scheme_response_new(empty, 0);
            webkit_uri_scheme_response_set_status(response, 404, "Not Found");
            webkit_uri_scheme_request_finish_with_response(request, response);
            g_object_unref(response);
            g_object_unref(empty);
            return;
        }

        const auto& bytes = resource->bytes;
        // g_bytes_new copies the data, so the response does not depend on the resource, which goes
        // away when the handler returns while WebKit may still be reading the stream.
        auto* body = g_bytes_new(bytes.data(), bytes.size());
        auto* stream = g_memory_input_stream_new_from_bytes(body);
        auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes.size()));
        webkit_uri_scheme_response_set_status(response, 200, "OK");
        // The type set here is the one WebKit enforces; the header list replaces every header,
        // so the page sees the type only when it is in the list as well.
        webkit_uri_scheme_response_set_content_type(response, resource->mimeType.c_str());
        // The response takes ownership of these headers, which is why they are not released below
        // with the other objects.
        auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", resource->mimeType.c_str());
        soup_message_headers_append(headers, "Cache-Control", "no-store");
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
        webkit_uri_scheme_response_set_http_headers(response, headers);
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(body);
    }

    // WebKit copies the error, so it is freed here.
    static void failRequest(WebKitURISchemeRequest* request)
    {
        auto* error =
            g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, "Something went wrong");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }

    // One handler for the whole web context; it finds the view that asked.
    static void handleSchemeRequest(WebKitURISchemeRequest* request, gpointer)
    {
        auto* requester = webkit_uri_scheme_request_get_web_view(request);
        auto* owner = requester != nullptr
                          ? static_cast<Native*>(g_object_get_data(G_OBJECT(requester), ownerKey))
                          : nullptr;
        // A view whose destructor has run no longer has the key, so its late requests end here
        // with a 404. The request must be finished on every path, or the page would wait for it
        // forever.
        if (owner == nullptr || !owner->fetchResource)
        {
            answer(request, std::nullopt);
            return;
        }

        const char* path = webkit_uri_scheme_request_get_path(request);
        std::optional<LocalResource> resource;
        // An exception must not travel up through the C frames of GLib and WebKit that called this
        // handler, so it becomes a failed request.
        try
        {
            resource = owner->fetchResource(path != nullptr ? path : "");
        }
        catch (...)
        {
            failRequest(request);
            return;
        }
        answer(request, resource);
    }

    // One web context for the process while any view lives, so that every view shares one
    // network process and one storage folder. The caller gets a reference of its own.
    static WebKitWebContext* acquireSharedContext()
    {
        static WebKitWebContext* shared = nullptr; // cleared by GObject when the last user lets go
        if (shared != nullptr)
            return WEBKIT_WEB_CONTEXT(g_object_ref(shared));

        const auto dataFolder = storageFolder();
        const auto cache = cacheFolder();
        auto* manager = webkit_website_data_manager_new("base-data-directory", dataFolder.toRawUTF8(),
                                                        "base-cache-directory", cache.toRawUTF8(), nullptr);
        shared = webkit_web_context_new_with_website_data_manager(manager);
        g_object_unref(manager);
        // The weak pointer holds no reference: it sets shared back to null when the context goes
        // away, and the next view then builds a new one. The first caller receives the creation
        // reference, later callers an added one.
        g_object_add_weak_pointer(G_OBJECT(shared), reinterpret_cast<gpointer*>(&shared));
        webkit_web_context_register_uri_scheme(shared, resourceScheme, handleSchemeRequest, nullptr, nullptr);
        // One local document that is never left: no pages kept for going back, the smallest caches.
        webkit_web_context_set_cache_model(shared, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        return shared;
    }

    static void onDestroy(GtkWidget*, gpointer data) { static_cast<Native*>(data)->widgetDestroyed = true; }

    // A normal load passes through started, committed and finished. Two such loads in a row leave
    // generation at 2 and committedUri at the second address.
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        auto* self = static_cast<Native*>(data);
        if (event == WEBKIT_LOAD_STARTED)
        {
            self->pageLoaded = false;
        }
        else if (event == WEBKIT_LOAD_COMMITTED)
        {
            // From here on the view's address is the new document's, redirects included.
            const char* uri = webkit_web_view_get_uri(self->view);
            self->committedUri = uri != nullptr ? juce::String::fromUTF8(uri) : juce::String();
            ++self->generation;
        }
        else if (event == WEBKIT_LOAD_FINISHED)
        {
            self->pageLoaded = true;
        }
    }

    // Travels through WebKit as the callback's user data. It holds its own reference to the
    // cancellable because Native may be deleted before the callback runs.
    struct PendingEvaluation
    {
        EvaluationCompletion completion;
        GCancellable* cancellable;
    };

    // Must not touch Native, which may no longer exist; everything it needs is in the pending
    // record, freed on return. A script yielding 1 + 1 completes with 2 and an empty error text, a
    // throwing one with a void value and the message.
    static void evaluationFinished(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<PendingEvaluation> pending(static_cast<PendingEvaluation*>(data));
        GError* error = nullptr;
        auto* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);

        juce::var parsed;
        juce::String errorText;
        if (value != nullptr)
        {
            // NULL for undefined, which stays a void var.
            if (char* json = jsc_value_to_json(value, 0))
            {
                // JUCE's parser recurses, and a page can hand back anything.
                if (nestsDeeperThan(json, maxResultNesting))
                    errorText = "the result is nested too deep";
                else
                    parsed = juce::JSON::fromString(juce::CharPointer_UTF8(json));
                g_free(json);
            }
            g_object_unref(value);
        }
        else
        {
            errorText =
                error != nullptr ? juce::String::fromUTF8(error->message) : juce::String("evaluation failed");
        }
        if (error != nullptr)
            g_error_free(error);

        // The view that asked may be gone by now, and with it whatever the completion refers to.
        const bool cancelled = g_cancellable_is_cancelled(pending->cancellable);
        // The flag is read before this line because this may be the last reference.
        g_object_unref(pending->cancellable);
        if (!cancelled && pending->completion)
            pending->completion(parsed, errorText);
    }
};

juce::String WebView::storageFolder()
{
    return xdgFolder("XDG_DATA_HOME", "/.local/share") + "/Harmovia/Helmdeck";
}

WebView::WebView(const Options& options) : native(std::make_unique<Native>())
{
    native->fetchResource = options.fetchResource;
    native->cancellable = g_cancellable_new();

    auto* context = Native::acquireSharedContext();
    auto* contentManager = webkit_user_content_manager_new();
    auto* widget = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                contentManager, nullptr);
    g_object_unref(contentManager);
    g_object_unref(context);
    if (widget == nullptr)
        return;

    // Our own reference keeps the object valid even when GTK destroys the widget under us.
    native->view = WEBKIT_WEB_VIEW(g_object_ref_sink(widget));
    // Has to be in place before the first load below, since the scheme handler finds fetchResource
    // through it.
    g_object_set_data(G_OBJECT(native->view), ownerKey, native.get());
    g_signal_connect(native->view, "destroy", G_CALLBACK(Native::onDestroy), native.get());
    g_signal_connect(native->view, "load-changed", G_CALLBACK(Native::onLoadChanged), native.get());

    auto* settings = webkit_web_view_get_settings(native->view);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    // Software rendering draws correctly here and keeps the web process much smaller.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (options.enableDebugMode)
    {
        webkit_settings_set_enable_developer_extras(settings, TRUE);
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    }
    if (!options.customUserAgent.empty())
        webkit_settings_set_user_agent(settings, options.customUserAgent.c_str());

    // Without a resource function nothing is loaded until navigate() is called.
    if (native->fetchResource)
        webkit_web_view_load_uri(native->view, resourceRootUrl);

    gtk_widget_show(GTK_WIDGET(native->view));

    // Runs inside the constructor, so it says that the widget exists, not that the page has
    // loaded. It is not called when no widget could be made.
    if (options.webviewIsReady)
        options.webviewIsReady();
}

WebView::~WebView()
{
    if (native->view != nullptr)
    {
        // Comes first so that evaluations finishing from now on drop their completions.
        g_cancellable_cancel(native->cancellable);
        g_object_set_data(G_OBJECT(native->view), ownerKey, nullptr);
        // Something else may still hold a reference to the widget, and a later signal would then
        // reach a deleted Native.
        g_signal_handlers_disconnect_by_data(native->view, native.get());
        if (!native->widgetDestroyed)
            gtk_widget_destroy(GTK_WIDGET(native->view));
        g_object_unref(native->view);
    }
    // Pending evaluations keep their own references, so the flag stays readable for them.
    g_object_unref(native->cancellable);
}

bool WebView::loaded() const
{
    return native->usable();
}

bool WebView::isOnOwnThread() const
{
    return std::this_thread::get_id() == native->ownThread;
}

bool WebView::isPageLoaded() const
{
    return native->usable() && native->pageLoaded;
}

juce::String WebView::currentDocumentUri() const
{
    return native->usable() ? native->committedUri : juce::String();
}

// Compare two readings to tell whether the document was replaced in between, even by one with the
// same address.
juce::uint64 WebView::documentGeneration() const
{
    return native->generation;
}

// Takes effect for documents loaded after the call, before their own scripts run, and in the top
// frame only. The two null lists leave it unrestricted by address.
void WebView::addInitScript(const juce::String& script)
{
    if (!native->usable())
        return;
    auto* manager = webkit_web_view_get_user_content_manager(native->view);
    auto* userScript = webkit_user_script_new(script.toRawUTF8(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, userScript);
    webkit_user_script_unref(userScript);
}

void WebView::navigate(const juce::String& url)
{
    if (native->usable())
        webkit_web_view_load_uri(native->view, url.toRawUTF8());
}

// When the view is unusable or the call comes from another thread, the script is not run and the
// completion is never called.
void WebView::evaluateJavascript(const juce::String& script, EvaluationCompletion completion)
{
    if (!native->usable() || !isOnOwnThread())
        return;
    // Ownership passes to evaluationFinished, which WebKit calls once, also on failure or
    // cancellation.
    auto* pending = new Native::PendingEvaluation{std::move(completion),
                                                  G_CANCELLABLE(g_object_ref(native->cancellable))};
    webkit_web_view_evaluate_javascript(native->view, script.toRawUTF8(), -1, nullptr, nullptr,
                                        native->cancellable, Native::evaluationFinished, pending);
}

// With no callback, both the result and any script error are discarded.
void WebView::evaluateJavascript(const juce::String& script)
{
    if (native->usable() && isOnOwnThread())
        webkit_web_view_evaluate_javascript(native->view, script.toRawUTF8(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
}

// The pointer is borrowed: the caller gets no reference, and it is null once GTK has destroyed the
// widget.
GtkWidget* WebView::getViewHandle() const
{
    return native->usable() ? GTK_WIDGET(native->view) : nullptr;
}
} // namespace webview
