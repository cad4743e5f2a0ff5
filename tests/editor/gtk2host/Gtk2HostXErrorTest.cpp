// Test headers before Xlib's macros (None, Bool) can meet them.
#include <gtest/gtest.h>

#include <memory>

// JUCE's X11 window code with its declarations, which name Xlib's types: before anything else
// includes JUCE without them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "../EditorTestSupport.h"
#include "Gtk2Host.h"

#include "editor/HarmoviaEditor.h"
#include "support/FreshProcess.h"
#include "support/RecordingMidiPorts.h"
#include "webview/X11ErrorTrap.h"

namespace
{
using editortest::pumpFor;
using editortest::pumpUntil;

// A message to a window from another client, as a window manager or an embedder sends it.
void sendTo(::Display* display, ::Window window, XEvent event)
{
    // The window may be gone: that is the point of most of these.
    const helmdeck::x11::ErrorTrap trap(display);
    event.xany.window = window;
    XSendEvent(display, window, False, NoEventMask, &event);
}

XEvent focusEvent(int type)
{
    XEvent event{};
    event.xfocus.type = type;
    event.xfocus.mode = NotifyNormal;
    event.xfocus.detail = NotifyAncestor;
    return event;
}

XEvent xembedFocusMessage(long message)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.message_type = juce::XWindowSystem::getInstance()->getAtoms().XembedMsgType;
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = message; // XEMBED_FOCUS_IN 4, XEMBED_FOCUS_OUT 5
    return event;
}

// The host: GDK 2's error handler ends it on any X error of any connection, as it ends Ardour.
// Its plug-in window sits in a frame, as a window manager frames it; the editor is attached to
// that window as a plug-in wrapper attaches it. Then the windows go from under the editor and
// the view while JUCE is handed focus and asked about windows that are gone.
TEST(DisplayGtk2HostChild, DISABLED_LivesWhileItsWindowsGoFromUnderTheEditor)
{
    ASSERT_TRUE(gtk2host::initialised);
    setenv("HV_LOCAL_UI", "1", 1);
    auto ports = std::make_shared<RecordingMidiPorts>();
    HarmoviaProcessor processor(ports);

    ::Display* host = XOpenDisplay(nullptr);
    ASSERT_NE(host, nullptr);
    const auto root = DefaultRootWindow(host);
    const auto frame = XCreateSimpleWindow(host, root, 0, 0, 1000, 700, 0, 0, 0);
    const auto pluginWindow = XCreateSimpleWindow(host, frame, 0, 0, 1000, 700, 0, 0, 0);
    XMapWindow(host, pluginWindow);
    XMapWindow(host, frame);
    XSync(host, False);

    auto editor = std::make_unique<HarmoviaEditor>(processor);
    editor->setVisible(true);
    editor->addToDesktop(0, reinterpret_cast<void*>(pluginWindow));
    ASSERT_NE(editor->webView, nullptr);
    auto& view = *editor->webView->view;
    ASSERT_TRUE(pumpUntil([&] { return view.isWindowEmbedded() && editor->pageReady; }, 20000))
        << editortest::bridgeLog();
    const auto own = reinterpret_cast<::Window>(editor->getPeer()->getNativeHandle());
    auto* windowSystem = juce::XWindowSystem::getInstance();
    const int caughtBefore = helmdeck::x11::ErrorTrap::caughtInProcess();

    // The focus-out walk up from the focused window, through a window that went on the way.
    const auto gone = XCreateSimpleWindow(host, root, 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(host, gone);
    XSync(host, False);
    EXPECT_FALSE(windowSystem->isParentWindowOf(own, gone));
    EXPECT_TRUE(windowSystem->isParentWindowOf(pluginWindow, own));

    // Focus comes and goes while the frame goes, as a window manager destroys the frame of a
    // window the host hides; then the host's window and ours go as well.
    const XEvent focusEvents[] = {focusEvent(FocusIn), focusEvent(FocusOut), xembedFocusMessage(4),
                                  xembedFocusMessage(5)};
    for (const auto& event : focusEvents)
        sendTo(host, own, event);
    XReparentWindow(host, pluginWindow, root, 0, 0);
    XDestroyWindow(host, frame);
    XSync(host, False);
    pumpFor(200);
    XDestroyWindow(host, pluginWindow);
    for (const auto& event : focusEvents)
        sendTo(host, own, event);
    XSync(host, False);
    editor->getPeer()->grabFocus();
    editor->repaint();
    pumpFor(500);

    // The editor closes on windows that are gone.
    const pid_t viewPid = view.processId();
    editor.reset();
    pumpFor(200);
    EXPECT_TRUE(editortest::processGone(viewPid));
    EXPECT_GT(helmdeck::x11::ErrorTrap::caughtInProcess(), caughtBefore) << "no request met a gone window";
    XCloseDisplay(host);
    unsetenv("HV_LOCAL_UI");
}

TEST(DisplayGtk2HostProcess, LivesWhileItsWindowsGoFromUnderTheEditor)
{
    const int status = testsupport::runTestInFreshProcess(
        "DisplayGtk2HostChild.DISABLED_LivesWhileItsWindowsGoFromUnderTheEditor");
    EXPECT_EQ(status, 0) << "the host ended (status 1 is GDK's X error handler)";
}
} // namespace
