#pragma once
// One item of the maker's news: its description (fetched or cached), its
// picture and the link it opens, with the application filters.
#include "core/SxPropertySet.h"
#include "services/SxNewsControllerCallback.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>

class SxNewsController;

class SxNewsObject
{
public:
    SxNewsObject (const juce::String& url, SxNewsControllerCallback* cb, SxNewsController* owner);

    /** The file name without extension of a list line; empty when that is not
        a plain file name. */
    static juce::String nameOf (const juce::String& url);
    /** The leading decimal digits of name (0 when there are none). */
    static int integerNameOf (const juce::String& name);
    /** Comma-separated entries, each trimmed (two commas give an empty entry). */
    static juce::StringArray entriesOf (const juce::String& text);
    /** True when an entry occurs in identifier, without regard to case; an
        empty entry matches every identifier. */
    static bool anyEntryMatches (const juce::StringArray& entries, const juce::String& identifier);

    juce::String getName() const { return nameOf (newsURL); }
    bool isBlacklisted() const;
    bool isWhitelisted() const;
    bool isDisplayable() const;

    /** Fetches and reads the description (worker thread). */
    void downloadDescription();
    /** Fetches the picture when it is missing (worker thread); true when the
        item has a picture and may be shown. */
    bool preparePicture();
    void readFromPropertySet (const SxPropertySet& set);
    /** The cache form, image included when it is at least 1 x 1. */
    std::unique_ptr<juce::XmlElement> createCacheXml() const;

    SxNewsControllerCallback* callback;
    SxNewsController* controller;
    juce::String newsURL;
    int newsID = 0;
    juce::Image image;
    juce::String imageURL, navigateToURL, blacklistString, whitelistString;
    bool ready = false;

    /** Set when the owner goes away: fetches end early. */
    const std::atomic<bool>* cancel = nullptr;
    /** The identifier the filters match (set by the controller). */
    juce::String bundleIdentifier;
};
