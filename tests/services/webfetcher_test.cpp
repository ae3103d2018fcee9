// Fetches at a loopback server: only https and http go out (redirects
// too), error replies, stalls, drips and long bodies give nothing, pictures
// are decoded in memory within their size limit.
#include "services/SxWebFetcher.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

namespace
{
using Server = sx::test::LoopbackHttpServer;

// Encodes a blank picture in memory, so a route can serve real PNG bytes of an exact size without
// a picture file on disk. The pixels are cleared, which makes the bytes independent of leftover
// memory.
juce::MemoryBlock png (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock jpeg (int w, int h)
{
    juce::Image image (juce::Image::RGB, w, h, true);
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// Shortens the fetcher's limits, which all calls share, for one scope. The destructor puts the
// defaults back, not the values it found, so two of these must not be nested.
struct ShortLimits
{
    ShortLimits() { SxWebFetcher::limits() = { 2000, 1500, 2500 }; }
    ~ShortLimits() { SxWebFetcher::limits() = {}; }
};
} // namespace

TEST (WebFetcher, OnlyWebAddressesAreFetched)
{
    // Besides the wrong schemes, these lack a host or hold a space. The capitals of the HTTPS case
    // are not what rules it out, as the HTTP address in the next loop has them too.
    for (auto* url : { "file:///etc/passwd", "ftp://127.0.0.1/x", "javascript:alert(1)", "", "http://",
                       "https:///path", "HTTPS://host/a b", "data:text/plain,hi" })
        EXPECT_FALSE (SxWebFetcher::isFetchable (url)) << url;
    for (auto* url : { "https://news.example/a.newsObject", "HTTP://127.0.0.1:8/x?y=1" })
        EXPECT_TRUE (SxWebFetcher::isFetchable (url)) << url;
}

TEST (WebFetcher, RepliesErrorsAndRedirects)
{
    Server server;
    server.addText ("/list", "a\nb\n");
    server.addText ("/set", "<plist><dict><key>newsID</key><string>42</string></dict></plist>");
    server.addRoute ("/html", 200, juce::MemoryBlock ("<html><body>x</body></html>", 27), "text/html");
    // The body is a well-formed property list, so only the 404 status can make this fetch fail.
    server.addText ("/gone", "<plist><dict/></plist>", 404);
    // The first address is a fetchable one, so the refusal has to come from a check of the
    // redirect's target.
    server.addRedirect ("/toFile", "file:///etc/passwd");
    server.addRedirect ("/toList", "/list");

    juce::String text;
    EXPECT_TRUE (SxWebFetcher::fetchText (server.url ("/list"), text));
    EXPECT_EQ (text, "a\nb\n");
    EXPECT_TRUE (SxWebFetcher::fetchText (server.url ("/toList"), text));
    EXPECT_EQ (text, "a\nb\n");
    EXPECT_FALSE (SxWebFetcher::fetchText (server.url ("/toFile"), text));
    EXPECT_FALSE (SxWebFetcher::fetchText (server.url ("/missing"), text));

    SxPropertySet set;
    EXPECT_TRUE (SxWebFetcher::fetchPropertySet (server.url ("/set"), set));
    EXPECT_EQ (set.getIntValue ("newsID"), 42);
    // /list was fetched as text just above, yet must fail here: its lines are no property list.
    for (auto* path : { "/html", "/gone", "/list", "/toFile" })
    {
        SxPropertySet other;
        EXPECT_FALSE (SxWebFetcher::fetchPropertySet (server.url (path), other)) << path;
    }
}

TEST (WebFetcher, StallsDripsAndLongBodiesGiveNothing)
{
    // Declared before the server and so destroyed after it: the short limits hold until the server
    // is gone.
    ShortLimits shortLimits;
    Server server;
    juce::MemoryBlock small (64, true);
    server.addRoute ("/stall", 200, small, "text/plain", Server::Mode::stall);
    juce::MemoryBlock dripped (200, true);
    server.addRoute ("/drip", 200, dripped, "text/plain", Server::Mode::drip);
    // One byte over the limit fails, while /fits with exactly the limit passes: the limit itself
    // is allowed.
    juce::MemoryBlock big (SxWebFetcher::maxTextBytes + 1, true);
    server.addRoute ("/big", 200, big, "text/plain");
    juce::MemoryBlock fits (SxWebFetcher::maxTextBytes, true);
    server.addRoute ("/fits", 200, fits, "text/plain");

    juce::MemoryBlock body;
    EXPECT_FALSE (SxWebFetcher::fetch (server.url ("/stall"), SxWebFetcher::maxTextBytes, body));
    EXPECT_FALSE (SxWebFetcher::fetch (server.url ("/drip"), SxWebFetcher::maxTextBytes, body));
    EXPECT_FALSE (SxWebFetcher::fetch (server.url ("/big"), SxWebFetcher::maxTextBytes, body));
    // A failed fetch must not leave part of a body behind for its caller.
    EXPECT_EQ (body.getSize(), 0u);
    EXPECT_TRUE (SxWebFetcher::fetch (server.url ("/fits"), SxWebFetcher::maxTextBytes, body));
    EXPECT_EQ (body.getSize(), SxWebFetcher::maxTextBytes);
}

TEST (WebFetcher, PicturesAreDecodedWithinTheirLimit)
{
    Server server;
    server.addRoute ("/ok.png", 200, png (10, 7));
    // One pixel too wide but only one pixel high, so the side limit is tested with little data;
    // the JPEG below does the same for the height.
    server.addRoute ("/wide.png", 200, png (SxWebFetcher::maxImageSide + 1, 1));
    server.addRoute ("/tall.jpg", 200, jpeg (8, SxWebFetcher::maxImageSide + 1));
    server.addRoute ("/ok.jpg", 200, jpeg (33, 17));
    // Begins like the PNG signature and goes on as plain text, so looking at the first bytes alone
    // would not reject it.
    server.addRoute ("/junk", 200, juce::MemoryBlock ("\x89PNG not really", 15));

    auto image = SxWebFetcher::fetchImage (server.url ("/ok.png"));
    EXPECT_EQ (image.getWidth(), 10);
    EXPECT_EQ (image.getHeight(), 7);
    image = SxWebFetcher::fetchImage (server.url ("/ok.jpg"));
    EXPECT_EQ (image.getWidth(), 33);
    EXPECT_EQ (image.getHeight(), 17);
    for (auto* path : { "/wide.png", "/tall.jpg", "/junk", "/missing" })
        EXPECT_FALSE (SxWebFetcher::fetchImage (server.url (path)).isValid()) << path;
}
