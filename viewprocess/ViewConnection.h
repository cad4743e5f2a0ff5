#pragma once

#include "webview/ViewProtocol.h"

#include <glib.h>

#include <functional>
#include <string>
#include <vector>

// The view process's end of the socket to the plug-in, driven by GLib's main loop: frames are
// read as they come and written without ever blocking the loop.
class ViewConnection
{
public:
    explicit ViewConnection(int socketFd);
    ~ViewConnection();

    ViewConnection(const ViewConnection&) = delete;
    ViewConnection& operator=(const ViewConnection&) = delete;

    // Called for each whole message, and once when the plug-in has gone (end of file, a broken
    // frame or an error); nothing is read after that.
    std::function<void(const viewprotocol::Message&)> onMessage;
    std::function<void()> onClosed;

    void send(viewprotocol::Kind kind, const std::vector<std::string>& fields);

    // Writes what is still queued, waiting up to the given time; for the last words before exit.
    void flush(int timeoutMilliseconds);

    bool isOpen() const { return fd >= 0; }

private:
    static gboolean readable(gint fd, GIOCondition condition, gpointer self);
    static gboolean writable(gint fd, GIOCondition condition, gpointer self);
    void readAvailable();
    bool writeSome();
    void close();

    int fd;
    guint readWatch = 0;
    guint writeWatch = 0;
    viewprotocol::FrameReader reader;
    std::string outgoing;
};
