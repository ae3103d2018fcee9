// The news feed against a loopback server: names, filters, order, the cache
// that is never fetched again, the seen list across runs, and a list that
// cannot be fetched.
#include "core/SxPropertySet.h"
#include "services/SxNewsController.h"
#include "services/SxNewsObject.h"
#include "services/SxNewsPopoverComboBox.h"
#include "services/SxWebFetcher.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/StatedResolution.h"
#include "tests/support/TestAppComponent.h"
#include "ui/kit/buttons/SxImageButton.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/layout/SxScroller.h"

#include <gtest/gtest.h>

namespace
{
using Server = sx::test::LoopbackHttpServer;

// Encodes a plain orange picture of the given size. The size is what the tests recognise later: a
// width of 40 means /p.png, 30 means /held.png.
juce::MemoryBlock png (int w, int h)
{
    juce::Image image (juce::Image::RGB, w, h, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// Builds the text of one item as the server hands it out: a property set written as XML. The two
// filter lists are empty unless given, and then they hide nothing.
juce::String description (int id, const juce::String& imageURL, const juce::String& link,
                          const juce::String& black = {}, const juce::String& white = {})
{
    SxPropertySet set;
    set.setValue ("newsID", id);
    set.setValue ("imageURL", imageURL);
    set.setValue ("navigateToURL", link);
    set.setValue ("blacklistString", black);
    set.setValue ("whitelistString", white);
    return set.createXml()->toString();
}

// Records what the controller reports. The counts start at -1 so that a report of zero items
// differs from no report at all, and reports is the number the waiting loops watch.
struct Counts : SxNewsControllerCallback
{
    void newsCountChanged (int c, int u) override
    {
        count = c;
        unseen = u;
        ++reports;
    }
    void openNewsLink (const juce::String& link, int index) override
    {
        links.add (link);
        indexes.add (index);
    }
    int count = -1, unseen = -1, reports = 0;
    juce::StringArray links;
    juce::Array<int> indexes;
};

class Controller : public SxNewsController
{
public:
    // The callback has to be in place before the first check, as the tests learn only through it
    // that an update has ended.
    explicit Controller (juce::String list) : listURL (std::move (list)) { callback = &counts; }
    juce::String getNewsListURL() override { return listURL; }

    /** Starts the check and runs the message loop until the update reported. */
    void check()
    {
        // The number is taken before the start, so a report made inside startNewsCheck() counts as
        // well. The loop gives up after 1000 slices of 10 ms.
        const int before = counts.reports;
        startNewsCheck();
        for (int i = 0; i < 1000 && counts.reports == before; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        // A failed assertion here returns from check() only; the calling test goes on with its own
        // expectations.
        ASSERT_GT (counts.reports, before);
    }

    juce::String listURL;
    Counts counts;
};

// Sets up a server whose list mixes three good items (3, 9 and 0007) with a duplicate, a blank
// line and entries that must be dropped, each for a different reason. The members are built in the
// order app, folder, server: the folder path is taken from the app, and the server goes first on
// destruction.
struct NewsFixture : ::testing::Test
{
    NewsFixture()
    {
        server.addRoute ("/p.png", 200, png (40, 20), "image/png");
        // Only two pixels high but 5000 wide, so its width alone sets it apart from the picture
        // that is accepted.
        server.addRoute ("/huge.png", 200, png (5000, 2), "image/png");
        server.addText ("/items/3.newsObject", description (3, server.url ("/p.png"), "https://x.example/3"));
        server.addText ("/items/9.newsObject", description (9, server.url ("/p.png"), "https://x.example/9"));
        server.addText ("/items/0007.newsObject", description (7, server.url ("/p.png"), "https://x.example/7"));
        // 07 and 0007 both read as id 7. The list names 0007 first, and the differing link shows
        // which of the two was kept.
        server.addText ("/items/07.newsObject", description (7, server.url ("/p.png"), "https://x.example/other"));
        // Items that must never be shown.
        server.addText ("/items/11.newsObject", "<html><body>Not here</body></html>");
        server.addText ("/items/12.newsObject", description (12, server.url ("/huge.png"), "https://x.example/12"));
        server.addText ("/items/13.newsObject", description (13, "file:///etc/passwd", "https://x.example/13"));
        // The blacklist holds nothing but blanks around a comma, and that is enough to hide the
        // item.
        server.addText ("/items/14.newsObject", description (14, server.url ("/p.png"), "https://x", " , "));
        // The whitelist names only another identifier, so this one is not among those allowed.
        server.addText ("/items/15.newsObject", description (15, server.url ("/p.png"), "https://x", {}, "other.app"));
        server.addText ("/items/16.newsObject", description (16, server.url ("/missing.png"), "https://x"));
        juce::StringArray lines;
        // The empty string becomes a blank line in the list, and 17 is listed without a route on
        // the server.
        for (auto* n : { "3", "", "9", "0007", "07", "11", "12", "13", "14", "15", "16", "17" })
            lines.add (juce::String (*n != 0 ? server.url ("/items/") + n + ".newsObject" : ""));
        // This address and the next yield an empty name, as the cases in NamesAndFilters show, so
        // there is no file name to cache them under.
        lines.add (server.url ("/items/.newsObject"));
        lines.add (server.url ("/items/a\\b.newsObject"));
        server.addText ("/list", lines.joinIntoString ("\n"));
    }

    sx::test::TestAppComponent app;
    juce::File folder = app.getDataFolder().getChildFile ("News");
    Server server;
};
} // namespace

TEST (NewsObject, NamesAndFilters)
{
    // The name is the last part of the address without its extension, and the id is the number its
    // leading digits form: "12ab.x" gives 12, "abc" gives 0. A name that is just a dot or holds a
    // backslash comes back empty.
    struct NameCase { const char* url; const char* name; int id; };
    for (auto c : { NameCase { "https://h/news/0042.newsObject", "0042", 42 }, NameCase { "https://h/abc.newsObject", "abc", 0 },
                    NameCase { "https://h/12ab.x.newsObject", "12ab.x", 12 }, NameCase { "https://h/..newsObject", "", 0 },
                    NameCase { "https://h/.newsObject", "", 0 }, NameCase { "https://h/a\\b.newsObject", "", 0 },
                    NameCase { "https://h/", "", 0 } })
    {
        EXPECT_EQ (SxNewsObject::nameOf (c.url), juce::String (c.name)) << c.url;
        EXPECT_EQ (SxNewsObject::integerNameOf (SxNewsObject::nameOf (c.url)), c.id) << c.url;
    }

    // Entries are separated by commas and match any part of the identifier, ignoring case:
    // "Rimfold" hides the item and "PRISMALRIMFOLD" admits it. In "other, ,app" neither word
    // occurs in the identifier, so it is the blank entry that hides the item. A whitelist that is
    // not empty needs one match.
    struct FilterCase { const char* black; const char* white; bool shown; };
    for (auto c : { FilterCase { "", "", true }, FilterCase { "other, ,app", "", false }, FilterCase { "Rimfold", "", false },
                    FilterCase { "elsewhere", "", true }, FilterCase { "", "foo, PRISMALRIMFOLD", true },
                    FilterCase { "", "foo, bar", false } })
    {
        SxNewsObject item ("https://h/1.newsObject", nullptr, nullptr);
        item.bundleIdentifier = " com.korvolab.PrismalRimfold ";
        // The address stays the same for all cases, so a change in the result comes from the two
        // lists alone.
        item.imageURL = "https://h/1.png";
        item.blacklistString = c.black;
        item.whitelistString = c.white;
        EXPECT_EQ (item.isDisplayable(), c.shown) << c.black << " / " << c.white;
    }
}

TEST (NewsObject, TheCachedPictureIsAJpegStating72Dpi)
{
    SxNewsObject item ("https://h/1.newsObject", nullptr, nullptr);
    // The picture is set directly, so nothing is fetched; the test follows it through the cache
    // XML and back out of its base64 text.
    item.image = juce::Image (juce::Image::RGB, 12, 8, true);
    const auto xml = item.createCacheXml();
    ASSERT_NE (xml, nullptr);
    SxPropertySet set;
    set.restoreFromXml (*xml);
    juce::MemoryBlock jpeg;
    ASSERT_TRUE (jpeg.fromBase64Encoding (set.getValue ("image")));
    EXPECT_EQ (sx::test::jpegResolution (jpeg), (sx::test::StatedResolution { 1, 72, 72 }));
}

TEST_F (NewsFixture, ShowsNewestFirstCachesAndCountsSeenAcrossRuns)
{
    {
        // The first controller lives in its own block, so the second can know what was cached and
        // seen only from the files on disk.
        Controller first (server.url ("/list"));
        first.check();
        EXPECT_EQ (first.counts.count, 3);
        EXPECT_EQ (first.counts.unseen, 3);
        ASSERT_EQ (first.getNumDisplayedItems(), 3);
        EXPECT_EQ (first.getDisplayedItem (0)->newsID, 9);
        EXPECT_EQ (first.getDisplayedItem (1)->newsID, 7);
        // The link ends in /7 and not /other: of two items with the same id, the one listed first
        // wins.
        EXPECT_EQ (first.getDisplayedItem (1)->navigateToURL, "https://x.example/7");
        EXPECT_EQ (first.getDisplayedItem (2)->newsID, 3);
        // An index one past the end gives a null pointer, not the last item.
        EXPECT_EQ (first.getDisplayedItem (3), nullptr);
        // Cache files take the name from the address, not the id, so item 7 is stored as
        // 0007.newsObject.
        for (auto* name : { "3", "9", "0007" })
            EXPECT_TRUE (folder.getChildFile (juce::String (name) + ".newsObject").existsAsFile()) << name;
        // Exactly three files means that no dropped item left anything behind. The count belongs
        // before the marking, since News.plist also lies in this folder by the end of the test.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, "*").size(), 3);
        first.markAllNewsViewed();
    }

    server.addText ("/items/5.newsObject", description (5, server.url ("/p.png"), "https://x.example/5"));
    // The second list drops 3, adds 5 and keeps 9 and 0007.
    server.addText ("/list", server.url ("/items/9.newsObject") + "\n" + server.url ("/items/5.newsObject") + "\n"
                                 + server.url ("/items/0007.newsObject"));
    // A cached item is not fetched again, even when it changed on the server.
    server.addText ("/items/9.newsObject", description (9, server.url ("/p.png"), "https://x.example/changed"));
    Controller second (server.url ("/list"));
    second.check();
    EXPECT_EQ (second.counts.count, 3);
    // Only item 5 is new; 9 and 7 were marked as viewed by the first run.
    EXPECT_EQ (second.counts.unseen, 1);
    // The server counts over both runs, so a total of one means the second run did not ask again.
    EXPECT_EQ (server.countRequests ("/items/9.newsObject"), 1);
    EXPECT_EQ (server.countRequests ("/items/0007.newsObject"), 1);
    ASSERT_EQ (second.getNumDisplayedItems(), 3);
    EXPECT_EQ (second.getDisplayedItem (0)->navigateToURL, "https://x.example/9");
    // 40 is the width of /p.png: the cached item has its picture too, not just its text.
    EXPECT_EQ (second.getDisplayedItem (0)->image.getWidth(), 40);
    // Item 3 left the list: its cache file went with it.
    EXPECT_FALSE (folder.getChildFile ("3.newsObject").exists());
    EXPECT_TRUE (folder.getChildFile ("News.plist").existsAsFile());
}

TEST_F (NewsFixture, WithoutTheListTheCacheIsShownThenEmptied)
{
    {
        Controller first (server.url ("/list"));
        first.check();
        ASSERT_EQ (first.counts.count, 3);
    }
    // The cache is full by now, and from here on every request fails.
    server.shutDown();
    Controller offline (server.url ("/list"));
    offline.startNewsCheck();
    // This is read before the message loop has run, so the cached items must be in place when
    // startNewsCheck() returns.
    EXPECT_EQ (offline.getNumDisplayedItems(), 3);
    // Drops any report made for the cached items, so that the loop below waits for the one that
    // follows the failed fetch.
    offline.counts.reports = 0;
    for (int i = 0; i < 1000 && offline.counts.reports == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (offline.counts.count, 0);
    EXPECT_EQ (offline.getNumDisplayedItems(), 0);
    // The pattern counts item files only; another file in the folder would not fail the test.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, "*.newsObject").size(), 0);
}

TEST_F (NewsFixture, AListThatIsAnErrorPageShowsNothing)
{
    // Replaces the fixture's list with a page that has both an error status and a body that is no
    // list.
    server.addText ("/list", "<html>gone</html>", 404);
    Controller c (server.url ("/list"));
    c.check();
    EXPECT_EQ (c.counts.count, 0);
    // Both indexes lie outside the empty list, one above and one below, and the call has to cope
    // with them.
    c.popoverItemSelected (nullptr, 5);
    c.popoverItemSelected (nullptr, -1);
    EXPECT_EQ (c.counts.unseen, 0);
}

TEST (NewsPopover, RowsTouchAndTheListStopsAtItsHeight)
{
    sx::test::TestAppComponent app;
    juce::TextButton anchor ("newsButton");
    app.addAndMakeVisible (anchor);
    anchor.setBounds (1000, 10, 40, 30);
    juce::Image picture (juce::Image::RGB, 375, 127, true);

    // A list that scrolls leaves its bar's 10 pixels to the bar.
    struct Case { int rows, holderHeight, rowWidth; };
    // Rows are 127 high and the list stops at 450. Three rows make 381 and fit, so they keep the
    // full width of 375. Four make 508, so the holder stays at 450, the list scrolls and the rows
    // shrink to 375 - 10 = 365.
    for (auto c : { Case { 1, 127, 375 }, Case { 3, 381, 375 }, Case { 4, 450, 365 }, Case { 5, 450, 365 } })
    {
        // The pop-over deletes itself when it closes, so the test holds it by a pointer that turns
        // null instead of owning it.
        juce::Component::SafePointer<SxNewsPopoverComboBox> popover (new SxNewsPopoverComboBox ("newsPopoverBox", 375, 450, false));
        popover->setRowHeight (127);
        for (int i = 0; i < c.rows; ++i)
            popover->addImageItem ({}, picture);
        popover->showPopover (&anchor);

        ASSERT_NE (popover->callOut, nullptr);
        EXPECT_EQ (&popover->callOut->getContent(), popover->getHolder());
        EXPECT_EQ (popover->callOut->getParentComponent(), &app);
        EXPECT_EQ (popover->getHolder()->getBounds(), juce::Rectangle<int> (20, 20, 375, c.holderHeight)) << c.rows;
        EXPECT_EQ (popover->scroller->getParentComponent(), popover->getHolder());
        EXPECT_EQ (popover->scroller->getBounds(), juce::Rectangle<int> (0, 0, 375, c.holderHeight));
        auto* list = popover->listContent;
        // The list keeps its full height behind the scroller, for example 635 for five rows in a
        // view of 450.
        EXPECT_EQ (list->getBounds().getHeight(), 127 * c.rows);
        EXPECT_EQ (list->getWidth(), popover->scroller->getViewWidth()) << c.rows;
        // A white backdrop first, then the rows alone: no separators, no gaps.
        ASSERT_EQ (list->getNumChildComponents(), c.rows + 1);
        EXPECT_TRUE (list->getChildComponent (0)->isOpaque());
        EXPECT_EQ (list->getChildComponent (0)->getBounds(), list->getLocalBounds());
        for (int i = 0; i < c.rows; ++i)
        {
            // Child 0 is the backdrop, so row i is child i + 1.
            auto* row = list->getChildComponent (i + 1);
            EXPECT_EQ (row, popover->items[(size_t) i]->row);
            EXPECT_EQ (row->getName(), juce::String (i));
            EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (0, 127 * i, c.rowWidth, 127)) << c.rows << " rows, row " << i;
            ASSERT_EQ (row->getNumChildComponents(), 1);
            auto* label = dynamic_cast<juce::Label*> (row->getChildComponent (0));
            ASSERT_NE (label, nullptr);
            EXPECT_EQ (label->getName(), "popovercomboBoxLabel" + juce::String (i));
            EXPECT_EQ (label->getBounds(), row->getLocalBounds());
            // Both start as true, so the check passes only if the label itself turned them off.
            // The label covers the whole row and would otherwise take the clicks meant for it.
            bool self = true, children = true;
            label->getInterceptsMouseClicks (self, children);
            EXPECT_FALSE (self || children);
        }
        // Closed without a choice: the pop-over frees itself with its balloon.
        popover->callOut->inputAttemptWhenModal();
        // The deletion happens through the message loop, so the pointer is checked only after a
        // short run.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (popover.getComponent(), nullptr);
    }
}

TEST_F (NewsFixture, AChosenRowOpensItsItemsLink)
{
    juce::TextButton newsButton ("newsButton");
    app.addAndMakeVisible (newsButton);
    newsButton.setBounds (1000, 10, 40, 30);
    Controller c (server.url ("/list"));
    c.check();
    ASSERT_EQ (c.counts.count, 3);

    // Pressing the news button is simulated by calling the handler directly; it puts the balloon
    // among the app's children, where the loop below finds it.
    c.controlChanged (&newsButton);
    SxCallOutBox* box = nullptr;
    for (auto* child : app.getChildren())
        if (auto* b = dynamic_cast<SxCallOutBox*> (child))
            box = b;
    ASSERT_NE (box, nullptr);
    juce::Component::SafePointer<SxNewsPopoverComboBox> popover (dynamic_cast<SxNewsPopoverComboBox*> (box->client));
    ASSERT_NE (popover.getComponent(), nullptr);
    EXPECT_EQ (popover->getName(), "newsPopoverBox");
    ASSERT_EQ (popover->getNumItems(), 3);

    // Row 1 is the item with id 7.
    popover->items[1]->row->triggerClick();
    for (int i = 0; i < 100 && popover != nullptr; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (c.counts.links, juce::StringArray ("https://x.example/7"));
    EXPECT_EQ (c.counts.indexes, juce::Array<int> (1));
    EXPECT_EQ (c.counts.count, 3);
    // One row was chosen, yet all three items now count as seen.
    EXPECT_EQ (c.counts.unseen, 0);
    EXPECT_EQ (popover.getComponent(), nullptr);
    EXPECT_TRUE (app.dismissedOverlays.contains (box));
}

TEST_F (NewsFixture, ACachedItemsMissingPictureIsFetchedWhileTheMessageThreadRuns)
{
    // Item 21 is cached without its picture, whose host answers only once the
    // message thread has seen the request arrive.
    SxNewsObject cached (server.url ("/items/21.newsObject"), nullptr, nullptr);
    cached.newsID = 21;
    cached.imageURL = server.url ("/held.png");
    cached.navigateToURL = "https://x.example/21";
    // No controller has run yet, so the cache folder has to be made before the item is written
    // into it.
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (cached.createCacheXml()->writeTo (folder.getChildFile ("21.newsObject")));
    server.addRoute ("/held.png", 200, png (30, 10), "image/png", Server::Mode::held);
    server.addText ("/list", server.url ("/items/21.newsObject"));
    // A fetch on the message thread would end at this stall, long before the release.
    auto& limits = SxWebFetcher::limits();
    // The limits are shared by every fetch in the process, so they are saved here and put back
    // after the run.
    const auto saved = limits;
    limits.stallMs = 3000;

    // Releases the picture from a timer, which fires only while the message thread is free. If the
    // fetch blocked that thread, the timer could not run, the answer would stay held and released
    // would remain false.
    struct Watch : juce::Timer
    {
        explicit Watch (Server& s) : server (s) {}
        void timerCallback() override
        {
            if (server.countRequests ("/held.png") > 0 && ! released)
            {
                released = true;
                server.releaseHeld();
            }
        }
        Server& server;
        bool released = false;
    } watch (server);
    watch.startTimer (5);

    Controller c (server.url ("/list"));
    c.startNewsCheck();
    EXPECT_EQ (c.getNumDisplayedItems(), 0); // not shown until its picture came
    for (int i = 0; i < 1000 && c.counts.reports == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // Restored before the assertions, because a failing ASSERT leaves the test at once and the
    // short limit would carry over to later tests.
    limits = saved;
    EXPECT_TRUE (watch.released);
    ASSERT_EQ (c.counts.count, 1);
    ASSERT_NE (c.getDisplayedItem (0), nullptr);
    EXPECT_EQ (c.getDisplayedItem (0)->newsID, 21);
    EXPECT_EQ (c.getDisplayedItem (0)->image.getWidth(), 30);
    // One request shows that the picture was fetched once and not asked for again after the
    // release.
    EXPECT_EQ (server.countRequests ("/held.png"), 1);
}

TEST_F (NewsFixture, HostileDescriptionsAndCachesEndTheCheck)
{
    // A processing instruction before text once kept the news thread parsing forever.
    server.addText ("/items/20.newsObject", "<plist version=\"1.0\"><dict><?x?>k<key>newsID</key></dict></plist>");
    // The malformed item comes before the good one, so item 9 can only be shown if the check got
    // past it.
    server.addText ("/list", server.url ("/items/20.newsObject") + "\n" + server.url ("/items/9.newsObject"));

    // Cached items whose picture text states a size its symbols cannot hold.
    SxPropertySet cached;
    cached.setValue ("newsID", 4);
    cached.setValue ("newsURL", server.url ("/items/4.newsObject"));
    cached.setValue ("imageURL", server.url ("/p.png"));
    cached.setValue ("navigateToURL", "https://x.example/4");
    // In this base64 form the number before the dot is the byte count, here negative.
    cached.setValue ("image", "-1.AAAA");
    folder.createDirectory();
    cached.createXml()->writeTo (folder.getChildFile ("4.newsObject"));
    // Neither 4 nor 8 is in the list; they are met only when the cache is read.
    folder.getChildFile ("8.newsObject").replaceWithText ("<plist><dict><?x?>k</dict></plist>");

    Controller c (server.url ("/list"));
    c.check();
    ASSERT_EQ (c.getNumDisplayedItems(), 1);
    EXPECT_EQ (c.getDisplayedItem (0)->newsID, 9);
    EXPECT_EQ (server.countRequests ("/items/20.newsObject"), 1);
}

TEST_F (NewsFixture, WhatAnHttpsItemNamesIsFetchedOverHttps)
{
    // The loopback server speaks plain http: a picture named over http by an
    // https item is asked for over https there, and so never arrives (the
    // server waits for a request line until the stall limit ends it).
    struct ShortLimits
    {
        // The destructor puts back the default limits even when an assertion ends the test early.
        ShortLimits() { SxWebFetcher::limits() = { 2000, 1000, 2000 }; }
        ~ShortLimits() { SxWebFetcher::limits() = {}; }
    } shortLimits;
    SxNewsObject item ("https://news.example/1.newsObject", nullptr, nullptr);
    SxPropertySet set;
    set.setValue ("newsID", 1);
    set.setValue ("newsURL", "https://news.example/1.newsObject");
    set.setValue ("imageURL", server.url ("/p.png"));
    item.readFromPropertySet (set);
    // Only the scheme is changed; the address still leads to the loopback server, which cannot
    // answer a TLS handshake.
    EXPECT_TRUE (item.imageURL.startsWith ("https://127.0.0.1:")) << item.imageURL;
    EXPECT_FALSE (item.preparePicture());
    // No plain request reached the server, so there was no fallback to http after the failure.
    EXPECT_EQ (server.countRequests ("/p.png"), 0);

    // An http item may name http pictures.
    set.setValue ("newsURL", server.url ("/items/1.newsObject"));
    // Built without an address of its own, so the http address comes from the property set alone.
    SxNewsObject plain ({}, nullptr, nullptr);
    plain.readFromPropertySet (set);
    EXPECT_TRUE (plain.preparePicture());
    EXPECT_EQ (server.countRequests ("/p.png"), 1);

    // Only http named by https is raised to https, whatever the case of the scheme. A file address
    // passes through unchanged, so this function does not refuse it; the fixture's item 13 covers
    // the refusal.
    struct Case { const char *url, *namedBy, *fetched; };
    for (auto c : { Case { "http://a.example/p.png", "https://b.example/list", "https://a.example/p.png" },
                    Case { "HTTP://a.example/p.png", "https://b.example/list", "https://a.example/p.png" },
                    Case { "http://a.example/p.png", "http://b.example/list", "http://a.example/p.png" },
                    Case { "https://a.example/p.png", "http://b.example/list", "https://a.example/p.png" },
                    Case { "file:///etc/passwd", "https://b.example/list", "file:///etc/passwd" } })
        EXPECT_EQ (SxWebFetcher::addressNamedBy (c.url, c.namedBy), juce::String (c.fetched)) << c.url;
}
