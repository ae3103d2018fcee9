#pragma once
// The one way the news, notifications and sign-up reach the network: plain
// GETs over https or http only (redirects too), a connection time-out and a
// deadline between reads, size caps, and pictures decoded in memory within
// a size limit. Nothing fetched is run or stored as given.
#include "core/SxPropertySet.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>

class SxWebFetcher
{
public:
    struct Limits
    {
        int connectTimeoutMs = 10000;
        /** Nothing received for this long ends the transfer. */
        int stallMs = 10000;
        /** The whole transfer ends after this long. */
        int totalMs = 60000;
    };

    static constexpr size_t maxTextBytes = 1024 * 1024;
    static constexpr size_t maxImageBytes = 16 * 1024 * 1024;
    static constexpr int maxImageSide = 4096;

    /** True for an absolute https or http address with a host. */
    static bool isFetchable (const juce::String& url);

    /** url as it may be fetched for a document that came from namedBy: an
        http address named by an https document goes over https. */
    static juce::String addressNamedBy (const juce::String& url, const juce::String& namedBy);

    /** The body of a successful (2xx) reply of at most maxBytes; false otherwise.
        cancel, when given and set, ends the transfer early. */
    static bool fetch (const juce::String& url, size_t maxBytes, juce::MemoryBlock& body,
                       const std::atomic<bool>* cancel = nullptr);
    static bool fetchText (const juce::String& url, juce::String& text, const std::atomic<bool>* cancel = nullptr);
    /** A "plist" document read into set; false for anything else (an error page...). */
    static bool fetchPropertySet (const juce::String& url, SxPropertySet& set,
                                  const std::atomic<bool>* cancel = nullptr);
    /** A cached item, reminder or seen list: at most this many bytes. */
    static constexpr size_t maxCachedBytes = maxImageBytes * 2;

    /** The decoded picture, or a null image. */
    static juce::Image fetchImage (const juce::String& url, const std::atomic<bool>* cancel = nullptr);

    /** Reads the text pairs of a "plist" text into set; false when it is not one. */
    static bool parsePropertySet (const juce::String& text, SxPropertySet& set);
    /** The same over a stored file of at most maxCachedBytes. */
    static bool readPropertySetFile (const juce::File& file, SxPropertySet& set);
    /** PNG or JPEG bytes whose stated size is within the limit, decoded by
        the photo reader. */
    static juce::Image decodeImage (const void* data, size_t size);
    /** The width and height a PNG or JPEG header states; false when unknown. */
    static bool readImageSize (const void* data, size_t size, int& width, int& height);

    /** The limits every fetch uses (tests shorten them). */
    static Limits& limits();
};
