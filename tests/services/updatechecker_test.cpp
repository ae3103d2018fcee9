// The update feed's newest version and the version order, what a reply
// says (newer, up to date, or why no feed was read), and what a check asked
// for by the user reports from a loopback server and an unreachable one.
#include "services/UpdateChecker.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{
/** A TCP socket bound to a free loopback port (not yet listening); port receives the port. */
int loopbackSocket (int& port)
{
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroing the address leaves the port at 0, which asks the system to pick a free one in bind.
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // A failed socket call ends up here as well, since bind refuses the descriptor -1. The caller
    // gets -1 and port keeps its old value.
    if (::bind (fd, reinterpret_cast<sockaddr*> (&a), sizeof (a)) != 0)
    {
        ::close (fd);
        return -1;
    }
    // The chosen port is known only after bind and has to be read back; it arrives in network byte
    // order, hence ntohs.
    socklen_t len = sizeof (a);
    ::getsockname (fd, reinterpret_cast<sockaddr*> (&a), &len);
    port = ntohs (a.sin_port);
    return fd;
}
} // namespace

TEST (UpdateChecker, NewestVersionIsTheHighestItemTitleVersion)
{
    // The channel's own title holds the highest number, 9.9.9, but lies outside the items and must
    // not count. The winner stands neither first nor last, and its number has to be picked out
    // from the words around it.
    const char* feed = R"(<rss><channel><title>Updates 9.9.9</title>
        <item><title>Version 1.0.41</title></item>
        <item><title>Version 1.0.9 (old)</title></item>
        <item><title>Prismal Rimfold 1.2.0 beta</title></item>
        <item><title>No number</title></item></channel></rss>)";
    EXPECT_EQ (sx::UpdateChecker::newestVersionInFeed (feed), "1.2.0");
    // A dot with no digit after it is not part of the version.
    EXPECT_EQ (sx::UpdateChecker::newestVersionInFeed ("<rss><item><title>1.</title></item></rss>"), "1");
    EXPECT_EQ (sx::UpdateChecker::newestVersionInFeed (""), "");
    EXPECT_EQ (sx::UpdateChecker::newestVersionInFeed ("<item><title>unterminated"), "");
    // Read as XML: a processing instruction, a comment or an entity is no title text.
    EXPECT_EQ (sx::UpdateChecker::newestVersionInFeed ("<?xml version=\"1.0\"?><rss><?x 9.9?><item><!-- 8.8 -->"
                                                       "<title>R &amp; D 1.3</title></item></rss>"),
               "1.3");

    struct Case
    {
        const char *a, *b;
        int sign;
    };
    // Parts are compared as numbers, not as text: 9 is below 41 and 2 below 10. An earlier part
    // outweighs all later ones, so 1.1 beats 1.0.99, and a missing part counts as 0, so 1.0 equals
    // 1.0.0.
    const Case cases[] = { { "1.0.41", "1.0.41", 0 }, { "1.0.42", "1.0.41", 1 }, { "1.0.9", "1.0.41", -1 },
                           { "1.1", "1.0.99", 1 },    { "1.0", "1.0.0", 0 },     { "2", "10", -1 } };
    for (auto& c : cases)
    {
        const int r = sx::UpdateChecker::compareVersions (c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign matters: for -7 this gives 0 - 1 =
        // -1.
        EXPECT_EQ ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST (UpdateChecker, DestroyingTheCheckerStopsAHangingCheckAndWaitsForIt)
{
    // A server that takes the connection and never answers: the check would
    // wait for its full time-out, so only the cancel can end it promptly (the
    // test's own time limit catches a destructor that waits it out).
    int port = 0;
    const int fd = loopbackSocket (port);
    ASSERT_GE (fd, 0);
    ::listen (fd, 1);

    auto checker =
        std::make_unique<sx::UpdateChecker> ("http://127.0.0.1:" + juce::String (port) + "/feed.xml", "1.0.41");
    // The check counts as running as soon as checkNow returns, before any connection exists.
    checker->checkNow (true);
    EXPECT_TRUE (checker->isChecking());
    // accept blocks until the check has connected, so the checker is destroyed in the middle of a
    // request and not before it began.
    const int connection = ::accept (fd, nullptr, nullptr);
    ASSERT_GE (connection, 0);
    checker.reset();

    // The request was abandoned, not left running: its connection is closed.
    timeval limit { 5, 0 };
    ::setsockopt (connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof (limit));
    char buffer[4096];
    ssize_t n;
    // First drains the request that the check had sent. After that, 0 means the other side closed
    // the connection, while a connection still open runs into the five-second limit and gives -1.
    while ((n = ::read (connection, buffer, sizeof (buffer))) > 0)
    {
    }
    EXPECT_EQ (n, 0) << "the check still holds its connection";
    ::close (connection);
    ::close (fd);
}

namespace
{
// ok says that a reply arrived, whatever its status: a 404 built here has ok set too, so evaluate
// has to look at the status separately.
sx::WebRequest::Reply reply (int status, const juce::String& body)
{
    sx::WebRequest::Reply r;
    r.ok = true;
    r.status = status;
    r.data.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
    return r;
}

// The returned pointer leads into one static string that the next call overwrites, so the text
// must be used or copied before calling again. The reply helper copies it at once.
const char* feedWith (const char* version)
{
    static juce::String text;
    text = juce::String (
               "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Updates</title><item><title>Version ")
           + version + "</title></item></channel></rss>";
    return text.toRawUTF8();
}
} // namespace

TEST (UpdateChecker, OnlyAFeedThatWasReadSaysNewerOrUpToDate)
{
    using Outcome = sx::UpdateChecker::Result::Outcome;
    // Unlike the replies built by the helper, this one has no status or body, just the error text
    // that the reason must pass on.
    sx::WebRequest::Reply refused;
    refused.error = "Failed to connect to 127.0.0.1 port 9: Connection refused";
    struct Case
    {
        const char* name;
        sx::WebRequest::Reply reply;
        Outcome outcome;
        // Read according to the outcome: for a failure it is a piece of the expected reason, for a
        // newer version it is that version.
        const char* reasonOrVersion;
    };
    // The 500 reply carries a feed with version 9.0, so the status must be judged before the body,
    // or it would count as newer. A feed without any version still counts as read and means up to
    // date, while a page or an empty body is a failure.
    const Case cases[] = {
        { "no connection", refused, Outcome::failed, "Connection refused" },
        { "not found", reply (404, "<html>Not Found</html>"), Outcome::failed, "HTTP status 404" },
        { "server error with a feed", reply (500, feedWith ("9.0")), Outcome::failed, "HTTP status 500" },
        { "a page, not a feed", reply (200, "<html><body>Welcome</body></html>"), Outcome::failed,
          "not an update feed" },
        { "an empty reply", reply (200, ""), Outcome::failed, "not an update feed" },
        { "the same version", reply (200, feedWith ("1.0.41")), Outcome::upToDate, "" },
        { "an older version", reply (200, feedWith ("1.0.9")), Outcome::upToDate, "" },
        { "a feed without items", reply (200, "<rss><channel></channel></rss>"), Outcome::upToDate, "" },
        { "an Atom feed", reply (200, "<feed><entry></entry></feed>"), Outcome::upToDate, "" },
        { "a newer version", reply (200, feedWith ("1.2.0")), Outcome::newer, "1.2.0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = sx::UpdateChecker::evaluate (c.reply, "1.0.41");
        EXPECT_EQ (r.outcome, c.outcome);
        if (c.outcome == Outcome::failed)
        {
            EXPECT_TRUE (r.reason.contains (c.reasonOrVersion)) << r.reason;
        }
        else
        {
            EXPECT_TRUE (r.reason.isEmpty()) << r.reason;
        }
        // newerVersion stays empty unless the outcome is newer, so an older version found in the
        // feed, such as 1.0.9, is not passed on.
        EXPECT_EQ (r.newerVersion, c.outcome == Outcome::newer ? juce::String (c.reasonOrVersion) : juce::String());
    }
}

TEST (UpdateChecker, AUserAskedCheckReportsWhatTheServerGaveAndAFailureSaysWhy)
{
    using Outcome = sx::UpdateChecker::Result::Outcome;
    sx::test::LoopbackHttpServer server;
    server.addText ("/current.xml", feedWith ("1.0.41"));
    server.addText ("/newer.xml", feedWith ("1.0.42"));
    server.addText ("/missing.xml", "<html>Not Found</html>", 404);

    // A port nobody listens on: bound, then closed again.
    int port = 0;
    // Binding and closing yields a port number that was free a moment ago, so connecting to it is
    // refused quickly instead of waiting for a time-out.
    const int fd = loopbackSocket (port);
    ASSERT_GE (fd, 0);
    ::close (fd);
    const auto unreachable = "http://127.0.0.1:" + juce::String (port) + "/feed.xml";

    struct Case
    {
        juce::String url;
        Outcome outcome;
        const char* reason;
    };
    const Case cases[] = {
        { server.url ("/current.xml"), Outcome::upToDate, "" },
        { server.url ("/newer.xml"), Outcome::newer, "" },
        { server.url ("/missing.xml"), Outcome::failed, "404" },
        { unreachable, Outcome::failed, "127.0.0.1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        // A new checker for each URL keeps the results apart. All claim to be version 1.0.41, so
        // 1.0.42 is the smallest step that counts as newer.
        sx::UpdateChecker checker (c.url, "1.0.41");
        std::vector<sx::UpdateChecker::Result> results;
        checker.onResult = [&] (const sx::UpdateChecker::Result& r) {
            results.push_back (r);
        };
        checker.checkNow (true);
        // The result arrives through the message loop, so the loop has to run while waiting, for
        // about ten seconds at most.
        for (int i = 0; i < 1000 && results.empty(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        // Must stop the test when it fails, as the lines below read the first element.
        ASSERT_EQ (results.size(), 1u);
        EXPECT_EQ (results[0].outcome, c.outcome);
        EXPECT_TRUE (results[0].userAsked);
        EXPECT_TRUE (results[0].reason.contains (c.reason)) << results[0].reason;
        if (c.outcome == Outcome::newer)
        {
            EXPECT_EQ (results[0].newerVersion, "1.0.42");
        }
    }

    // A background check tells only of a newer version; a user's request
    // while it runs is answered by it.
    for (const bool alsoAsked : { false, true })
    {
        sx::UpdateChecker checker (unreachable, "1.0.41");
        std::vector<sx::UpdateChecker::Result> results;
        checker.onResult = [&] (const sx::UpdateChecker::Result& r) {
            results.push_back (r);
        };
        checker.checkNow (false);
        // Asked while the background check may still be running: the user's wish is added to that
        // check, so one result is expected and not two.
        if (alsoAsked)
            checker.checkNow (true);
        // Waits for the end of the check and not for a result, because the purely background case
        // must end without any.
        for (int i = 0; i < 1000 && checker.isChecking(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        // A little longer, so that a result posted late, or a second one, would still be counted
        // below.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        // The same failed connection is kept quiet in the background case and reported once when
        // the user asked.
        ASSERT_EQ (results.size(), alsoAsked ? 1u : 0u);
        if (alsoAsked)
        {
            EXPECT_EQ (results[0].outcome, Outcome::failed);
        }
    }
}
