/*
 * Places, sizes and inspects X11 windows, given by id, over a private Xlib connection that is
 * opened with the object and closed with it. Each operation gives up early when there is no
 * display or an id is 0. Otherwise it passes its requests as a lambda to one helper, which runs
 * them under an error trap and reports whether the server refused any.
 */
#include "webview/X11Embedding.h"

#include "webview/X11ErrorTrap.h"

#include <algorithm>

// Xlib last: its macros (None, Bool, Status) would break JUCE.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
// Runs one batch of requests under a trap of this connection and tells whether the server
// refused any.
template <typename Requests> bool trapped(Display* display, Requests&& requests)
{
    const helmdeck::x11::ErrorTrap trap(display);
    requests();
    // Xlib queues requests and errors come back later, so without this round trip the count below
    // could still be 0 for a request that fails.
    XSync(display, False);
    return trap.errors() == 0;
}

Display* asDisplay(void* d)
{
    return static_cast<Display*>(d);
}
} // namespace

X11Embedding::X11Embedding() : display(XOpenDisplay(nullptr)) {}

X11Embedding::~X11Embedding()
{
    if (display != nullptr)
        XCloseDisplay(asDisplay(display));
}

bool X11Embedding::embed(unsigned long child, unsigned long parent, int width, int height)
{
    if (display == nullptr || child == 0 || parent == 0)
        return false;
    auto* d = asDisplay(display);
    // Reparented before it is ever mapped: a window manager takes over a top-level that is
    // mapped on the root window and keeps it there.
    return trapped(d,
                   [&]
                   {
                       XReparentWindow(d, child, parent, 0, 0);
                       XMapWindow(d, child);
                       // An error up to here does not stop the resize below; the trap counts it
                       // and the whole batch returns false.
                       XSync(d, False);
                       // X rejects a zero size, and a negative one would turn huge in the unsigned
                       // cast, so 0 or -5 becomes 1.
                       XMoveResizeWindow(d, child, 0, 0, static_cast<unsigned>(std::max(width, 1)),
                                         static_cast<unsigned>(std::max(height, 1)));
                   });
}

bool X11Embedding::resize(unsigned long child, int width, int height)
{
    if (display == nullptr || child == 0)
        return false;
    auto* d = asDisplay(display);
    return trapped(d,
                   [&]
                   {
                       XMoveResizeWindow(d, child, 0, 0, static_cast<unsigned>(std::max(width, 1)),
                                         static_cast<unsigned>(std::max(height, 1)));
                   });
}

bool X11Embedding::setSizeLimits(unsigned long window, int minWidth, int minHeight, int maxWidth,
                                 int maxHeight)
{
    if (display == nullptr || window == 0)
        return false;
    auto* d = asDisplay(display);
    return trapped(d,
                   [&]
                   {
                       XSizeHints hints{};
                       long supplied = 0;
                       // When the window has no hints yet, the struct stays zeroed and just the
                       // two limits are set.
                       XGetWMNormalHints(d, window, &hints, &supplied);
                       hints.flags |= PMinSize | PMaxSize;
                       hints.min_width = std::max(minWidth, 1);
                       hints.min_height = std::max(minHeight, 1);
                       // A maximum below the minimum is raised to it: minimum 400 with maximum 300
                       // gives 400.
                       hints.max_width = std::max(maxWidth, hints.min_width);
                       hints.max_height = std::max(maxHeight, hints.min_height);
                       XSetWMNormalHints(d, window, &hints);
                   });
}

unsigned long X11Embedding::parentOf(unsigned long window)
{
    if (display == nullptr || window == 0)
        return 0;
    auto* d = asDisplay(display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Status status = 0;
    // Xlib allocates the child list even though just the parent is wanted, so it is freed below
    // whatever the outcome.
    const bool ok = trapped(d, [&] { status = XQueryTree(d, window, &root, &parent, &children, &count); });
    if (children != nullptr)
        XFree(children);
    return ok && status != 0 ? parent : 0;
}
