// Requests at a loopback server: a POST carries the two fixed lines after
// its content headers; a GET goes out without them; limits hold.
#include "platform/WebRequest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
/** Answers one request with reply and keeps the raw request text. */
class LoopbackServer
{
public:
    // The socket listens before the thread starts, so a client may connect as soon as the
    // constructor returns: its connection waits in the queue until serve() accepts it.
    explicit LoopbackServer (juce::String replyBody) : body (std::move (replyBody))
    {
        fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        ::bind (fd, reinterpret_cast<sockaddr*> (&a), sizeof (a));
        // The port was left at 0 above, which lets the kernel pick a free one; getsockname reads
        // back the number that url() needs.
        socklen_t len = sizeof (a);
        ::getsockname (fd, reinterpret_cast<sockaddr*> (&a), &len);
        port = ntohs (a.sin_port);
        ::listen (fd, 1);
        worker = std::thread ([this] {
            serve();
        });
    }

    // The join waits for serve() to return, which takes a client connecting first. The socket is
    // closed after it, so the thread does not lose it while accepting.
    ~LoopbackServer()
    {
        worker.join();
        ::close (fd);
    }

    juce::String url (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (port) + path; }
    juce::String request; // complete once the worker has ended

    // Joining makes request safe to read from the test's thread. The empty thread put in its place
    // keeps worker joinable, because the destructor joins again and joining a finished std::thread
    // object twice throws.
    void finish()
    {
        worker.join();
        worker = std::thread ([] {});
    }

private:
    void serve()
    {
        const int c = ::accept (fd, nullptr, nullptr);
        if (c < 0)
            return;
        juce::MemoryBlock data;
        char buffer[4096];
        for (;;)
        {
            // The text is rebuilt after each read, since the blank line or the body may arrive in
            // pieces. The character index found here serves as a byte count below, which holds for
            // ASCII headers.
            const auto text = data.toString();
            const int end = text.indexOf ("\r\n\r\n");
            if (end >= 0)
            {
                const auto head = text.substring (0, end).toLowerCase();
                const int at = head.indexOf ("content-length: ");
                // 16 is the length of "content-length: ". A request without that header counts as
                // having no body, so a GET is complete at its blank line.
                const int length = at >= 0 ? head.substring (at + 16).getIntValue() : 0;
                if ((int) data.getSize() >= end + 4 + length)
                    break;
            }
            const auto n = ::read (c, buffer, sizeof (buffer));
            // A client that closes early ends the loop too; what had arrived is still kept as the
            // request.
            if (n <= 0)
                break;
            data.append (buffer, (size_t) n);
        }
        request = data.toString();
        // The length is counted in UTF-8 bytes, the same form the body is written in, so it also
        // fits text outside ASCII.
        const auto reply = "HTTP/1.1 200 OK\r\nContent-Length: " + juce::String (body.getNumBytesAsUTF8())
                           + "\r\nConnection: close\r\n\r\n" + body;
        [[maybe_unused]] auto w = ::write (c, reply.toRawUTF8(), reply.getNumBytesAsUTF8());
        ::close (c);
    }

    int fd = -1, port = 0;
    juce::String body;
    std::thread worker;
};
} // namespace

TEST (WebRequest, PostCarriesTheFixedLinesAfterItsContentHeaders)
{
    LoopbackServer server ("thanks");
    sx::WebRequest r;
    r.url = server.url ("/signup");
    r.post = true;
    r.body.append ("email=a%40b", 11);
    r.makerHost = "maker.example";
    const auto reply = r.perform();
    server.finish();

    EXPECT_TRUE (reply.ok);
    EXPECT_EQ (reply.status, 200);
    EXPECT_EQ (reply.data.toString(), "thanks");
    EXPECT_TRUE (server.request.startsWith ("POST /signup HTTP/1.1\r\n")) << server.request;
    // libcurl puts the one Host line first; the others keep their order.
    EXPECT_TRUE (server.request.contains ("\r\nHost: maker.example \r\n")) << server.request;
    // The first and the last match being at one place means there is exactly one Host line.
    EXPECT_EQ (server.request.indexOf ("Host:"), server.request.lastIndexOf ("Host:"));
    // These lines are compared byte for byte, including the lower-case "length" and the spaces in
    // "Connection : keep - alive"; 11 is the size of the body appended above.
    EXPECT_TRUE (server.request.contains ("Content-Type: application/x-www-form-urlencoded\r\n"
                                          "Content-length: 11\r\n"
                                          "Connection : keep - alive\r\n"))
        << server.request;
    EXPECT_TRUE (server.request.endsWith ("\r\n\r\nemail=a%40b"));
    // The search ignores case so that a second length header in libcurl's own spelling would be
    // noticed as well.
    EXPECT_EQ (server.request.indexOfIgnoreCase ("content-length"),
               server.request.lastIndexOfIgnoreCase ("content-length"));
}

TEST (WebRequest, GetGoesOutUnchanged)
{
    LoopbackServer server ("<rss/>");
    sx::WebRequest r;
    r.url = server.url ("/Updates/feed.xml");
    r.makerHost = "maker.example";
    const auto reply = r.perform();
    server.finish();

    EXPECT_TRUE (reply.ok);
    EXPECT_EQ (reply.data.toString(), "<rss/>");
    EXPECT_TRUE (server.request.startsWith ("GET /Updates/feed.xml HTTP/1.1\r\n")) << server.request;
    // makerHost was set on this request too, yet it must leave no trace in a GET.
    EXPECT_FALSE (server.request.contains ("maker.example"));
    EXPECT_FALSE (server.request.contains ("keep - alive"));
    EXPECT_FALSE (server.request.containsIgnoreCase ("content-length"));
}

TEST (WebRequest, OversizedRepliesAndOtherSchemesFail)
{
    LoopbackServer server ("far too long a reply");
    sx::WebRequest r;
    r.url = server.url ("/big");
    // The reply body is 20 bytes against a limit of 4; the caller gets an error and no data, not
    // the first 4 bytes.
    r.maxReplyBytes = 4;
    const auto reply = r.perform();
    server.finish();
    EXPECT_FALSE (reply.ok);
    EXPECT_EQ (reply.data.getSize(), 0u);
    EXPECT_EQ (reply.error, "the reply was larger than 4 bytes");

    for (auto* url : { "file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://x", "" })
    {
        sx::WebRequest other;
        other.url = url;
        const auto refused = other.perform();
        EXPECT_FALSE (refused.ok) << url;
        EXPECT_EQ (refused.error, "only http and https addresses are fetched") << url;
    }
}

TEST (WebRequest, RedirectsFromHttpsStayOnHttps)
{
    EXPECT_EQ (sx::WebRequest::redirectProtocolsFor ("https://a.example/list"), "https");
    EXPECT_EQ (sx::WebRequest::redirectProtocolsFor ("HTTPS://a.example/list"), "https");
    // A request that starts on plain http may be redirected up to https, while one that starts on
    // https may not go down.
    EXPECT_EQ (sx::WebRequest::redirectProtocolsFor ("http://a.example/list"), "http,https");
}
