#include "../EditorOnRecordingPorts.h"
#include "Gtk2Host.h"

#include "webview/X11ErrorTrap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <dlfcn.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace
{
using editortest::evaluate;
using editortest::pumpFor;
using editortest::pumpUntil;
using editortest::waitForPage;

template <typename Function> Function gtk(const char* name)
{
    auto* symbol = ::dlsym(gtk2host::library, name);
    if (symbol == nullptr)
        symbol = ::dlsym(RTLD_DEFAULT, name);
    return reinterpret_cast<Function>(symbol);
}

// A plug-in window as a GTK 2 host makes one: a top-level GTK 2 window, taller than the editor
// attached to its X window, that counts the keys it is given (a host's shortcuts).
struct Gtk2PluginWindow
{
    Gtk2PluginWindow(int width, int height, bool withSocket)
    {
        widget = gtk<void* (*)(int)>("gtk_window_new")(0);
        gtk<void (*)(void*, int, int)>("gtk_window_set_default_size")(widget, width, height);
        if (withSocket)
        {
            auto* box = gtk<void* (*)(int, int)>("gtk_vbox_new")(0, 0);
            socket = gtk<void* (*)()>("gtk_socket_new")();
            gtk<void (*)(void*, int, int)>("gtk_widget_set_size_request")(socket, 1440, 900);
            gtk<void (*)(void*, void*, int, int, unsigned)>("gtk_box_pack_start")(box, socket, 0, 0, 0);
            gtk<void (*)(void*, void*)>("gtk_container_add")(widget, box);
        }
        using KeyHandler = int (*)(void*, void*, void*);
        gtk<unsigned long (*)(void*, const char*, KeyHandler, void*, void*, int)>("g_signal_connect_data")(
            widget, "key-press-event",
            [](void*, void*, void* self) -> int
            {
                ++static_cast<Gtk2PluginWindow*>(self)->keys;
                return 0;
            },
            this, nullptr, 0);
        gtk<void (*)(void*)>("gtk_widget_show_all")(widget);
        if (socket != nullptr)
            xid = gtk<unsigned long (*)(void*)>("gtk_socket_get_id")(socket);
        else
        {
            auto* window = gtk<void* (*)(void*)>("gtk_widget_get_window")(widget);
            xid = gtk<unsigned long (*)(void*)>("gdk_x11_drawable_get_xid")(window);
        }
    }
    ~Gtk2PluginWindow() { gtk<void (*)(void*)>("gtk_widget_destroy")(widget); }

    void* widget = nullptr;
    void* socket = nullptr;
    unsigned long xid = 0;
    int keys = 0;
};

// Under a window manager, which offers the host's window the focus at every click (openbox:
// WM_TAKE_FOCUS, which GTK 2 answers by focusing a window of its own): each click in the page
// reaches it and gives it the keyboard, the host then gets no key, and a click on the host's
// own part of the window gives it the keys back.
class DisplayGtk2HostFocus : public ::testing::TestWithParam<bool>
{
};

TEST_P(DisplayGtk2HostFocus, ClicksInThePageReachItAndTheKeysFollowTheClicks)
{
    if (editortest::windowManagerName() == "none")
        GTEST_SKIP() << "focus is the window manager's: run under one";
    ASSERT_TRUE(gtk2host::initialised);
    setenv("HV_LOCAL_UI", "1", 1);
    HarmoviaProcessor processor(std::make_shared<RecordingMidiPorts>());
    Gtk2PluginWindow window(1440, 1000, GetParam());
    pumpFor(300);
    auto editor = std::make_unique<HarmoviaEditor>(processor);
    editor->setVisible(true);
    editor->addToDesktop(0, reinterpret_cast<void*>(window.xid));
    ASSERT_TRUE(pumpUntil([&] { return editor->pageReady; }, 20000)) << editortest::bridgeLog();
    auto& view = *editor->webView->view;
    ASSERT_TRUE(waitForPage(view, "document.getElementById('chord') !== null", 10000));
    auto centreOf = [&](const char* id)
    {
        const auto r =
            evaluate(view,
                     juce::String("(() => { const r = document.getElementById('") + id +
                         "').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
                .value;
        return juce::Point<int>(static_cast<int>(r[0]), static_cast<int>(r[1]));
    };
    const auto chord = centreOf("chord");
    const auto text = centreOf("text");
    const auto outside = juce::Point<int>(720, 950); // the host's part, below the editor

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    auto click = [&](juce::Point<int> at)
    {
        const auto origin = editor->getScreenPosition();
        XTestFakeMotionEvent(display, -1, origin.x + at.x, origin.y + at.y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    };
    // Whether the X focus is on the view's window or inside it.
    auto focusInView = [&]
    {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(display, &focused, &revert);
        const helmdeck::x11::ErrorTrap trap(display, false);
        for (int depth = 0; focused > 1 && depth < 64; ++depth)
        {
            if (focused == view.windowId())
                return true;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display, focused, &root, &parent, &children, &count) == 0)
                return false;
            if (children != nullptr)
                XFree(children);
            focused = parent;
        }
        return false;
    };
    const auto key = XKeysymToKeycode(display, XK_h);
    auto type = [&]
    {
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XFlush(display);
    };

    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE("click " + std::to_string(i));
        click(chord);
        EXPECT_TRUE(waitForPage(view, "window.chordClicks === " + juce::String(i + 1), 5000))
            << "the click was lost";
    }
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        evaluate(view, "document.getElementById('text').value = ''; 1");
        click(text);
        // The view takes the keyboard on the press; a host that takes it back has had its chance
        // once this has held for a while.
        ASSERT_TRUE(pumpUntil(focusInView, 5000)) << "the click did not give the page the keyboard";
        pumpFor(300);
        const int hostKeys = window.keys;
        type();
        EXPECT_TRUE(waitForPage(view, "document.getElementById('text').value === 'h'", 5000));
        pumpFor(100);
        EXPECT_EQ(window.keys, hostKeys) << "the host got the key too";

        click(outside);
        ASSERT_TRUE(pumpUntil([&] { return !focusInView(); }, 5000)) << "the keyboard stayed with the page";
        type();
        EXPECT_TRUE(pumpUntil([&] { return window.keys > hostKeys; }, 5000))
            << "the host did not get its keys back";
        pumpFor(100);
        EXPECT_EQ(evaluate(view, "document.getElementById('text').value").value.toString(), "h");
    }
    XCloseDisplay(display);
    editor.reset();
    pumpFor(100);
    unsetenv("HV_LOCAL_UI");
}
// On the window itself, and in a GtkSocket inside it (Ardour's way: an XEmbed embedder, which
// keeps the X focus on the host's window and forwards keys to what it holds).
INSTANTIATE_TEST_SUITE_P(Gtk2PluginWindows, DisplayGtk2HostFocus, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param)
                         { return param.param ? "InASocket" : "OnTheWindow"; });
} // namespace
