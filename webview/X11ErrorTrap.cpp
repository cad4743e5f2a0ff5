#include "webview/X11ErrorTrap.h"

#include <atomic>
#include <mutex>

// Xlib last: its macros (None, Bool, Status) would break JUCE.
#include <X11/Xlib.h>

namespace helmdeck::x11
{
namespace
{
// The innermost trap of this thread; errors come to the thread that reads them.
thread_local ErrorTrap* innermost = nullptr;

std::mutex installation;
int activeTraps = 0;
// The handler the first trap found; kept after the last ends, for a handler call racing it.
std::atomic<XErrorHandler> found{nullptr};
std::atomic<int> caughtTotal{0};

int handleError(Display* display, XErrorEvent* event);
} // namespace

struct ErrorTrapAccess
{
    static bool take(Display* display)
    {
        for (auto* trap = innermost; trap != nullptr; trap = trap->outer)
            if (trap->display == display)
            {
                ++trap->caught;
                ++caughtTotal;
                return true;
            }
        return false;
    }
};

namespace
{
int handleError(Display* display, XErrorEvent* event)
{
    if (ErrorTrapAccess::take(display))
        return 0;
    // Not ours: the host's handler decides, as it would without us.
    const auto host = found.load();
    return host != nullptr ? host(display, event) : 0;
}
} // namespace

ErrorTrap::ErrorTrap(_XDisplay* d, bool sync) : display(d), syncAtEnd(sync), outer(innermost)
{
    innermost = this;
    const std::lock_guard<std::mutex> lock(installation);
    if (activeTraps++ == 0)
    {
        const auto previous = XSetErrorHandler(handleError);
        if (previous != handleError)
            found = previous;
    }
}

ErrorTrap::~ErrorTrap()
{
    if (syncAtEnd && display != nullptr)
        XSync(display, False);
    innermost = outer;
    const std::lock_guard<std::mutex> lock(installation);
    if (--activeTraps == 0)
    {
        // A handler someone else put in meanwhile stays; ours never does.
        const auto current = XSetErrorHandler(found.load());
        if (current != handleError)
            XSetErrorHandler(current);
    }
}

int ErrorTrap::caughtInProcess()
{
    return caughtTotal.load();
}
} // namespace helmdeck::x11
