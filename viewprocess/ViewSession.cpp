#include "viewprocess/ViewSession.h"

#include "BuildInfo.h"
#include "diagnostics/BridgeLog.h"
#include "viewprocess/DragSource.h"
#include "viewprocess/ViewLog.h"
#include "webview/LocalWebAppServing.h"
#include "webview/MessagePolling.h"
#include "webview/PageBackground.h"
#include "webview/PageMessages.h"

#include "HelmdeckScripts.h"

#include <array>
#include <string>
#include <utility>

// GTK, GDK's X11 backend and Xlib last: Xlib's macros would break JUCE.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace
{
using viewprotocol::Kind;

constexpr int wrapperWidth = 1440;
constexpr int wrapperHeight = 900;
// A click gives the page the keyboard; a host that takes it back at once loses it once more.
constexpr gint64 focusRetakeWindowUs = 300 * 1000;
// The page can still queue without the relay (a test, a script of its own). A page with the relay
// says when it queued and is drained then; one whose relay has said nothing yet is also drained on
// the view's one tick, which looks after the window too, this often.
constexpr guint drainIntervalMs = 1000;
// The relay's notice that the page queued something (not a message of the page's).
constexpr const char* queuedNotice = "__queued";
// How often, and for how long, the page is asked whether it has the view's new size.
constexpr guint pageSizeCheckMs = 20;
// Counted from the latest size asked for: with a check every 20 ms, the page is asked at most
// about 500 times for one size.
constexpr gint64 pageSizeWaitUs = 10 * 1000 * 1000;

std::string embeddedScript(const char* data, int size)
{
    std::string text(data, static_cast<size_t>(size));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The folder of a "file://" URL when it names one below the root, else empty.
std::string localServingFolder(const std::string& url)
{
    static const std::string prefix = "file://";
    if (url.compare(0, prefix.size(), prefix) != 0)
        return {};
    const auto path = url.substr(prefix.size());
    const auto lastSlash = path.rfind('/');
    if (lastSlash == std::string::npos || lastSlash == 0)
        return {};
    return path.substr(0, lastSlash);
}

GdkRGBA backgroundColour()
{
    const auto& c = webview::pageBackground;
    return {c.red / 255.0, c.green / 255.0, c.blue / 255.0, 1.0};
}

std::string textOf(JSCValue* value)
{
    // The string belongs to the caller and is released with g_free; a conversion that yields null
    // becomes empty text.
    char* text = jsc_value_to_string(value);
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
}
} // namespace

struct ViewSession::Native
{
    // Borrowed: the connection has to outlive this object, which sends through it from its
    // callbacks.
    ViewConnection& connection;
    std::unique_ptr<webview::WebView> view;
    WebKitWebView* webView = nullptr; // the view's own widget, valid while `view` is usable
    GtkWidget* wrapper = nullptr;     // cleared by GObject when GDK destroys it
    bool wasEmbedded = false;         // the plug-in has put the wrapper into its window
    juce::String hostedBase;
    bool created = false;
    bool failedHere = false;

    std::string committedUri;
    // Goes up by one at every committed load, a reload of the same address included, so a drain
    // can tell whether the document changed while it ran.
    unsigned long long generation = 0;

    guint drainTimer = 0;
    bool drainInFlight = false;
    bool drainAgain = false;
    // The document generation whose relay was last heard from.
    unsigned long long relayHeardIn = 0;

    DragSource drag;

    gint64 lastPressUs = 0;
    // True while no press is waiting for its single retake, which is also the state before the
    // first click.
    bool focusRetaken = true;

    std::pair<int, int> wantedPageSize{0, 0};
    gint64 pageSizeDeadline = 0;
    guint pageSizeTimer = 0;
    // The size timer and the size evaluation take turns, so at most one of them is pending.
    bool pageSizeInFlight = false;

    explicit Native(ViewConnection& c) : connection(c) {}

    ~Native()
    {
        // Timers and signal handlers carry this object's address, so they are taken off before the
        // view and the window are torn down.
        if (drainTimer != 0)
            g_source_remove(drainTimer);
        if (pageSizeTimer != 0)
            g_source_remove(pageSizeTimer);
        if (webView != nullptr)
        {
            g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(webView), this);
            g_signal_handlers_disconnect_by_data(webView, this);
        }
        view.reset();
        if (wrapper != nullptr)
        {
            auto* window = wrapper;
            // The weak pointer would write into the wrapper member when the window dies, so it is
            // withdrawn while that member still exists. With the handlers disconnected as well,
            // this teardown sends no windowDestroyed.
            g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&wrapper));
            g_signal_handlers_disconnect_by_data(window, this);
            wrapper = nullptr;
            gtk_widget_destroy(window);
        }
    }

    bool usable() const { return view != nullptr && view->loaded(); }

    void send(Kind kind, const std::vector<std::string>& fields) { connection.send(kind, fields); }

    bool isOurs(const std::string& uri) const
    {
        return isOurPageUri(juce::String::fromUTF8(uri.c_str()), hostedBase);
    }

    void forward(const std::string& type, const std::string& data)
    {
        // A drag is the view's own: it begins here while the button is still held.
        if (type == dragMidiFileMessageName)
        {
            drag.start(data);
            return;
        }
        // Unknown types were always ignored; the plug-in is not bothered with them.
        if (isKnownPageMessage(type))
            send(Kind::pageMessage, {type, data});
    }

    void create(const viewprotocol::Message& m)
    {
        if (created)
        {
            diagLog("View process: a second create was ignored");
            return;
        }
        created = true;
        const std::string& pageUrl = m.field(0);
        const std::string& userAgent = m.field(1);
        const std::string& initScript = m.field(2);
        hostedBase = juce::String::fromUTF8(m.field(3).c_str());

        webview::WebView::Options options;
        options.enableDebugMode = true;
        options.customUserAgent = userAgent;

        const auto folder = localServingFolder(pageUrl);
        const bool useLocalServing = !folder.empty();
        if (useLocalServing)
        {
            diagLog("Using fetchResource to serve WebApp from: %s", folder.c_str());
            options.fetchResource = [folder](const std::string& path)
            { return webview::fetchResource(folder, path); };
            options.webviewIsReady = [] { diagLog("webviewIsReady fired (fetchResource mode)"); };
        }
        else
        {
            options.webviewIsReady = [pageUrl, this]
            {
                diagLog("webviewIsReady fired, navigating to: %s", pageUrl.c_str());
                if (!pageUrl.empty() && view != nullptr)
                    view->navigate(juce::String::fromUTF8(pageUrl.c_str()));
            };
        }

        view = std::make_unique<webview::WebView>(options);
        if (!view->loaded())
        {
            diagLog("FAILED to create choc WebView");
            view.reset();
            send(Kind::failed, {"no web view"});
            failedHere = true;
            gtk_main_quit();
            return;
        }
        webView = WEBKIT_WEB_VIEW(view->getViewHandle());
        // Shown where the page has painted nothing yet, instead of white.
        const GdkRGBA background = backgroundColour();
        webkit_web_view_set_background_color(webView, &background);

        diagLog("WebView created OK, adding init scripts...");
        view->addInitScript(juce::String::fromUTF8(initScript.c_str()));
        installRelay();

        g_signal_connect(webView, "load-changed", G_CALLBACK(onLoadChanged), this);
        g_signal_connect(webView, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
        g_signal_connect(webView, "button-press-event", G_CALLBACK(onButtonPress), this);
        if (probing())
        {
            g_signal_connect(webView, "button-release-event",
                             G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer)
                                        {
                                            logProbeMoment("release");
                                            return FALSE;
                                        }),
                             nullptr);
        }

        if (!useLocalServing && !pageUrl.empty())
            view->navigate(juce::String::fromUTF8(pageUrl.c_str()));

        diagLog("createWebView complete (useLocalServing=%d)", useLocalServing ? 1 : 0);
        logOpeningStep("web view made");

        makeWrapper();
        drainTimer = g_timeout_add(drainIntervalMs, &Native::drainTick, this);
    }

    void installRelay()
    {
        auto* manager = webkit_web_view_get_user_content_manager(webView);
        // The part after "::" limits the signal to the handler of that name. It is connected
        // before the handler is registered, so no message can come in with nobody listening.
        const auto signal = std::string("script-message-received::") + relayHandler;
        g_signal_connect(manager, signal.c_str(), G_CALLBACK(onRelayed), this);
        webkit_user_content_manager_register_script_message_handler_in_world(manager, relayHandler,
                                                                             relayWorld);
        const auto relay =
            embeddedScript(HelmdeckScripts::messageRelay_js, HelmdeckScripts::messageRelay_jsSize);
        // A handler is visible only in the script world it was registered for, so the relay has to
        // run in that same world. Injection at document start puts it in place before the page's
        // own scripts, and only in the top frame, not in frames inside the page.
        auto* script = webkit_user_script_new_for_world(relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                        relayWorld, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        // The manager holds its own reference to the script, so ours is given up here.
        webkit_user_script_unref(script);
    }

    void makeWrapper()
    {
        auto* widget = GTK_WIDGET(webView);
        wrapper = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_decorated(GTK_WINDOW(wrapper), FALSE);
        gtk_window_set_default_size(GTK_WINDOW(wrapper), wrapperWidth, wrapperHeight);
        gtk_container_add(GTK_CONTAINER(wrapper), widget);
        g_object_add_weak_pointer(G_OBJECT(wrapper), reinterpret_cast<gpointer*>(&wrapper));
        g_signal_connect(wrapper, "destroy", G_CALLBACK(onWrapperDestroyed), this);
        g_signal_connect(wrapper, "focus-out-event", G_CALLBACK(onFocusOut), this);
        // What GTK draws of the window itself, before the web view has drawn.
        const auto& c = webview::pageBackground;
        const auto css = "window { background-color: rgb(" + std::to_string(c.red) + "," +
                         std::to_string(c.green) + "," + std::to_string(c.blue) + "); }";
        auto* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(wrapper), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(provider);

        // Realized, never mapped here: a window manager would take over a top-level mapped on the
        // root window. The plug-in reparents it first, then says so.
        gtk_widget_realize(wrapper);
        GdkWindow* gdkWindow = gtk_widget_get_window(wrapper);
        if (gdkWindow == nullptr || !GDK_IS_X11_WINDOW(gdkWindow))
        {
            diagLog("addWebViewToX11Window: gtk_widget_get_window returned null after wrapping");
            return;
        }
        // The X server fills the window with this the moment it is mapped, before GTK draws.
        const GdkRGBA background = backgroundColour();
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_set_background_rgba(gdkWindow, &background);
        G_GNUC_END_IGNORE_DEPRECATIONS
        send(Kind::window, {std::to_string(static_cast<unsigned long>(gdk_x11_window_get_xid(gdkWindow)))});
        logOpeningStep("window made");
    }

    void embedded(int width, int height)
    {
        if (wrapper == nullptr)
            return;
        resize(width, height);
        gtk_widget_show_all(wrapper);
        logOpeningStep("shown in the editor");
        wasEmbedded = true;
        if (usable())
            gtk_widget_grab_focus(GTK_WIDGET(webView));
    }

    void resize(int width, int height)
    {
        if (usable())
            gtk_widget_set_size_request(GTK_WIDGET(webView), width, height);
        watchPageSize(width, height);
    }

    // The page takes a new size a frame or two after its window: the log says when it has it,
    // once per size (a drag's sizes in between are skipped), or what it has when it never gets it.
    void watchPageSize(int width, int height)
    {
        // Only the latest size counts, and a pending timer or evaluation picks it up without a
        // second one being started. If 900x600 replaces 800x600 while an evaluation is under way,
        // its answer "800x600" no longer matches, another check is set, and only 900x600 is
        // logged.
        wantedPageSize = {width, height};
        pageSizeDeadline = g_get_monotonic_time() + pageSizeWaitUs;
        if (pageSizeTimer == 0 && !pageSizeInFlight)
            pageSizeTimer = g_timeout_add(pageSizeCheckMs, &Native::pageSizeTick, this);
    }

    static gboolean pageSizeTick(gpointer data)
    {
        auto* self = static_cast<Native*>(data);
        // The timer runs once. Its id is forgotten because the source ends on return, and
        // pageSizeRead() sets a new one if the size has not arrived.
        self->pageSizeTimer = 0;
        if (!self->usable())
            return G_SOURCE_REMOVE;
        self->pageSizeInFlight = true;
        webkit_web_view_evaluate_javascript(self->webView, "innerWidth + 'x' + innerHeight", -1, nullptr,
                                            nullptr, nullptr, &Native::pageSizeRead, self);
        return G_SOURCE_REMOVE;
    }

    static void pageSizeRead(GObject* source, GAsyncResult* result, gpointer data)
    {
        // The session outlives every evaluation: the process ends with it.
        auto* self = static_cast<Native*>(data);
        self->pageSizeInFlight = false;
        // Stays empty when the evaluation fails. That counts as a mismatch, so the check is
        // repeated and ends as "unknown" in the log once the deadline has passed.
        std::string seen;
        if (auto* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr))
        {
            if (char* text = jsc_value_to_string(value))
            {
                seen = text;
                g_free(text);
            }
            g_object_unref(value);
        }
        const auto wanted =
            std::to_string(self->wantedPageSize.first) + "x" + std::to_string(self->wantedPageSize.second);
        if (seen == wanted)
            diagLog("View page size: %s", seen.c_str());
        else if (g_get_monotonic_time() < self->pageSizeDeadline)
            self->pageSizeTimer = g_timeout_add(pageSizeCheckMs, &Native::pageSizeTick, self);
        else
            diagLog("View page size: %s, not the editor's %s", seen.empty() ? "unknown" : seen.c_str(),
                    wanted.c_str());
    }

    void takeFocus()
    {
        GdkWindow* gdkWindow = wrapper != nullptr ? gtk_widget_get_window(wrapper) : nullptr;
        if (gdkWindow == nullptr || !GDK_IS_X11_WINDOW(gdkWindow))
            return;
        GdkDisplay* display = gdk_window_get_display(gdkWindow);
        // XSetInputFocus raises BadMatch for a window that is not viewable, and GDK ends the
        // process on an X error outside a trap. The flush sends the request now rather than with
        // later traffic.
        gdk_x11_display_error_trap_push(display);
        XSetInputFocus(gdk_x11_display_get_xdisplay(display), gdk_x11_window_get_xid(gdkWindow),
                       RevertToParent, CurrentTime);
        XFlush(gdk_x11_display_get_xdisplay(display));
        gdk_x11_display_error_trap_pop_ignored(display);
    }

    void evaluate(const std::string& idText, const std::string& script)
    {
        // The id says whether an answer is wanted: 0 runs the script and reports nothing, a
        // positive id gets an evaluated message with the same id text, and a negative or
        // unreadable one is dropped without running the script.
        long long id = 0;
        if (!viewprotocol::parseNumber(idText, id) || id < 0)
            return;
        if (!usable())
        {
            // A request with an id is answered even without a view, so that its sender is not left
            // waiting.
            if (id > 0)
                send(Kind::evaluated, {idText, "no web view", ""});
            return;
        }
        if (id == 0)
        {
            webkit_web_view_evaluate_javascript(webView, script.c_str(), static_cast<gssize>(script.size()),
                                                nullptr, nullptr, nullptr, nullptr, nullptr);
            return;
        }
        auto* request = new Evaluation{this, idText};
        webkit_web_view_evaluate_javascript(webView, script.c_str(), static_cast<gssize>(script.size()),
                                            nullptr, nullptr, nullptr, &Native::evaluated, request);
    }

    // Carries the id across the asynchronous call. evaluate() allocates it and evaluated() takes
    // it into a unique_ptr, which frees it on every path.
    struct Evaluation
    {
        Native* session;
        std::string id;
    };

    static void evaluated(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Evaluation> request(static_cast<Evaluation*>(data));
        GError* error = nullptr;
        auto* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        std::string json, errorText;
        if (value != nullptr)
        {
            if (char* text = jsc_value_to_json(value, 0))
            {
                json = text;
                g_free(text);
            }
            g_object_unref(value);
        }
        else
        {
            // A success is sent with empty error text, so a failure needs some words even when
            // WebKit's message is empty.
            errorText = error != nullptr ? error->message : "evaluation failed";
            if (errorText.empty())
                errorText = "evaluation failed";
        }
        if (error != nullptr)
            g_error_free(error);
        // The session outlives every evaluation: the process ends with it.
        request->session->send(Kind::evaluated, {request->id, errorText, json});
    }

    // The page's queue, for what was posted with nobody to relay it.
    // GDK usually sees the host's window take ours with it and destroys the wrapper, but under
    // load it can miss the DestroyNotify (seen with a BadDrawable on the way); the drain's tick
    // asks the X server itself so that the plug-in always hears that the window went.
    void destroyWrapperIfItsWindowWent()
    {
        // Before embedding there is no host window that could take ours with it, and a null
        // wrapper means that the loss has already been noticed.
        if (!wasEmbedded || wrapper == nullptr)
            return;
        GdkWindow* gdkWindow = gtk_widget_get_window(wrapper);
        if (gdkWindow == nullptr || !GDK_IS_X11_WINDOW(gdkWindow))
            return;
        GdkDisplay* display = gdk_window_get_display(gdkWindow);
        XWindowAttributes attributes;
        gdk_x11_display_error_trap_push(display);
        const Status found = XGetWindowAttributes(gdk_x11_display_get_xdisplay(display),
                                                  gdk_x11_window_get_xid(gdkWindow), &attributes);
        // Popping the trap waits for the server and returns the X error code, so a BadWindow shows
        // up here. A status of 0 is the call's own sign of failure, and either one counts as gone.
        const bool gone = gdk_x11_display_error_trap_pop(display) != 0 || found == 0;
        if (!gone)
            return;
        // A second trap, because destroying the widget can send requests for a window the server
        // no longer has.
        gdk_x11_display_error_trap_push(display);
        gtk_widget_destroy(wrapper); // "destroy" tells the plug-in
        gdk_x11_display_error_trap_pop_ignored(display);
    }

    static gboolean drainTick(gpointer data)
    {
        auto* self = static_cast<Native*>(data);
        self->destroyWrapperIfItsWindowWent();
        // A page whose relay speaks says when it queued: it is not asked for nothing.
        if (self->relayHeardIn != self->generation)
            self->drain();
        return G_SOURCE_CONTINUE;
    }

    // Empties the page's queue now, or once the drain on its way is back.
    void drain()
    {
        if (!usable() || committedUri.empty())
            return;
        if (drainInFlight)
        {
            drainAgain = true;
            return;
        }
        drainInFlight = true;
        auto* start = new DrainStart{this, committedUri, generation};
        const auto script = embeddedScript(HelmdeckScripts::drain_js, HelmdeckScripts::drain_jsSize);
        webkit_web_view_evaluate_javascript(webView, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            &Native::drained, start);
    }

    struct DrainStart
    {
        Native* session;
        std::string uri;
        unsigned long long generation;
    };

    static void drained(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<DrainStart> start(static_cast<DrainStart*>(data));
        auto* self = start->session;
        self->drainInFlight = false;
        GError* error = nullptr;
        auto* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr)
        {
            diagLog("pollWebViewMessages error: %s", error != nullptr ? error->message : "evaluation failed");
            if (error != nullptr)
                g_error_free(error);
        }
        else
        {
            self->dispatchBatch(*start, value);
            g_object_unref(value);
        }
        if (std::exchange(self->drainAgain, false))
            self->drain();
    }

    // Every element is read here, where it arrives: a batch that breaks the envelope ends there,
    // and one from a document that is not ours is dropped whole.
    void dispatchBatch(const DrainStart& start, JSCValue* batch)
    {
        if (!jsc_value_is_array(batch))
            return;
        auto* lengthValue = jsc_value_object_get_property(batch, "length");
        const int length = jsc_value_to_int32(lengthValue);
        g_object_unref(lengthValue);
        if (length <= 0)
            return;

        // Started at generation 4 and answered at 4, the batch is judged by the starting address
        // alone. Answered at 5, it may come from the old or the new document, so both must be
        // ours. At 6 or later a document in between was never checked, and the batch is dropped.
        const bool ours = isOurs(start.uri) && (generation == start.generation ||
                                                (generation == start.generation + 1 && isOurs(committedUri)));
        if (!ours)
        {
            const auto& shown = generation == start.generation ? start.uri : committedUri;
            diagLog("Dropped %d messages from a page that is not ours: %s", length,
                    shown.empty() ? "(no document yet)" : shown.c_str());
            return;
        }

        // Messages are forwarded as they are read, not after the whole batch has been checked: if
        // message 1 of 0 to 2 is malformed, message 0 has already gone out and message 2 is never
        // looked at.
        for (int i = 0; i < length; ++i)
        {
            auto* envelope = jsc_value_object_get_property_at_index(batch, static_cast<guint>(i));
            std::string problem, type, data;
            // JavaScript arrays and functions are objects too, so they have to be ruled out
            // separately.
            if (!jsc_value_is_object(envelope) || jsc_value_is_array(envelope) ||
                jsc_value_is_function(envelope))
            {
                problem = "message " + std::to_string(i) + " is not an object";
            }
            else
            {
                // Both members are fetched even after the first has failed, but the first problem
                // is kept: an envelope lacking both is reported as having no text 'type'.
                for (auto [member, out] :
                     {std::pair<const char*, std::string*>{"type", &type}, {"data", &data}})
                {
                    auto* field = jsc_value_object_get_property(envelope, member);
                    if (problem.empty() && !jsc_value_is_string(field))
                        problem = "message " + std::to_string(i) + " has no text '" + member + "'";
                    else if (problem.empty())
                        *out = textOf(field);
                    g_object_unref(field);
                }
            }
            g_object_unref(envelope);
            if (!problem.empty())
            {
                // What the drain emptied is lost from here on.
                diagLog("Error parsing poll result: %s", problem.c_str());
                return;
            }
            forward(type, data);
        }
    }

    static void onRelayed(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
    {
        // Logged after the message has gone on, so that the log line does not go before it.
        const auto arrivedUs = g_get_monotonic_time();
        auto* self = static_cast<Native*>(data);
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!jsc_value_is_array(value))
            return;
        std::array<std::string, 3> parts;
        for (guint i = 0; i < parts.size(); ++i)
        {
            auto* part = jsc_value_object_get_property_at_index(value, i);
            const bool text = jsc_value_is_string(part);
            if (text)
                parts[i] = textOf(part);
            g_object_unref(part);
            if (!text)
                return;
        }
        if (!self->isOurs(parts[0]))
        {
            diagLog("Dropped %d messages from a page that is not ours: %s", 1, parts[0].c_str());
            return;
        }
        self->relayHeardIn = self->generation;
        if (parts[1] == queuedNotice)
        {
            self->drain();
            return;
        }
        self->forward(parts[1], parts[2]);
        if (parts[1] == loadedMessageName)
            logOpeningStep("page said loaded");
        if (parts[1] == "chordChanged")
            logProbeMoment("relayed chordChanged", arrivedUs);
    }

    static void onLoadChanged(WebKitWebView* webView, WebKitLoadEvent event, gpointer data)
    {
        auto* self = static_cast<Native*>(data);
        const char* name = nullptr;
        if (event == WEBKIT_LOAD_STARTED)
            name = "started";
        else if (event == WEBKIT_LOAD_COMMITTED)
        {
            const char* uri = webkit_web_view_get_uri(webView);
            self->committedUri = uri != nullptr ? uri : "";
            ++self->generation;
            name = "committed";
            logOpeningStep("page committed");
        }
        else if (event == WEBKIT_LOAD_FINISHED)
        {
            name = "finished";
            logOpeningStep("page loaded");
            // What the page queued before its relay listened.
            self->drain();
        }
        if (name != nullptr)
            self->send(Kind::loadChanged, {name, self->committedUri});
    }

    static gboolean onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                           gpointer data)
    {
        auto* self = static_cast<Native*>(data);
        const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                          : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                               : "was terminated";
        diagLog("The editor's web process %s", why);
        self->send(Kind::webProcessTerminated, {why});
        // FALSE lets the signal's other handlers run; nothing is reloaded here.
        return FALSE;
    }

    static gboolean onButtonPress(GtkWidget*, GdkEventButton*, gpointer data)
    {
        logProbeMoment("press");
        auto* self = static_cast<Native*>(data);
        self->lastPressUs = g_get_monotonic_time();
        self->focusRetaken = false;
        self->takeFocus();
        return FALSE;
    }

    static gboolean onFocusOut(GtkWidget*, GdkEventFocus*, gpointer data)
    {
        auto* self = static_cast<Native*>(data);
        // For a press at 0 ms, a loss at 120 ms takes the focus back, while a second loss at 200
        // ms is accepted because the retake is used up. A first loss at 350 ms is outside the 300
        // ms window and is accepted too. Without the limit, host and view could keep taking the
        // focus from each other.
        if (!self->focusRetaken && g_get_monotonic_time() - self->lastPressUs < focusRetakeWindowUs)
        {
            self->focusRetaken = true;
            self->takeFocus();
        }
        return FALSE;
    }

    static void onWrapperDestroyed(GtkWidget*, gpointer data)
    {
        // Reached when GDK destroys the wrapper or when the drain's tick does; the destructor
        // disconnects this handler first.
        auto* self = static_cast<Native*>(data);
        self->send(Kind::windowDestroyed, {});
    }
};

ViewSession::ViewSession(ViewConnection& c) : connection(c), native(std::make_unique<Native>(c)) {}

// Defined here because unique_ptr needs the complete Native type to delete it.
ViewSession::~ViewSession() = default;

bool ViewSession::hasFailed() const
{
    return native->failedHere;
}

void ViewSession::handle(const viewprotocol::Message& message)
{
    // Text that is no number, or one outside -100000 to 100000, becomes 0 rather than the nearest
    // limit: "120000" gives 0, not 100000. The range also keeps the cast to int from overflowing.
    auto number = [&message](size_t i)
    {
        long long value = 0;
        return viewprotocol::parseNumber(message.field(i), value) && value >= -100000 && value <= 100000
                   ? static_cast<int>(value)
                   : 0;
    };
    switch (message.kind)
    {
    case Kind::create:
        native->create(message);
        break;
    case Kind::evaluate:
        // The id goes on as text, past the range limit above, and is sent back unchanged with the
        // result.
        native->evaluate(message.field(0), message.field(1));
        break;
    case Kind::embedded:
        native->embedded(number(0), number(1));
        break;
    case Kind::resize:
        native->resize(number(0), number(1));
        break;
    default:
        // Kinds meant for the plug-in are not ours to act on.
        break;
    }
}
