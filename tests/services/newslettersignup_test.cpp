// The sign-up request: both parameters percent-encoded in their order, sent
// from a worker while the message thread goes on.
#include "platform/ImmediateExit.h"
#include "services/SxNewsletterSignup.h"
#include "tests/support/LoopbackHttpServer.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

TEST (NewsletterSignup, TheAddressIsEncodedAndSentFromAWorker)
{
    const auto url = SxNewsletterSignup::requestURL ("https://h.example/style/js/newsletterparams.php",
                                                     "a+b@x.org & c", "Prismal Rimfold");
    EXPECT_EQ (url, "https://h.example/style/js/newsletterparams.php?email=a%2Bb%40x.org%20%26%20c"
                    "&message=InApp%20Email%20Signup%3APrismal%20Rimfold");

    auto server = std::make_unique<sx::test::LoopbackHttpServer>();
    server->addRoute ("/slow", 200, juce::MemoryBlock ("ok", 2), "text/plain", sx::test::LoopbackHttpServer::Mode::stall);
    const auto request = SxNewsletterSignup::requestURL (server->url ("/slow"), "a@b.org", "P");
    struct Ticks : juce::Timer
    {
        void timerCallback() override { ++count; }
        int count = 0;
    } ticks;
    ticks.startTimer (1);

    SxNewsletterSignup::submitTo (request);
    // The reply never comes while the server lives: the message thread goes on regardless.
    // Each wait allows ten seconds: a worker starts late on a busy machine.
    const juce::String path ("/slow?email=a%40b.org&message=InApp%20Email%20Signup%3AP");
    for (int i = 0; i < 2000 && server->countRequests (path) == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (server->countRequests (path), 1) << server->requests().joinIntoString (" ");
    const int before = ticks.count;
    for (int i = 0; i < 2000 && ticks.count == before; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_GT (ticks.count, before);
    EXPECT_EQ (SxNewsletterSignup::getNumPending(), 1);

    // Once the server is gone the worker ends by itself.
    server.reset();
    for (int i = 0; i < 2000 && SxNewsletterSignup::getNumPending() != 0; ++i)
        juce::Thread::sleep (5);
    EXPECT_EQ (SxNewsletterSignup::getNumPending(), 0);
}

TEST (NewsletterSignup, ASignUpJustBeforeQuittingStillGoesOutAndAHostThatNeverAnswersOnlyDelaysTheEnd)
{
    sx::test::LoopbackHttpServer server;
    server.addText ("/signup", "ok");
    server.addRoute ("/stall", 200, juce::MemoryBlock ("ok", 2), "text/plain",
                     sx::test::LoopbackHttpServer::Mode::stall);
    for (auto* path : { "/signup", "/stall" })
    {
        SCOPED_TRACE (path);
        const auto request = SxNewsletterSignup::requestURL (server.url (path), "a@b.org", "P");
        const pid_t child = ::fork();
        if (child == 0)
        {
            SxNewsletterSignup::submitTo (request);
            sx::immediateExit (3);
        }
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFEXITED (status));
        EXPECT_EQ (WEXITSTATUS (status), 3);
        // The request arrived before the process ended; a stalled reply only delays the end.
        const auto target = juce::String (path) + "?email=a%40b.org&message=InApp%20Email%20Signup%3AP";
        EXPECT_EQ (server.countRequests (target), 1) << server.requests().joinIntoString (" ");
    }
}
