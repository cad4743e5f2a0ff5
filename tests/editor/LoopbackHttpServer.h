/*
 * Answers HTTP requests on a loopback port from one background thread, for tests that need a web
 * server on their own machine. The constructor builds the reply once, binds a port the system
 * picks and starts the thread, which takes one connection at a time, stores the request's first
 * line under a mutex and then sends the reply. The destructor raises a flag, joins the thread and
 * only then closes the listening socket, which the thread uses until it ends.
 */
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace editortest
{
// A web server on 127.0.0.1 that answers every request with a 200 (empty, unless a body is
// given) and records the request lines.
class LoopbackHttpServer
{
public:
    LoopbackHttpServer() : LoopbackHttpServer("image/x-icon", {}) {}
    LoopbackHttpServer(const std::string& contentType, const std::string& body)
        : answer("HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body)
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The address still has port 0, which asks the system for a free port; getsockname then
        // reads back the one it gave. If a step fails, no thread is started and port stays 0.
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener, 8) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        worker = std::thread([this] { serve(); });
    }

    ~LoopbackHttpServer()
    {
        // serve() looks at the flag between connections and after each poll of 50 ms, so an idle
        // server joins quickly.
        stopping = true;
        if (worker.joinable())
            worker.join();
        if (listener >= 0)
            ::close(listener);
    }

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

    std::vector<std::string> requestLines()
    {
        std::lock_guard<std::mutex> guard(lock);
        return requests;
    }

    // A loopback address on which nothing listens, so connections are refused at once.
    static std::string refusingBaseUrl()
    {
        // The bind only makes the system pick a free port number; the socket never listens.
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(probe);
        return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }

private:
    void serve()
    {
        while (!stopping)
        {
            pollfd waiting{listener, POLLIN, 0};
            // A timeout gives 0 and an error -1; both lead back to the stop flag, so the thread
            // does not hang in accept4 when no client comes.
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            std::string request;
            char buffer[1024];
            // A request may arrive in pieces, so reading goes on until the blank line that ends
            // the headers. Two silent seconds, a closed connection or a read error end it early,
            // and what has come by then is recorded and answered all the same.
            while (request.find("\r\n\r\n") == std::string::npos)
            {
                pollfd readable{client, POLLIN, 0};
                if (::poll(&readable, 1, 2000) <= 0)
                    break;
                const auto n = ::read(client, buffer, sizeof(buffer));
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> guard(lock);
                // Recorded before the reply is sent, so a client that has its reply finds its line
                // in requestLines(). In "GET /a HTTP/1.1\r\nHost: x" the first line break is at
                // 15, so the first 15 characters are kept.
                requests.push_back(request.substr(0, request.find("\r\n")));
            }
            [[maybe_unused]] auto written = ::write(client, answer.data(), answer.size());
            ::close(client);
        }
    }

    // Headers and body together; it is const, so the thread reads it without the lock.
    const std::string answer;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread worker;
    std::mutex lock;
    std::vector<std::string> requests;
};
} // namespace editortest
