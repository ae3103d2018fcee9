/*
 * Fetches text, property lists and pictures over the web with limits on time and size, and checks
 * what arrives before using it. The typed fetches all go through fetch, which tests the address,
 * applies the shared limits and accepts only 2xx replies. Text then goes through the XML reader
 * into a property set, while pictures have their stated dimensions read from the header before any
 * pixel is decoded. Failure is reported as false or a null image.
 */
#include "services/SxWebFetcher.h"

#include "core/SxImageLoader.h"
#include "core/SxXmlReader.h"
#include "platform/PhotoReader.h"
#include "platform/Utf8Text.h"
#include "platform/WebRequest.h"

namespace
{
// High byte first, as JPEG stores it: 0x01 0x40 gives 320.
int readBig16 (const juce::uint8* p) { return (p[0] << 8) | p[1]; }
} // namespace

SxWebFetcher::Limits& SxWebFetcher::limits()
{
    // One instance for the whole process, handed out by reference: a change applies to every later
    // fetch and is not locked.
    static Limits l;
    return l;
}

bool SxWebFetcher::isFetchable (const juce::String& url)
{
    // Without "://" the whole text comes back as the scheme; a bare "https" passes this test but
    // is refused below, as its host is empty.
    const auto scheme = url.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    if (scheme != "https" && scheme != "http")
        return false;
    if (url.containsAnyOf (" \t\r\n\"'<>\\`"))
        return false;
    const auto host = url.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false);
    return host.isNotEmpty();
}

juce::String SxWebFetcher::addressNamedBy (const juce::String& url, const juce::String& namedBy)
{
    if (namedBy.startsWithIgnoreCase ("https://") && url.startsWithIgnoreCase ("http://"))
        return "https://" + url.substring (7);
    return url;
}

bool SxWebFetcher::fetch (const juce::String& url, size_t maxBytes, juce::MemoryBlock& body,
                          const std::atomic<bool>* cancel)
{
    // Cleared first, so a failed fetch never leaves an earlier body behind.
    body.reset();
    if (! isFetchable (url))
        return false;
    const auto& l = limits();
    sx::WebRequest request;
    request.url = url;
    request.timeoutMs = l.totalMs;
    request.stallMs = l.stallMs;
    request.maxReplyBytes = maxBytes;
    request.cancel = cancel;
    auto reply = request.perform();
    if (! reply.ok || reply.status < 200 || reply.status > 299)
        return false;
    body = std::move (reply.data);
    return true;
}

bool SxWebFetcher::fetchText (const juce::String& url, juce::String& text, const std::atomic<bool>* cancel)
{
    juce::MemoryBlock body;
    if (! fetch (url, maxTextBytes, body, cancel))
        return false;
    text = sx::stringFromUtf8 (static_cast<const char*> (body.getData()), body.getSize());
    return true;
}

namespace
{
bool readPlist (const juce::XmlElement* xml, SxPropertySet& set)
{
    // Tested before the set is cleared, so a document of another kind leaves the caller's values
    // untouched.
    if (xml == nullptr || ! xml->hasTagName ("plist"))
        return false;
    // Only the text pairs: a fetched or cached document never brings images
    // or nested sets along.
    set.clear();
    if (auto* dict = xml->getFirstChildElement())
    {
        juce::Array<const juce::XmlElement*> elements;
        for (auto* e : dict->getChildIterator())
            if (! e->isTextElement())
                elements.add (e);
        // Elements are taken as key and value in turn. An unpaired last one is ignored: five
        // elements give two pairs.
        for (int i = 0; i + 1 < elements.size(); i += 2)
            set.setValue (elements[i]->getAllSubText(), elements[i + 1]->getAllSubText());
    }
    return true;
}
} // namespace

bool SxWebFetcher::parsePropertySet (const juce::String& text, SxPropertySet& set)
{
    return readPlist (sx::parseXmlText (text).get(), set);
}

