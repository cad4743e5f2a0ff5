#include "webview/WebViewHandle.h"

#include "diagnostics/BridgeLog.h"
#include "webview/LocalWebAppServing.h"
#include "webview/PageScripts.h"

#include <algorithm>
#include <string>

// GTK, GDK's X11 backend and Xlib last: Xlib's macros (None, Bool, Status) would break JUCE.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace
{
constexpr int wrapperWidth = 1440;
constexpr int wrapperHeight = 900;

bool initialiseGtk()
{
    // Embedding needs GDK's X11 backend, so a desktop session on Wayland must not pick another.
    // Only the first call can choose; GDK ignores the choice once a display is open.
    static bool backendChosen = false;
    if (!backendChosen)
    {
        backendChosen = true;
        gdk_set_allowed_backends("x11");
    }
    return gtk_init_check(nullptr, nullptr) != FALSE;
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

// The host's window may already be gone, or be one we cannot use: GDK would end the process on
// the X error that follows, so errors of the requests made inside are dropped.
class ScopedXErrorTrap
{
public:
    explicit ScopedXErrorTrap(GdkDisplay* gdkDisplay)
        : display(gdkDisplay != nullptr && GDK_IS_X11_DISPLAY(gdkDisplay) ? gdkDisplay : nullptr)
    {
        if (display != nullptr)
            gdk_x11_display_error_trap_push(display);
    }
    ~ScopedXErrorTrap()
    {
        if (display != nullptr)
            gdk_x11_display_error_trap_pop_ignored(display);
    }
    ScopedXErrorTrap(const ScopedXErrorTrap&) = delete;
    ScopedXErrorTrap& operator=(const ScopedXErrorTrap&) = delete;

private:
    GdkDisplay* display;
};

GdkWindow* topGdkWindow(WebViewHandle& handle, GtkWidget* widget)
{
    GtkWidget* top = handle.wrapperWindow != nullptr ? handle.wrapperWindow : gtk_widget_get_toplevel(widget);
    return top != nullptr ? gtk_widget_get_window(top) : nullptr;
}
} // namespace

WebViewHandle* createWebView(const char* url)
{
    diagLog("createWebView called, url=%s", url != nullptr ? url : "(null)");

    if (!initialiseGtk())
    {
        diagLog("gtk_init_check FAILED");
        return nullptr;
    }

    auto handle = std::make_unique<WebViewHandle>();

    webview::WebView::Options options;
    options.enableDebugMode = true;
    options.customUserAgent = pluginUserAgent;

    const std::string pageUrl = url != nullptr ? url : "";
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
        // Runs inside the view's construction, before the view is stored, so the navigation
        // below is the one that loads the page.
        auto* record = handle.get();
        options.webviewIsReady = [pageUrl, record]
        {
            diagLog("webviewIsReady fired, navigating to: %s", pageUrl.c_str());
            if (!pageUrl.empty() && record->view != nullptr)
                record->view->navigate(juce::String::fromUTF8(pageUrl.c_str()));
        };
    }

    handle->view = std::make_unique<webview::WebView>(options);
    if (!handle->view->loaded())
    {
        diagLog("FAILED to create choc WebView");
        handle->view.reset();
        return nullptr;
    }

    diagLog("WebView created OK, adding init scripts...");
    handle->view->addInitScript(pagescripts::pluginModeInitScript());

    if (!useLocalServing && !pageUrl.empty())
        handle->view->navigate(juce::String::fromUTF8(pageUrl.c_str()));

    diagLog("createWebView complete (useLocalServing=%d)", useLocalServing ? 1 : 0);
    return handle.release();
}

void destroyWebView(WebViewHandle* handle)
{
    if (handle == nullptr)
        return;

    // A handle exists only once GTK is up, so there is a default display.
    const ScopedXErrorTrap trap(gdk_display_get_default());
    handle->view.reset();

    // Null already when GDK destroyed the wrapper because the host's window went first.
    if (auto* wrapper = handle->wrapperWindow)
    {
        g_object_remove_weak_pointer(G_OBJECT(wrapper), reinterpret_cast<gpointer*>(&handle->wrapperWindow));
        handle->wrapperWindow = nullptr;
        gtk_widget_destroy(wrapper);
    }

    delete handle;
}

