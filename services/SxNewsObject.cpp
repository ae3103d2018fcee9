/*
 * Holds one news item and decides whether it may be shown to the application named by
 * bundleIdentifier. Its fields are filled either by downloadDescription, from the property set at
 * newsURL, or by readFromPropertySet, from a cached set whose keys are the ones createCacheXml
 * writes. preparePicture belongs after either of them, because it needs the filters and imageURL,
 * and it leaves its answer in ready. The two fetching methods pass cancel on, so both can be ended
 * early.
 */
#include "services/SxNewsObject.h"

#include "platform/PhotoWriter.h"
#include "services/SxWebFetcher.h"

#include "core/SxBase64.h"

SxNewsObject::SxNewsObject (const juce::String& url, SxNewsControllerCallback* cb, SxNewsController* owner)
    : callback (cb), controller (owner), newsURL (url)
{
}

juce::String SxNewsObject::nameOf (const juce::String& url)
{
    // Text without a "/" is taken whole, and only the last extension goes: "news/12.xml" gives
    // "12", "a.b.xml" gives "a.b".
    auto file = url.fromLastOccurrenceOf ("/", false, false);
    if (file.containsChar ('.'))
        file = file.upToLastOccurrenceOf (".", false, false);
    if (file.isEmpty() || file == "." || file == ".." || file.containsAnyOf ("/\\") || file.containsChar (0))
        return {};
    return file;
}

int SxNewsObject::integerNameOf (const juce::String& name)
{
    juce::int64 value = 0;
    for (auto c : name)
    {
        if (c < '0' || c > '9')
            break;
        // Capping after each digit keeps the 64-bit product from overflowing, however long the
        // name: "12abc" gives 12, "99999999999" gives 2147483647.
        value = juce::jmin<juce::int64> (value * 10 + (c - '0'), std::numeric_limits<int>::max());
    }
    return (int) value;
}

juce::StringArray SxNewsObject::entriesOf (const juce::String& text)
{
    juce::StringArray entries;
    // No entries at all is a case of its own: isWhitelisted takes it as no restriction, while
    // isBlacklisted finds nothing to match.
    if (text.isEmpty())
        return entries;
    entries.addTokens (text, ",", "");
    entries.trim();
    return entries;
}

bool SxNewsObject::anyEntryMatches (const juce::StringArray& entries, const juce::String& identifier)
{
    const auto id = identifier.toLowerCase().trim();
    for (auto& e : entries)
        if (id.contains (e.toLowerCase().trim()))
            return true;
    return false;
}

bool SxNewsObject::isBlacklisted() const
{
    return anyEntryMatches (entriesOf (blacklistString), bundleIdentifier);
}

bool SxNewsObject::isWhitelisted() const
{
    const auto entries = entriesOf (whitelistString);
    return entries.isEmpty() || anyEntryMatches (entries, bundleIdentifier);
}

bool SxNewsObject::isDisplayable() const
{
    return ! isBlacklisted() && isWhitelisted() && newsURL.isNotEmpty() && imageURL.isNotEmpty();
}

void SxNewsObject::downloadDescription()
{
    SxPropertySet set;
    if (newsURL.isNotEmpty() && SxWebFetcher::fetchPropertySet (newsURL, set, cancel))
    {
        // The fields change only after a successful fetch; a failed one leaves the earlier values
        // in place.
        newsID = set.getIntValue ("newsID", 0);
        imageURL = SxWebFetcher::addressNamedBy (set.getValue ("imageURL"), newsURL);
        navigateToURL = set.getValue ("navigateToURL");
        blacklistString = set.getValue ("blacklistString");
        whitelistString = set.getValue ("whitelistString");
    }
}

bool SxNewsObject::preparePicture()
{
    ready = false;
    if (! isDisplayable())
        return false;
    // A picture already decoded from the cache is kept, so no second fetch is made for it.
    if (! image.isValid() && imageURL.isNotEmpty())
        image = SxWebFetcher::fetchImage (imageURL, cancel);
    ready = image.isValid() && image.getWidth() > 0 && image.getHeight() > 0;
    return ready;
}

void SxNewsObject::readFromPropertySet (const SxPropertySet& set)
{
    newsID = set.getIntValue ("newsID", 0);
    blacklistString = set.getValue ("blacklistString");
    whitelistString = set.getValue ("whitelistString");
    newsURL = set.getValue ("newsURL");
    // newsURL has to be read before this line, which passes it on together with the image's name.
    imageURL = SxWebFetcher::addressNamedBy (set.getValue ("imageURL"), newsURL);
    navigateToURL = set.getValue ("navigateToURL");
    // The filters are applied here already, so bundleIdentifier must be set before a cached set is
    // read.
    if (isDisplayable() && set.containsKey ("image") && newsID > 0)
    {
        juce::MemoryBlock bytes;
        if (sx::decodeBase64Block (set.getValue ("image"), bytes))
            image = SxWebFetcher::decodeImage (bytes.getData(), bytes.getSize());
    }
}

std::unique_ptr<juce::XmlElement> SxNewsObject::createCacheXml() const
{
    SxPropertySet set;
    set.setValue ("newsID", newsID);
    set.setValue ("blacklistString", blacklistString);
    set.setValue ("whitelistString", whitelistString);
    set.setValue ("newsURL", newsURL);
    set.setValue ("imageURL", imageURL);
    set.setValue ("navigateToURL", navigateToURL);
    if (image.isValid() && image.getWidth() >= 1 && image.getHeight() >= 1)
    {
        // The size is only a first guess of a quarter byte per pixel, 20000 bytes for 400 x 200;
        // the stream grows when the JPEG needs more.
        juce::MemoryOutputStream out ((size_t) (image.getWidth() * image.getHeight() * 0.25));
        if (sx::PhotoWriter::writeJpeg (image, out, 0.8f))
            set.setValue ("image", out.getMemoryBlock().toBase64Encoding());
    }
    return set.createXml();
}
