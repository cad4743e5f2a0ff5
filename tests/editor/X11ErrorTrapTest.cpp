#include "webview/X11ErrorTrap.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
using helmdeck::x11::ErrorTrap;

int hostHandlerCalls = 0;
int hostHandler(Display*, XErrorEvent*)
{
    ++hostHandlerCalls;
    return 0;
}

int otherHandler(Display*, XErrorEvent*)
{
    return 0;
}

// A request that the server refuses: the attributes of a window that went.
void refusedRequest(Display* display)
{
    const auto window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, window);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
}

// The host's own handler in place, and two connections: the plug-in's and the host's.
class DisplayX11ErrorTrap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ours = XOpenDisplay(nullptr);
        hosts = XOpenDisplay(nullptr);
        ASSERT_NE(ours, nullptr);
        ASSERT_NE(hosts, nullptr);
        testsHandler = XSetErrorHandler(hostHandler);
        hostHandlerCalls = 0;
    }

    void TearDown() override
    {
        XSetErrorHandler(testsHandler);
        XCloseDisplay(ours);
        XCloseDisplay(hosts);
    }

    Display* ours = nullptr;
    Display* hosts = nullptr;
    XErrorHandler testsHandler = nullptr;
};

TEST_F(DisplayX11ErrorTrap, CatchesItsConnectionsErrorsAndHandsOnTheOthers)
{
    {
        const ErrorTrap trap(ours);
        refusedRequest(ours);
        EXPECT_EQ(trap.errors(), 1);
        // The host's connection errs while the trap is there: the host's handler hears of it.
        refusedRequest(hosts);
        EXPECT_EQ(trap.errors(), 1);
        EXPECT_EQ(hostHandlerCalls, 1);
        {
            const ErrorTrap inner(ours);
            refusedRequest(ours);
            EXPECT_EQ(inner.errors(), 1);
        }
        EXPECT_EQ(trap.errors(), 1);
    }
    EXPECT_EQ(hostHandlerCalls, 1);

    // Nothing of ours is left installed: the host's handler is back.
    refusedRequest(ours);
    EXPECT_EQ(hostHandlerCalls, 2);
    EXPECT_EQ(XSetErrorHandler(hostHandler), &hostHandler);
}

TEST_F(DisplayX11ErrorTrap, EndsWithASyncSoThatAsynchronousRefusalsComeBackInside)
{
    const auto window = XCreateSimpleWindow(ours, DefaultRootWindow(ours), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(ours, window);
    int caught = 0;
    {
        const ErrorTrap trap(ours);
        XMapWindow(ours, window); // no reply: refused only once the server has it
        caught = ErrorTrap::caughtInProcess();
    }
    EXPECT_EQ(ErrorTrap::caughtInProcess(), caught + 1);
    XSync(ours, False);
    EXPECT_EQ(hostHandlerCalls, 0);
}

TEST_F(DisplayX11ErrorTrap, LeavesAHandlerInstalledMeanwhileInPlace)
{
    {
        const ErrorTrap trap(ours);
        XSetErrorHandler(otherHandler); // the host's toolkit puts in another handler
    }
    EXPECT_EQ(XSetErrorHandler(hostHandler), &otherHandler);
}
} // namespace
