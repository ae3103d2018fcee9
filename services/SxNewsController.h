#pragma once
// The maker's news: an invisible component that downloads the list once per
// run, keeps every item shown in a cache folder, remembers which items were
// seen, reports counts to its owner and opens the news pop-over.
#include "services/SxNewsControllerCallback.h"
#include "ui/kit/base/SxControlChangedCallback.h"
#include "ui/kit/controls/SxPopoverComboBoxCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

class SxNewsObject;
class SxSetupNewsObjects;

class SxNewsController : public juce::Component,
                         public juce::AsyncUpdater,
                         public SxControlChangedCallback,
                         public SxPopoverComboBoxCallback
{
public:
    SxNewsController();
    ~SxNewsController() override;

    void handleAsyncUpdate() override;
    virtual juce::Array<juce::File> findCachedNewsFiles();
    /** Shows the cached items that have their picture (message thread: no fetch). */
    virtual void loadCachedNews();
    /** The cached items that may be shown: only those whose integer names are
        in keep when it is given. A picture the cache lacks is fetched only
        with fetchMissingPictures, which the download thread alone asks for. */
    std::vector<std::unique_ptr<SxNewsObject>> readCachedNews (const std::vector<int>* keep, bool fetchMissingPictures);
    /** Loads the cache on the first call, then starts the download (one at a time). */
    virtual void startNewsCheck();
    /** "newsButton": opens the pop-over; other sources are ignored. */
    void controlChanged (juce::Component* source) override;
    void popoverItemSelected (SxPopoverComboBox* popover, int index) override;
    void popoverDismissed (SxPopoverComboBox* popover) override;
    /** True when News/<name>.newsObject exists (any thread). */
    virtual bool isNewsCached (const juce::String& name) const;
    virtual void saveNewsObject (SxNewsObject* item);
    /** The list address: the setting "newsListURL", else the maker's host's list. */
    virtual juce::String getNewsListURL();
    virtual juce::File getNewsFolder() const;

    bool isNewsViewed (const juce::String& name) const;
    void markAllNewsViewed();
    void deleteStaleNewsFiles (const std::vector<int>& identifiers);
    int getNumDisplayedItems() const noexcept { return (int) displayed.size(); }
    SxNewsObject* getDisplayedItem (int index) const;
    /** The identifier the items' filters match, taken when a check starts. */
    juce::String getBundleIdentifier() const { return bundleIdentifier; }

    SxNewsControllerCallback* callback = nullptr; ///< not owned

private:
    void sortDisplayed();

    std::unique_ptr<SxSetupNewsObjects> thread;
    bool firstStart = true;
    std::atomic<bool> closing { false };
    std::vector<std::unique_ptr<SxNewsObject>> displayed, newItems, cachedItems;
    std::vector<int> currentIdentifiers;
    juce::File newsFolder;
    juce::String bundleIdentifier;

    JUCE_DECLARE_NON_COPYABLE (SxNewsController)
};