void addWebViewToX11Window(WebViewHandle* handle, unsigned long parentWindow)
{
    GtkWidget* widget =
        (handle != nullptr && handle->view != nullptr) ? handle->view->getViewHandle() : nullptr;
    if (widget == nullptr)
    {
        diagLog("addWebViewToX11Window: getViewHandle() returned null");
        return;
    }

    GtkWidget* wrapper = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(wrapper), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(wrapper), wrapperWidth, wrapperHeight);

    GtkWidget* parent = gtk_widget_get_parent(widget);
    if (parent != nullptr && GTK_IS_CONTAINER(parent))
    {
        g_object_ref(widget);
        gtk_container_remove(GTK_CONTAINER(parent), widget);
        gtk_container_add(GTK_CONTAINER(wrapper), widget);
        g_object_unref(widget);
    }
    else
    {
        gtk_container_add(GTK_CONTAINER(wrapper), widget);
    }

    handle->wrapperWindow = wrapper;
    // GDK destroys the wrapper itself when the host's window goes first.
    g_object_add_weak_pointer(G_OBJECT(wrapper), reinterpret_cast<gpointer*>(&handle->wrapperWindow));

    // Reparented before it is ever mapped: a window manager takes over a top-level that is
    // mapped on the root window and keeps it there, leaving the host's window empty.
    gtk_widget_realize(wrapper);

    GdkWindow* gdkWindow = gtk_widget_get_window(wrapper);
    if (gdkWindow == nullptr)
    {
        diagLog("addWebViewToX11Window: gtk_widget_get_window returned null after wrapping");
        return;
    }

    GdkDisplay* gdkDisplay = gdk_window_get_display(gdkWindow);
    if (!GDK_IS_X11_DISPLAY(gdkDisplay))
    {
        diagLog("addWebViewToX11Window: GDK is not on X11, the web view cannot be embedded");
        return;
    }

    Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
    const Window child = gdk_x11_window_get_xid(gdkWindow);

    const ScopedXErrorTrap trap(gdkDisplay);
    XReparentWindow(display, child, static_cast<Window>(parentWindow), 0, 0);
    XMapWindow(display, child);
    XSync(display, False);
    XMoveResizeWindow(display, child, 0, 0, wrapperWidth, wrapperHeight);
    XSync(display, False);

    gtk_widget_show_all(wrapper);

    diagLog("WebView reparented: child=0x%lx parent=0x%lx", static_cast<unsigned long>(child), parentWindow);
}

void resizeWebView(WebViewHandle* handle, int width, int height)
{
    GtkWidget* widget =
        (handle != nullptr && handle->view != nullptr) ? handle->view->getViewHandle() : nullptr;
    if (widget == nullptr)
        return;

    GdkWindow* gdkWindow = topGdkWindow(*handle, widget);
    if (gdkWindow == nullptr || !GDK_IS_X11_DISPLAY(gdk_window_get_display(gdkWindow)))
        return;

    GdkDisplay* gdkDisplay = gdk_window_get_display(gdkWindow);
    Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
    const ScopedXErrorTrap trap(gdkDisplay);
    XMoveResizeWindow(display, gdk_x11_window_get_xid(gdkWindow), 0, 0,
                      static_cast<unsigned int>(std::max(width, 1)),
                      static_cast<unsigned int>(std::max(height, 1)));
    XSync(display, False);

    gtk_widget_set_size_request(widget, width, height);
}

void executeJavaScript(WebViewHandle* handle, const char* script)
{
    if (handle == nullptr || script == nullptr || handle->view == nullptr || !handle->view->loaded())
        return;
    handle->view->evaluateJavascript(juce::String::fromUTF8(script));
}
