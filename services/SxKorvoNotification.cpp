/*
 * Fills one record from the feed or a reminder file, decides whether its picture may be shown, and
 * answers the click on it. A feed record goes through downloadDescription and then preparePicture;
 * a reminder starts at readFromPropertySet and may bring its picture along.
 */
#include "services/SxKorvoNotification.h"

#include "services/SxAdvertisementClass.h"
#include "services/SxNewsObject.h"
#include "services/SxWebFetcher.h"

#include "core/SxBase64.h"

SxKorvoNotification::SxKorvoNotification (const juce::String& url, SxAdvertisementCallback* cb, SxAdvertisementClass* owner)
    : callback (cb), presenter (owner), notificationURL (url)
{
}

void SxKorvoNotification::downloadDescription()
{
    SxPropertySet set;
    if (notificationURL.isEmpty() || ! SxWebFetcher::fetchPropertySet (notificationURL, set, cancel))
        return;
    notificationID = set.getValue ("notificationID");
    imageURL = SxWebFetcher::addressNamedBy (set.getValue ("imageURL"), notificationURL);
    navigateToURL = set.getValue ("navigateToURL");
    blacklist = set.getValue ("blacklist");
    blackList = SxNewsObject::entriesOf (blacklist);
}

void SxKorvoNotification::readFromPropertySet (const SxPropertySet& set)
{
    notificationID = set.getValue ("notificationID");
    if (set.containsKey ("image") && notificationID.isNotEmpty())
    {
        juce::MemoryBlock bytes;
        // An embedded picture that cannot be decoded leaves image invalid, and preparePicture then
        // tries imageURL.
        if (sx::decodeBase64Block (set.getValue ("image"), bytes))
            image = SxWebFetcher::decodeImage (bytes.getData(), bytes.getSize());
    }
    // A reminder's black list is kept as text, never split.
    blacklist = set.getValue ("blacklist");
    // This must be read before imageURL, which addressNamedBy works out with its help.
    notificationURL = set.getValue ("notificationURL");
    imageURL = SxWebFetcher::addressNamedBy (set.getValue ("imageURL"), notificationURL);
    navigateToURL = set.getValue ("navigateToURL");
    productID = set.getValue ("productID");
}

bool SxKorvoNotification::isBlacklisted() const
{
    return SxNewsObject::anyEntryMatches (blackList, bundleIdentifier);
}

bool SxKorvoNotification::preparePicture (bool seen)
{
    // The refusals come before the fetch, so a picture that will not be shown is not downloaded;
    // ready stays false unless a valid image is present at the end.
    ready = false;
    if (isBlacklisted() || seen)
        return false;
    if (! image.isValid() && imageURL.isNotEmpty())
        image = SxWebFetcher::fetchImage (imageURL, cancel);
    ready = image.isValid();
    return ready;
}

bool SxKorvoNotification::hasPlainIdentifier() const
{
    // Keeps ids that would leave the reminder folder, or name a folder itself, out of file names:
    // "spring" passes, ".." and "a/b" do not.
    return notificationID.isNotEmpty() && notificationID != "." && notificationID != ".."
           && ! notificationID.containsAnyOf ("/\\") && ! notificationID.containsChar (0);
}

void SxKorvoNotification::buttonClicked (juce::Button*)
{
    if (callback != nullptr)
        callback->openNotificationLink (navigateToURL);
    if (presenter != nullptr)
        presenter->closeNotificationLater();
}
