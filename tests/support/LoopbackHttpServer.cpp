/*
 * Answers HTTP requests on the loopback address with canned routes, for tests. One thread accepts
 * connections and starts a worker for each, which reads the request, logs its path, copies the
 * matching route and replies in the manner of the route's mode. The routes, the log and the list
 * of open connections are shared under one lock, while the waiting loops poll flags, so that the
 * destructor can end them.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace sx::test
{
namespace
{
bool sendAll (int fd, const void* data, size_t size)
{
    auto* p = static_cast<const char*> (data);
    while (size > 0)
    {
        // One send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a vanished
        // client an error return here instead of a SIGPIPE that would end the test process.
        const auto n = ::send (fd, p, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        size -= (size_t) n;
    }
    return true;
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    // A proxy set in the environment could divert requests meant for this server. The change
    // applies to the whole process.
    for (auto* name : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
        ::unsetenv (name);
    ::setenv ("no_proxy", "127.0.0.1,localhost", 1);

    listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ::bind (listener, reinterpret_cast<sockaddr*> (&a), sizeof (a));
    // The port was left at zero for bind, so the system picked a free one; this reads it back for
    // url().
    socklen_t len = sizeof (a);
    ::getsockname (listener, reinterpret_cast<sockaddr*> (&a), &len);
    port = ntohs (a.sin_port);
    ::listen (listener, 16);
    // Started last, because the loop uses the listener at once.
    acceptor = std::thread ([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stopping = true;
    // Joined first: after this no connection or worker is added, so the workers can be walked
    // without the lock.
    acceptor.join();
    {
        // Shutting the sockets down wakes workers blocked in a read. The lock has to be released
        // before the joins, since each worker takes it to finish.
        std::lock_guard<std::mutex> g (lock);
        for (auto c : connections)
            ::shutdown (c, SHUT_RDWR);
    }
    for (auto& w : workers)
        w.join();
    if (listener >= 0)
        ::close (listener);
}

void LoopbackHttpServer::releaseHeld() { released = true; }

void LoopbackHttpServer::shutDown()
{
    std::lock_guard<std::mutex> g (lock);
    // Ends acceptLoop through the hangup that poll then reports; connections already accepted are
    // still served.
    if (listener >= 0)
        ::shutdown (listener, SHUT_RDWR);
}

void LoopbackHttpServer::addRoute (const juce::String& path, int status, const juce::MemoryBlock& body,
                                   const juce::String& contentType, Mode mode)
{
    // Replaces an earlier route of the same path; a request already being answered keeps its own
    // copy.
    std::lock_guard<std::mutex> g (lock);
    // Built, not assigned: JUCE's copy assignment hands memcpy an empty block's null pointer.
    routes.insert_or_assign (path, Route { status, body, contentType, {}, mode });
}

void LoopbackHttpServer::addText (const juce::String& path, const juce::String& text, int status)
{
    addRoute (path, status, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), "text/plain");
}

void LoopbackHttpServer::addRedirect (const juce::String& path, const juce::String& location)
{
    std::lock_guard<std::mutex> g (lock);
    routes.insert_or_assign (path, Route { 302, {}, {}, location, Mode::normal });
}

juce::String LoopbackHttpServer::url (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

juce::StringArray LoopbackHttpServer::requests() const
{
    std::lock_guard<std::mutex> g (lock);
    return log;
}

int LoopbackHttpServer::countRequests (const juce::String& path) const
{
    // Compares the logged path with its query, so "/a?x=1" does not count towards "/a".
    std::lock_guard<std::mutex> g (lock);
    int n = 0;
    for (auto& p : log)
        n += p == path ? 1 : 0;
    return n;
}

void LoopbackHttpServer::acceptLoop()
{
    while (! stopping)
    {
        // The 20 ms limit bounds how long the loop takes to notice stopping.
        pollfd p { listener, POLLIN, 0 };
        if (::poll (&p, 1, 20) <= 0)
            continue;
        if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            break;
        const int c = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            break;
        std::lock_guard<std::mutex> g (lock);
        // Listed before its worker starts, so the worker's final erase finds it.
        connections.push_back (c);
        workers.emplace_back ([this, c] { serve (c); });
    }
}

void LoopbackHttpServer::serve (int c)
{
    juce::MemoryBlock data;
    char buffer[4096];
    // Reads up to the blank line that ends the headers. A client that closes without sending
    // anything is logged as an empty path.
    while (data.toString().indexOf ("\r\n\r\n") < 0)
    {
        const auto n = ::read (c, buffer, sizeof (buffer));
        if (n <= 0)
            break;
        data.append (buffer, (size_t) n);
    }
    const auto line = data.toString().upToFirstOccurrenceOf ("\r\n", false, false);
    const auto path = line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);

    Route route { 404 };
    {
        std::lock_guard<std::mutex> g (lock);
        log.add (path);
        // The query is dropped for the lookup only: "/a?x=1" is logged whole but answered by the
        // route "/a". Without a match the status stays 404.
        auto it = routes.find (path.upToFirstOccurrenceOf ("?", false, false));
        if (it != routes.end())
            route = Route (it->second); // a copy moved in, never copy-assigned
    }

    while (route.mode == Mode::held && ! released && ! stopping)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    juce::String head = "HTTP/1.1 " + juce::String (route.status) + (route.status < 400 ? " OK" : " Error") + "\r\n";
    if (route.location.isNotEmpty())
        head << "Location: " << route.location << "\r\n";
    if (route.contentType.isNotEmpty())
        head << "Content-Type: " << route.contentType << "\r\n";
    // The full size is announced in every mode, so a client of a stalled route keeps waiting for a
    // body that does not come.
    head << "Content-Length: " << (juce::int64) route.body.getSize() << "\r\nConnection: close\r\n\r\n";

    if (sendAll (c, head.toRawUTF8(), head.getNumBytesAsUTF8()))
    {
        if (route.mode == Mode::normal || route.mode == Mode::held)
        {
            sendAll (c, route.body.getData(), route.body.getSize());
        }
        else if (route.mode == Mode::stall)
        {
            while (! stopping)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        else
        {
            // One byte every 100 ms: a 50-byte body takes about five seconds.
            for (size_t i = 0; i < route.body.getSize() && ! stopping; ++i)
            {
                if (! sendAll (c, static_cast<const char*> (route.body.getData()) + i, 1))
                    break;
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
            }
        }
    }
    ::shutdown (c, SHUT_WR);
    // Leaves the socket open until the peer is gone, so the reply is not cut.
    while (! stopping)
    {
        pollfd p { c, POLLIN, 0 };
        if (::poll (&p, 1, 20) > 0 && ::read (c, buffer, sizeof (buffer)) <= 0)
            break;
    }
    // Closing and delisting under one lock keeps the destructor from shutting down a descriptor
    // number that has since been reused.
    std::lock_guard<std::mutex> g (lock);
    ::close (c);
    connections.erase (std::remove (connections.begin(), connections.end(), c), connections.end());
}
} // namespace sx::test
