#pragma once

#include <vector>

#include <sys/types.h>

// The view's own child processes (WebKit's web and network processes), for its exit: they end by
// themselves once the view has let go of them, and the view ends after them, so that none is ever
// left running without it.
namespace viewchildren
{
// This process's children that are still running (not yet ended, reaped or not).
std::vector<pid_t> running();

// Waits until no child runs, turning GLib's default main context meanwhile (WebKit's shutdown
// work runs there); after the time given, the ones still running are asked to end (SIGTERM),
// then killed, and waited for. Returns how many had to be signalled.
int waitForAll(int timeoutMilliseconds);
} // namespace viewchildren
