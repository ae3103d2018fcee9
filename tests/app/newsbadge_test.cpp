// The real main component with the news of a loopback server: the news
// button shows the unseen count and drops to 0 once its pop-over closed.
#include "app/PrismalPhotoAppComponent.h"
#include "core/SxPropertySet.h"
#include "platform/AppPaths.h"
#include "services/SxAdvertisementClass.h"
#include "services/SxNewsController.h"
#include "services/SxNewsObject.h"
#include "services/SxWebFetcher.h"
#include "tests/support/TestHome.h"
#include "tests/support/LoopbackHttpServer.h"
#include "ui/kit/buttons/SxNotifyButton.h"
#include "ui/kit/dialogs/SxCallOutBox.h"

#include <gtest/gtest.h>

namespace
{
// The real component with two start-up steps turned into no-ops, so building its interface
// installs no built-in presets and opens no tour over the controls under test.
class Probe : public PrismalPhotoAppComponent
{
public:
    void installBuiltInPresets (bool) override {}
    void showTipsTour (bool) override {}
};

juce::MemoryBlock png()
{
    juce::Image image (juce::Image::RGB, 30, 12, true);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::String description (int id, const juce::String& imageURL, const juce::String& link = {})
{
    SxPropertySet set;
    set.setValue ("newsID", id);
    set.setValue ("imageURL", imageURL);
    set.setValue ("navigateToURL", link.isNotEmpty() ? link : "https://x.example/" + juce::String (id));
    return set.createXml()->toString();
}

// Runs the message loop in 10 ms slices until the condition holds, at most 1000 of them, so about
// 10 seconds. Timers and queued callbacks are delivered meanwhile, which a plain sleep would
// prevent. The condition is tested before each slice and once more at the end, so the result
// reflects the state after the last slice. Call it on the message thread.
template <typename Condition>
bool runUntil (Condition done)
{
    for (int i = 0; i < 1000 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}
/** The product, not built yet, with its news list at listURL (and no tour). */
std::unique_ptr<Probe> probeWithNewsList (const juce::String& listURL)
{
    // The folder is made before the settings are loaded, and the settings are changed before the
    // caller runs buildMainUI. Between the two, a caller can still add settings or cached files
    // that the start-up should find.
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    auto c = std::make_unique<Probe>();
    c->detectHostAndLoadSettings();
    // A loopback address, so whatever is requested from this host stays on the machine.
    c->getUserSettings()->setValue ("makerWebHost", "127.0.0.1:9");
    c->getUserSettings()->setValue ("SxPopupWizardControllerPRISMAL_WIZARD_TIPS", false);
    c->getUserSettings()->setValue ("newsListURL", listURL);
    return c;
}
} // namespace

TEST (NewsBadge, ShowsTheUnseenCountUntilThePopoverCloses)
{
    // Declared before the component and so destroyed after it: the server outlives everything that
    // may still be fetching from it.
    sx::test::LoopbackHttpServer server;
    server.addRoute ("/p.png", 200, png(), "image/png");
    server.addText ("/1.newsObject", description (1, server.url ("/p.png")));
    server.addText ("/2.newsObject", description (2, server.url ("/p.png")));
    // The list is plain text with one description address per line; each description in turn names
    // its picture.
    server.addText ("/list", server.url ("/1.newsObject") + "\n" + server.url ("/2.newsObject"));

    auto c = probeWithNewsList (server.url ("/list"));
    c->buildMainUI();
    c->setSize (1200, 800);

    auto* button = dynamic_cast<SxNotifyButton*> (c->findControl ("newsButton"));
    ASSERT_NE (button, nullptr);
    ASSERT_TRUE (runUntil ([button] { return button->isVisible(); }));
    EXPECT_EQ (button->getNumber(), 2);

    // Stands in for a click by handing the button straight to the component's own handler, which
    // opens the pop-over as a direct child.
    c->controlChanged (button);
    SxCallOutBox* box = nullptr;
    for (auto* child : c->getChildren())
        if (auto* b = dynamic_cast<SxCallOutBox*> (child))
            box = b;
    ASSERT_NE (box, nullptr);
    ASSERT_NE (box->client, nullptr);
    // Reports the box to its client, as its closing would. The count then falls from 2 to 0 while
    // the button stays visible.
    box->client->controlChanged (box);
    EXPECT_TRUE (button->isVisible());
    EXPECT_EQ (button->getNumber(), 0);
    // Lets messages still queued by the closing be delivered while the component and the server
    // exist.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST (NewsBadge, ACachedItemWithoutItsPictureLeavesTheInterfaceRunningAtStartUp)
{
    // The picture's host answers only once the message thread has seen the
    // request; a fetch on that thread would wait for it until its stall limit.
    sx::test::LoopbackHttpServer server;
    server.addRoute ("/held.png", 200, png(), "image/png", sx::test::LoopbackHttpServer::Mode::held);
    // No route is added for the listed description, so the item's fields can come only from the
    // cache file written below.
    server.addText ("/list", server.url ("/21.newsObject"));
    auto& limits = SxWebFetcher::limits();
    // A copy, while limits is a reference to the fetcher's shared values; the copy is what puts
    // them back afterwards.
    const auto saved = limits;
    limits.stallMs = 3000;
    // Polls on the message thread and lets the picture go once its request has arrived. If that
    // thread were stuck in the fetch, the callback could not run and nothing would be released. It
    // stops itself first, so the release happens once.
    struct Release : juce::Timer
    {
        explicit Release (sx::test::LoopbackHttpServer& s) : server (s) {}
        void timerCallback() override
        {
            if (server.countRequests ("/held.png") > 0)
            {
                stopTimer();
                server.releaseHeld();
            }
        }
        sx::test::LoopbackHttpServer& server;
    } release (server);
    release.startTimer (5);

    auto c = probeWithNewsList (server.url ("/list"));
    // Built with the same address as the list entry and saved in the News folder before
    // buildMainUI, so the item is already cached when the interface starts.
    SxNewsObject cached (server.url ("/21.newsObject"), nullptr, nullptr);
    cached.newsID = 21;
    cached.imageURL = server.url ("/held.png");
    cached.navigateToURL = "https://x.example/21";
    const auto news = c->getDataFolder().getChildFile ("News");
    ASSERT_TRUE (news.createDirectory());
    ASSERT_TRUE (cached.createCacheXml()->writeTo (news.getChildFile ("21.newsObject")));
    c->buildMainUI();
    c->setSize (1200, 800);

    auto* button = dynamic_cast<SxNotifyButton*> (c->findControl ("newsButton"));
    ASSERT_NE (button, nullptr);
    const bool shown = runUntil ([button] { return button->isVisible(); });
    // Restored before the assertion, since a failing ASSERT leaves the test at once and later
    // tests would inherit the short stall limit.
    limits = saved;
    ASSERT_TRUE (shown);
    EXPECT_EQ (button->getNumber(), 1);
    // One request exactly: the item is both cached and listed, yet its picture is fetched a single
    // time.
    EXPECT_EQ (server.countRequests ("/held.png"), 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST (NewsBadge, ShareItemElevenOpensTheSignUp)
{
    // The same preparation as probeWithNewsList, except that newsListURL stays as loaded.
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    auto c = std::make_unique<Probe>();
    c->detectHostAndLoadSettings();
    c->getUserSettings()->setValue ("makerWebHost", "127.0.0.1:9");
    c->getUserSettings()->setValue ("SxPopupWizardControllerPRISMAL_WIZARD_TIPS", false);
    c->buildMainUI();
    c->setSize (1200, 800);
    c->shareItemChosen (11);
    juce::Component::SafePointer<juce::Component> dialog;
    for (auto* child : c->getChildren())
        if (child->getName() == "EmailSignup")
            dialog = child;
    ASSERT_NE (dialog.getComponent(), nullptr);
    EXPECT_EQ (dialog->getWidth(), 300);
    // A JUCE component removes itself from its parent when deleted, so the main component is not
    // left with a dangling child.
    delete dialog.getComponent();
}

TEST (NewsBadge, ChosenRowsReachTheOpenerAsOneVettedAddressOrNotAtAll)
{
    const auto bin = sx::test::freshFolder ("stub-bin");
    const auto record = bin.getChildFile ("record.txt");
    // The stub opener appends one line per call: the number of arguments, a space, then the first
    // argument. An address split at a space or quote would show a count other than 1.
    const juce::String script ("#!/bin/sh\nprintf '%s %s\\n' \"$#\" \"$1\" >> \"$STUB_RECORD\"\n");
    bin.getChildFile ("xdg-open").replaceWithData (script.toRawUTF8(), script.getNumBytesAsUTF8());
    bin.getChildFile ("xdg-open").setExecutePermission (true);
    ::setenv ("PATH", (bin.getFullPathName() + ":" + juce::String (std::getenv ("PATH"))).toRawUTF8(), 1);
    ::setenv ("STUB_RECORD", record.getFullPathName().toRawUTF8(), 1);
    // The current folder is fresh and empty, so if a shell ever expanded the "touch p" in a link,
    // the file p would appear here, where the end of the test looks for it.
    const auto work = sx::test::freshFolder ("cwd");
    work.setAsCurrentWorkingDirectory();

    // One plain address, two that are not web addresses, and two https ones carrying shell syntax.
    // Item ids are index + 1, and rows run newest first, so row 0 is id 5 and row 4 is id 1, the
    // plain one.
    const juce::StringArray links { "https://x.example/last", "javascript:alert(1)", "file:///etc/passwd",
                                    "https://x/$(touch p)", "https://x.example/a\"b'c;$(touch p)" };
    sx::test::LoopbackHttpServer server;
    server.addRoute ("/p.png", 200, png(), "image/png");
    juce::StringArray list;
    for (int i = 0; i < links.size(); ++i)
    {
        const auto path = "/" + juce::String (i + 1) + ".newsObject";
        server.addText (path, description (i + 1, server.url ("/p.png"), links[i]));
        list.add (server.url (path));
    }
    server.addText ("/list", list.joinIntoString ("\n"));

    auto c = probeWithNewsList (server.url ("/list"));
    c->buildMainUI();
    auto* news = c->getNewsController();
    ASSERT_TRUE (runUntil ([news] { return news->getNumDisplayedItems() == 5; }));
    // Newest first: the last row is the plain address, chosen last.
    for (int row = 0; row < 5; ++row)
        news->popoverItemSelected (nullptr, row);
    ASSERT_TRUE (runUntil ([&record] { return record.loadFileAsString().contains ("https://x.example/last"); }))
        << record.getFullPathName() << ": " << record.loadFileAsString() << " / " << news->getDisplayedItem (4)->navigateToURL;
    // Openers run as separate processes and may write their lines out of order, so earlier rows
    // get a little longer to show up after the last one has.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    for (auto& line : juce::StringArray::fromLines (record.loadFileAsString().trimEnd()))
    {
        EXPECT_TRUE (line.startsWith ("1 https://")) << line;
        EXPECT_TRUE (links.contains (line.substring (2))) << line;
    }
    EXPECT_FALSE (work.getChildFile ("p").exists());
}

TEST (NewsBadge, TheSavedCountNoticeChecksOnlyAboveFiveSaves)
{
    sx::test::LoopbackHttpServer server;
    juce::Image picture (juce::Image::RGB, 1024, 512, true);
    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat().writeImageToStream (picture, bytes);
    server.addRoute ("/big.png", 200, bytes.getMemoryBlock(), "image/png");
    SxPropertySet feed;
    feed.setValue ("notificationID", "offer1");
    feed.setValue ("imageURL", server.url ("/big.png"));
    feed.setValue ("navigateToURL", "https://x.example/offer");
    server.addText ("/feed", feed.createXml()->toString());

    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    auto c = std::make_unique<Probe>();
    c->detectHostAndLoadSettings();
    auto* settings = c->getUserSettings();
    settings->setValue ("makerWebHost", "127.0.0.1:9");
    settings->setValue ("SxPopupWizardControllerPRISMAL_WIZARD_TIPS", false);
    settings->setValue ("notificationFeedURL", server.url ("/feed"));
    // Without a stored count the first call below covers the missing value; 5 then covers the
    // limit itself and 6 the first count above it.
    settings->removeValue ("currentSaveCount_v2");
    c->buildMainUI();
    c->setSize (1200, 800);
    auto* notices = c->getNotificationController();
    ASSERT_NE (notices, nullptr);

    c->showSavedCountNotice();
    settings->setValue ("currentSaveCount_v2", 5);
    c->showSavedCountNotice();
    // Both checks are needed: no message loop has run yet, so a check just begun might not have
    // reached the server.
    EXPECT_FALSE (notices->isChecking());
    EXPECT_EQ (server.countRequests ("/feed"), 0);

    settings->setValue ("currentSaveCount_v2", 6);
    c->showSavedCountNotice();
    ASSERT_TRUE (runUntil ([notices] { return notices->isShowing(); }));
    EXPECT_EQ (server.countRequests ("/feed"), 1);
    // The call-out points at the products button and holds the fitted picture.
    SxCallOutBox* box = nullptr;
    for (auto* child : c->getChildren())
        if (auto* b = dynamic_cast<SxCallOutBox*> (child))
            box = b;
    ASSERT_NE (box, nullptr);
    auto* products = c->getProductsButton();
    ASSERT_NE (products, nullptr);
    // The button's bounds are converted to the main component's coordinates, because the button
    // need not be its direct child.
    EXPECT_EQ (box->getTargetArea(), c->getLocalArea (products, products->getLocalBounds()));
    // The 1024 by 512 picture is expected at half size plus one pixel each way: 512 + 1 and 256 +
    // 1.
    EXPECT_EQ (box->getContent().getWidth(), 513);
    EXPECT_EQ (box->getContent().getHeight(), 257);
    notices->closeNotification();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST (NewsBadge, FeedLinksOpenOnlyAsWebAddresses)
{
    // Records each address instead of opening it, so nothing is launched and the list shows
    // exactly what got past the link checks.
    struct Opener : Probe
    {
        void openAddress (const juce::String& address) override { opened.add (address); }
        juce::StringArray opened;
    };
    const auto folder = sx::test::freshFolder ("links");
    const auto script = folder.getChildFile ("run.sh"), entry = folder.getChildFile ("x.desktop");
    // The script and the desktop entry really exist, and the script is executable, so their
    // refusal cannot be put down to a missing file.
    script.replaceWithText ("#!/bin/sh\ntouch p\n");
    script.setExecutePermission (true);
    entry.replaceWithText ("[Desktop Entry]\nType=Application\nExec=sh -c 'touch p'\n");

    struct Case { juce::String link; bool opened; };
    const Case cases[] = { { "https://x.example/a", true },      { "http://x.example/b", true },
                           { script.getFullPathName(), false },  { entry.getFullPathName(), false },
                           { "file://" + script.getFullPathName(), false }, { "mailto:a@x.example", false },
                           { "javascript:alert(1)", false },     { "https:/no-host", false },
                           { "", false } };
    Opener c;
    for (const auto& k : cases)
    {
        // One object serves all cases, so addresses from the case before must go first.
        c.opened.clear();
        c.openNewsLink (k.link, 0);
        c.openNotificationLink (k.link);
        // Two means that both the news and the notification path opened the link, zero that
        // neither did; if just one path differs, the size is 1 and the case fails either way.
        EXPECT_EQ (c.opened.size(), k.opened ? 2 : 0) << k.link;
    }
}