bool SxWebFetcher::readPropertySetFile (const juce::File& file, SxPropertySet& set)
{
    // The size is tested before loading to avoid reading a huge file, and again on the loaded
    // bytes in case the file grew in between.
    if (! file.existsAsFile() || file.getSize() > (juce::int64) maxCachedBytes)
        return false;
    juce::MemoryBlock bytes;
    return file.loadFileAsData (bytes) && bytes.getSize() <= maxCachedBytes
           && readPlist (sx::parseXmlBytes (bytes.getData(), bytes.getSize()).get(), set);
}

bool SxWebFetcher::fetchPropertySet (const juce::String& url, SxPropertySet& set, const std::atomic<bool>* cancel)
{
    juce::String text;
    return fetchText (url, text, cancel) && parsePropertySet (text, set);
}

juce::Image SxWebFetcher::fetchImage (const juce::String& url, const std::atomic<bool>* cancel)
{
    juce::MemoryBlock body;
    if (! fetch (url, maxImageBytes, body, cancel))
        return {};
    return decodeImage (body.getData(), body.getSize());
}

bool SxWebFetcher::readImageSize (const void* data, size_t size, int& width, int& height)
{
    auto* p = static_cast<const juce::uint8*> (data);
    // A PNG has 8 signature bytes, then the chunk length, the type at 12, the width at 16 and the
    // height at 20, hence at least 24 bytes.
    if (size >= 24 && std::memcmp (p, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp (p + 12, "IHDR", 4) == 0)
    {
        const auto w = juce::ByteOrder::bigEndianInt (p + 16);
        const auto h = juce::ByteOrder::bigEndianInt (p + 20);
        // Larger values would turn negative in the int results.
        if (w > 0x7fffffff || h > 0x7fffffff)
            return false;
        width = (int) w;
        height = (int) h;
        return true;
    }
    if (size >= 4 && p[0] == 0xff && p[1] == 0xd8)
    {
        // Walks the markers to the first frame header.
        size_t at = 2;
        // Four bytes cover a marker and its length field, so both can be read without passing the
        // end.
        while (at + 4 <= size)
        {
            if (p[at] != 0xff)
                return false;
            const int marker = p[at + 1];
            // Repeated 0xff bytes are padding before a marker; step by one to find its code.
            if (marker == 0xff)
            {
                ++at;
                continue;
            }
            // These markers stand alone and have no length field to skip by.
            if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01)
            {
                at += 2;
                continue;
            }
            const int length = readBig16 (p + at + 2);
            if (length < 2)
                return false;
            // Frame headers use 0xc0 to 0xcf, except for three codes in that range: Huffman
            // tables, a reserved one and arithmetic coding conditioning.
            const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
            if (frame)
            {
                // Marker, length, one precision byte, height and width take nine bytes.
                if (at + 9 > size)
                    return false;
                height = readBig16 (p + at + 5);
                width = readBig16 (p + at + 7);
                return true;
            }
            // The length counts its own two bytes but not the marker: at 2 with length 16, the
            // next marker is at 20.
            at += 2 + (size_t) length;
        }
    }
    return false;
}

juce::Image SxWebFetcher::decodeImage (const void* data, size_t size)
{
    int w = 0, h = 0;
    if (data == nullptr || size == 0 || size > maxImageBytes || ! readImageSize (data, size, w, h))
        return {};
    // Decided from the header alone, so an oversized picture costs no pixel memory. A side of 4096
    // passes, 4097 does not; zero is refused too.
    if (w < 1 || h < 1 || w > maxImageSide || h > maxImageSide)
        return {};
    // The photo reader, not the framework's loaders: built against the
    // system's libpng, the framework's PNG loader crashes on damaged data.
    const auto format = sx::PhotoReader::detectFormat (data, size, {});
    if (format != sx::PhotoFormat::png && format != sx::PhotoFormat::jpeg)
        return {};
    sx::PhotoLimits limits;
    limits.maxSide = maxImageSide;
    limits.maxPixels = (juce::int64) maxImageSide * maxImageSide;
    limits.maxThreads = 1;
    return decodeImageBytes (data, size, limits);
}
