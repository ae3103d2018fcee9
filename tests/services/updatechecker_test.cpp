// The update feed's newest version and the version order.
#include "services/UpdateChecker.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

TEST (UpdateChecker, NewestVersionIsTheHighestItemTitleVersion)
{
    const char* feed = R"(<rss><channel><title>Updates 9.9.9</title>
        <item><title>Version 1.0.41</title></item>
        <item><title>Version 1.0.9 (old)</title></item>
        <item><title>Prismal Rimfold 1.2.0 beta</title></item>
        <item><title>No number</title></item></channel></rss>)";
    EXPECT_EQ (sx::UpdateChecker::newestVersionInFeed (feed), "1.2.0");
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
    const Case cases[] = { { "1.0.41", "1.0.41", 0 }, { "1.0.42", "1.0.41", 1 }, { "1.0.9", "1.0.41", -1 },
                           { "1.1", "1.0.99", 1 },    { "1.0", "1.0.0", 0 },     { "2", "10", -1 } };
    for (auto& c : cases)
    {
        const int r = sx::UpdateChecker::compareVersions (c.a, c.b);
        EXPECT_EQ ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST (UpdateChecker, DestroyingTheCheckerStopsAHangingCheckAndWaitsForIt)
{
    // A server that takes the connection and never answers: the check would
    // wait for its full time-out, so only the cancel can end it promptly (the
    // test's own time limit catches a destructor that waits it out).
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ASSERT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&a), sizeof (a)), 0);
    socklen_t len = sizeof (a);
    ::getsockname (fd, reinterpret_cast<sockaddr*> (&a), &len);
    ::listen (fd, 1);

    auto checker = std::make_unique<sx::UpdateChecker> (
        "http://127.0.0.1:" + juce::String (ntohs (a.sin_port)) + "/feed.xml", "1.0.41");
    checker->checkNow (true);
    EXPECT_TRUE (checker->isChecking());
    const int connection = ::accept (fd, nullptr, nullptr);
    ASSERT_GE (connection, 0);
    checker.reset();

    // The request was abandoned, not left running: its connection is closed.
    timeval limit { 5, 0 };
    ::setsockopt (connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof (limit));
    char buffer[4096];
    ssize_t n;
    while ((n = ::read (connection, buffer, sizeof (buffer))) > 0)
    {
    }
    EXPECT_EQ (n, 0) << "the check still holds its connection";
    ::close (connection);
    ::close (fd);
}
