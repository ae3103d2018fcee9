#pragma once
// One notification: a picture with a link behind it, from the feed or from a
// pending reminder file.
#include "core/SxPropertySet.h"
#include "services/SxAdvertisementCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class SxAdvertisementClass;

class SxKorvoNotification : public juce::Button::Listener
{
public:
    SxKorvoNotification (const juce::String& url, SxAdvertisementCallback* cb, SxAdvertisementClass* owner);

    /** Fetches and reads the feed document (worker thread). */
    void downloadDescription();
    void readFromPropertySet (const SxPropertySet& set);
    bool isBlacklisted() const;
    /** Fetches the picture when missing (worker thread); true when it may be shown. */
    bool preparePicture (bool seen);
    /** True when notificationID may name reminder files. */
    bool hasPlainIdentifier() const;

    void buttonClicked (juce::Button*) override;

    SxAdvertisementCallback* callback;
    SxAdvertisementClass* presenter;
    juce::String notificationURL, notificationID, imageURL, navigateToURL, productID, blacklist;
    juce::StringArray blackList;
    juce::Image image;
    bool ready = false;
    /** Taken from the reminder folder: the feed is not fetched for it. */
    bool isReminder = false;
    juce::String bundleIdentifier;
    /** Set when the owner goes away: fetches end early. */
    const std::atomic<bool>* cancel = nullptr;
};
