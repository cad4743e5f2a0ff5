// The editor's view process: one web view of the plug-in's editor, in a process of its own, so
// that neither WebKit nor GTK 3 ever runs inside the host. The plug-in starts it with its socket
// on fd 3 and ends it by closing that socket.
#include "diagnostics/BridgeLog.h"
#include "viewprocess/ChildProcesses.h"
#include "viewprocess/ViewConnection.h"
#include "viewprocess/ViewLog.h"
#include "viewprocess/ViewSession.h"

#include <cstdio>
#include <memory>

#include <fcntl.h>

#include <gtk/gtk.h>

namespace
{
constexpr int socketFd = 3;
// The plug-in does not restart a view that ends with this code: it cannot work here.
constexpr int cannotWorkHere = 3;
} // namespace

int main()
{
    if (::fcntl(socketFd, F_GETFD) < 0)
    {
        std::fprintf(stderr, "helmdeck-view: started without its socket on fd %d\n", socketFd);
        return 2;
    }
    // WebKit's own processes must not hold the plug-in's socket open.
    ::fcntl(socketFd, F_SETFD, FD_CLOEXEC);

    ViewConnection connection(socketFd);
    setViewLogConnection(&connection);
    logOpeningStep("started");

    // Embedding needs GDK's X11 backend, whatever the desktop session says.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr))
    {
        diagLog("gtk_init_check FAILED");
        connection.send(viewprotocol::Kind::failed, {"no display for GTK"});
        connection.flush(1000);
        return cannotWorkHere;
    }

    logOpeningStep("GTK ready");
    auto session = std::make_unique<ViewSession>(connection);
    connection.onMessage = [&session](const viewprotocol::Message& message) { session->handle(message); };
    connection.onClosed = [] { gtk_main_quit(); };
    gtk_main();

    const bool failed = session->hasFailed();
    // The web view and its window go before the process does, so that WebKit's processes end
    // in order and the page's storage is written out; the view ends after them, so that none is
    // left running without it.
    session.reset();
    // Within the plug-in's grace for a closing view (a second), stopping included.
    if (const int stopped = viewchildren::waitForAll(400))
        std::fprintf(stderr, "helmdeck-view: %d of WebKit's processes did not end by themselves\n", stopped);
    connection.flush(1000);
    setViewLogConnection(nullptr);
    return failed ? cannotWorkHere : 0;
}
