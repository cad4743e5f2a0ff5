/*
 * Moves frames between the plug-in's socket and GLib's main loop without blocking in recv or send.
 * While the socket is open a read watch collects bytes in reader, which hands them on as whole
 * messages. Outgoing frames collect in outgoing and are written at once as far as the socket takes
 * them; a write watch exists only while some are left over. close() ends both directions and sets
 * fd to -1, the mark the other methods test.
 */
#include "viewprocess/ViewConnection.h"

#include <glib-unix.h>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

ViewConnection::ViewConnection(int socketFd) : fd(socketFd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    readWatch = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                              &ViewConnection::readable, this);
}

ViewConnection::~ViewConnection()
{
    close();
}

void ViewConnection::close()
{
    // The watches go before the descriptor, since its number can be reused as soon as it is closed
    // and GLib would then poll a different file. With the ids at 0 and fd at -1, a second call
    // does nothing.
    if (readWatch != 0)
        g_source_remove(readWatch);
    if (writeWatch != 0)
        g_source_remove(writeWatch);
    readWatch = writeWatch = 0;
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

gboolean ViewConnection::readable(gint, GIOCondition, gpointer self)
{
    static_cast<ViewConnection*>(self)->readAvailable();
    return G_SOURCE_CONTINUE;
}

void ViewConnection::readAvailable()
{
    char chunk[65536];
    for (;;)
    {
        const auto got = ::recv(fd, chunk, sizeof(chunk), 0);
        if (got > 0)
        {
            reader.append(chunk, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // End of file or an error: the plug-in has gone.
        close();
        break;
    }

    // Messages that arrived ahead of the end of file are still delivered, even though fd may
    // already be -1 here.
    viewprotocol::Message message;
    for (;;)
    {
        const auto result = reader.next(message);
        if (result != viewprotocol::FrameReader::Result::message)
        {
            if (result == viewprotocol::FrameReader::Result::broken)
                close();
            break;
        }
        if (onMessage)
            onMessage(message);
    }

    if (fd < 0 && onClosed)
    {
        // Moved out before the call, so a later pass finds no callback to run again.
        auto closed = std::move(onClosed);
        onClosed = nullptr;
        closed();
    }
}

void ViewConnection::send(viewprotocol::Kind kind, const std::vector<std::string>& fields)
{
    if (fd < 0)
        return;
    outgoing += viewprotocol::encode(kind, fields);
    if (writeWatch == 0 && writeSome() && !outgoing.empty())
        writeWatch = g_unix_fd_add(fd, G_IO_OUT, &ViewConnection::writable, this);
}

gboolean ViewConnection::writable(gint, GIOCondition, gpointer self)
{
    auto* connection = static_cast<ViewConnection*>(self);
    if (connection->writeSome() && !connection->outgoing.empty())
        return G_SOURCE_CONTINUE;
    // GLib drops the source on return, so its id is forgotten here; otherwise close() would remove
    // a source that no longer exists.
    connection->writeWatch = 0;
    return G_SOURCE_REMOVE;
}

// False when the socket failed; what is left stays queued for the next writable moment.
bool ViewConnection::writeSome()
{
    while (!outgoing.empty() && fd >= 0)
    {
        const auto sent = ::send(fd, outgoing.data(), outgoing.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0)
        {
            outgoing.erase(0, static_cast<size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        outgoing.clear();
        return false;
    }
    return fd >= 0;
}

void ViewConnection::flush(int timeoutMilliseconds)
{
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(timeoutMilliseconds) * 1000;
    while (fd >= 0 && !outgoing.empty())
    {
        if (!writeSome())
            return;
        // Whole milliseconds: with 400 microseconds left this is 0 and the wait ends.
        const auto left = (end - g_get_monotonic_time()) / 1000;
        if (left <= 0)
            return;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
}
