// Notifications against a loopback server: the fitted size, one call-out at
// a time, each id once, reminders before the feed, and reminder ids that are
// not plain file names.
#include "services/SxAdvertisementClass.h"
#include "services/SxKorvoNotification.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestAppComponent.h"

#include <gtest/gtest.h>

namespace
{
using Server = sx::test::LoopbackHttpServer;

// The image is created cleared, so its pixels carry nothing; the tests tell pictures apart by
// their fitted size alone. Width and height must therefore be chosen so that they give different
// content sizes where that matters.
juce::MemoryBlock png (int w, int h)
{
    juce::Image image (juce::Image::RGB, w, h, true);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// Builds the XML used both as the feed's reply and as the content of a reminder file. An empty id
// leaves notificationID out altogether, and an empty image leaves out the inline picture, while
// imageURL and blacklist are set even when empty.
juce::String document (const juce::String& id, const juce::String& imageURL, const juce::String& black = {},
                       const juce::String& image = {})
{
    SxPropertySet set;
    if (id.isNotEmpty())
        set.setValue ("notificationID", id);
    set.setValue ("imageURL", imageURL);
    set.setValue ("navigateToURL", "https://x.example/offer");
    set.setValue ("blacklist", black);
    if (image.isNotEmpty())
        set.setValue ("image", image);
    return set.createXml()->toString();
}

// Sends the check to a feed URL chosen by the test, so different presenters can read different
// routes of one server.
class Presenter : public SxAdvertisementClass
{
public:
    explicit Presenter (juce::String url) : feed (std::move (url)) {}
    juce::String getNotificationFeedURL() override { return feed; }

    /** Checks, then runs the message loop until the check has ended. */
    void check()
    {
        // Asking again while a check runs is harmless, so tests may start one themselves and then
        // call this to wait for it. The loop watches both the check and the pending update,
        // because the result still has to be handled on the message thread. It gives up after 1000
        // turns of 10 ms, about ten seconds.
        checkForNotification();
        for (int i = 0; i < 1000 && (isChecking() || isUpdatePending()); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        // One more turn delivers messages posted while the check was ending.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    juce::String feed;
};

struct NotificationFixture : ::testing::Test
{
    NotificationFixture() { server.addRoute ("/p.png", 200, png (1024, 512), "image/png"); }

    // The order of these members matters: base is taken from app and reminders from base, and
    // members are initialised in the order they are declared. The server is the last one, so it is
    // destroyed first.
    sx::test::TestAppComponent app;
    juce::File base = app.getDataFolder();
    juce::File reminders = base.getChildFile ("RemindNotifications");
    Server server;
};
} // namespace

TEST (Notifications, PicturesAreFittedWithin512)
{
    struct Case { int w, h, cw, ch; };
    // The longer side becomes 512, smaller pictures being enlarged too, and one pixel is added to
    // both sides: 1024 x 512 is halved to 512 x 256 and gives 513 x 257. For 1 x 1000 the width
    // scales to 0.512, which must drop to 0 before the extra pixel; rounding it up would give 2.
    for (auto c : { Case { 1024, 512, 513, 257 }, Case { 512, 1024, 257, 513 }, Case { 300, 300, 513, 513 },
                    Case { 1, 1000, 1, 513 }, Case { 1000, 1, 513, 1 } })
        EXPECT_EQ (SxAdvertisementClass::contentSizeFor (c.w, c.h), juce::Point<int> (c.cw, c.ch)) << c.w << "x" << c.h;
}

TEST_F (NotificationFixture, EachIdIsShownOnceInOneCallOut)
{
    server.addText ("/feed", document ("7", server.url ("/p.png")));
    Presenter p (server.url ("/feed"));
    p.checkForNotification();
    p.checkForNotification(); // while the first runs: no second download
    p.check();
    ASSERT_TRUE (p.isShowing());
    // Three checks were asked for by now, yet the feed and its picture were each fetched once.
    EXPECT_EQ (server.countRequests ("/feed"), 1);
    EXPECT_EQ (server.countRequests ("/p.png"), 1);
    EXPECT_EQ (app.shownOverlays.size(), 1);
    EXPECT_EQ (p.getContent()->getWidth(), 513);
    EXPECT_EQ (p.getContent()->getHeight(), 257);
    p.check(); // while shown: nothing
    EXPECT_EQ (server.countRequests ("/feed"), 1);

    p.closeNotification();
    EXPECT_FALSE (p.isShowing());
    EXPECT_EQ (app.dismissedOverlays.size(), 1);
    EXPECT_TRUE (base.getChildFile ("Notifications/notification.plist").loadFileAsString().contains ("<key>7</key>"));

    // A new presenter remembers nothing of the first, so only what was stored on disk can tell it
    // that id 7 was shown. The feed count rises to 2 because the id is known only after the feed
    // has been read.
    Presenter later (server.url ("/feed"));
    later.check();
    EXPECT_EQ (server.countRequests ("/feed"), 2);
    EXPECT_FALSE (later.isShowing());
}

TEST_F (NotificationFixture, FeedsThatMustNotShow)
{
    // Each route breaks one thing: no id, a blacklist that must hold the picture back, a picture
    // without a route, a page instead of a feed. "/absent" is not registered at all.
    server.addText ("/noid", document ({}, server.url ("/p.png")));
    server.addText ("/black", document ("8", server.url ("/p.png"), "other, ,thing"));
    server.addText ("/badpicture", document ("9", server.url ("/missing.png")));
    server.addText ("/html", "<html><body>oops</body></html>");
    for (auto* path : { "/noid", "/black", "/badpicture", "/html", "/absent" })
    {
        Presenter p (server.url (path));
        p.check();
        EXPECT_FALSE (p.isShowing()) << path;
    }
    EXPECT_EQ (app.shownOverlays.size(), 0);
}

TEST_F (NotificationFixture, RemindersComeFirstOneAtATimeAndOddIdsTouchNoFile)
{
    reminders.createDirectory();
    // The two reminders cover both ways to keep a picture: a has it inline as base64, b in a
    // .korvoPicture file beside it. Both have an empty imageURL, so neither could fetch one.
    const auto picture = png (300, 300).toBase64Encoding();
    reminders.getChildFile ("a.korvoNotification").replaceWithText (document ("a", {}, {}, picture));
    reminders.getChildFile ("b.korvoNotification").replaceWithText (document ("b", {}));
    const auto bytes = png (512, 1024);
    reminders.getChildFile ("b.korvoPicture").replaceWithData (bytes.getData(), bytes.getSize());
    server.addText ("/feed", document ("feed", server.url ("/p.png")));

    Presenter p (server.url ("/feed"));
    juce::StringArray shown;
    for (int round = 0; round < 2; ++round)
    {
        p.check();
        ASSERT_TRUE (p.isShowing()) << round;
        // The width tells which reminder is showing: a is 300 x 300 and fits to 513 x 513, b is
        // 512 x 1024 and fits to 257 x 513.
        shown.add (p.getContent()->getWidth() == 513 ? "a" : "b");
        // The reminder's file is gone while its call-out still shows, before it is closed.
        EXPECT_FALSE (reminders.getChildFile (shown[round] + ".korvoNotification").exists());
        p.closeNotification();
    }
    // The order in which the two come up is not promised, so the names are sorted before they are
    // compared.
    shown.sort (false);
    EXPECT_EQ (shown.joinIntoString (","), "a,b");
    EXPECT_EQ (server.countRequests ("/feed"), 0);
    p.check();
    EXPECT_TRUE (p.isShowing());
    EXPECT_EQ (server.countRequests ("/feed"), 1);
    p.closeNotification();

    // Ids that are not plain file names name no reminder file.
    base.getChildFile ("x.korvoPicture").replaceWithText ("keep");
    base.getChildFile ("x.korvoNotification").replaceWithText ("keep");
    // These three files are what a careless path would hit: "../x" leads from the reminders folder
    // up to the x files, and "a/b" cut to its last part would name b.
    reminders.getChildFile ("b.korvoPicture").replaceWithText ("keep");
    int n = 0;
    // The files themselves have plain names, odd0 to odd3; only the id inside is odd. The empty
    // one produces a document without an id.
    for (auto* id : { "../x", "a/b", ".", "" })
        reminders.getChildFile ("odd" + juce::String (n++) + ".korvoNotification")
            .replaceWithText (document (id, {}, {}, picture));
    Presenter odd (server.url ("/feed"));
    // Five rounds are one more than the four files, so each of them has had its turn. Afterwards
    // none counts as pending, although all four are still on disk.
    for (int i = 0; i < 5; ++i)
    {
        odd.check();
        odd.closeNotification();
    }
    EXPECT_EQ (odd.getNumPendingReminders(), 0);
    EXPECT_TRUE (base.getChildFile ("x.korvoPicture").existsAsFile());
    EXPECT_TRUE (base.getChildFile ("x.korvoNotification").existsAsFile());
    EXPECT_TRUE (reminders.getChildFile ("b.korvoPicture").existsAsFile());
    EXPECT_EQ (reminders.findChildFiles (juce::File::findFiles, false, "odd*").size(), 4);
}

TEST_F (NotificationFixture, TwoChecksInARowGiveOneDownloadAndOneCallOut)
{
    // The feed is held back until both checks were asked for.
    reminders.deleteRecursively();
    const auto feed = document ("held", server.url ("/p.png"));
    // The held reply keeps the first check running until releaseHeld. Waiting for the request to
    // arrive proves that the second checkForNotification falls into a running check and not before
    // or after it.
    server.addRoute ("/feed", 200, juce::MemoryBlock (feed.toRawUTF8(), feed.getNumBytesAsUTF8()), "text/plain",
                     Server::Mode::held);
    Presenter p (server.url ("/feed"));
    p.checkForNotification();
    for (int i = 0; i < 2000 && server.countRequests ("/feed") == 0; ++i) // ten seconds for a late worker
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    ASSERT_EQ (server.countRequests ("/feed"), 1);
    ASSERT_TRUE (p.isChecking());
    p.checkForNotification();
    server.releaseHeld();
    p.check();
    EXPECT_TRUE (p.isShowing());
    EXPECT_EQ (server.countRequests ("/feed"), 1);
    EXPECT_EQ (server.countRequests ("/p.png"), 1);
    EXPECT_EQ (app.shownOverlays.size(), 1);
    p.closeNotification();

    // Reminders with their pictures need no download: the second check of a
    // pair must not take (and lose) a second reminder.
    reminders.createDirectory();
    const auto picture = png (300, 300).toBase64Encoding();
    for (auto* id : { "r1", "r2" })
        reminders.getChildFile (juce::String (id) + ".korvoNotification").replaceWithText (document (id, {}, {}, picture));
    Presenter q (server.url ("/feed"));
    q.checkForNotification();
    q.checkForNotification();
    q.check();
    EXPECT_TRUE (q.isShowing());
    // One of r1 and r2 must be left: had the second call taken a reminder as well, none would be
    // pending and one would never have been shown.
    EXPECT_EQ (q.getNumPendingReminders(), 1);
    EXPECT_EQ (app.shownOverlays.size(), 2);
    q.closeNotification();
    q.check();
    EXPECT_TRUE (q.isShowing());
    EXPECT_EQ (q.getNumPendingReminders(), 0);
    // The single feed request is still the one made by p; q was served from the reminders alone.
    EXPECT_EQ (server.countRequests ("/feed"), 1);
}
