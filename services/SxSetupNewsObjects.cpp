/*
 * Downloads a news list and builds the items it names on a background thread. Each list line
 * yields a name and a numeric id; uncached items are fetched into newItems, and the cached ones
 * are then read back by the collected ids. The results go straight into the owner's containers
 * without a lock, so the owner must leave them alone until the thread is joined.
 */
#include "services/SxSetupNewsObjects.h"

#include "services/SxNewsController.h"
#include "services/SxNewsObject.h"
#include "services/SxWebFetcher.h"

SxSetupNewsObjects::SxSetupNewsObjects (const juce::String& url, std::vector<std::unique_ptr<SxNewsObject>>* items,
                                        std::vector<std::unique_ptr<SxNewsObject>>* cached,
                                        std::vector<int>* identifiers, SxNewsController* owner,
                                        const std::atomic<bool>* cancelFlag)
    : juce::Thread (juce::String()), listURL (url), newItems (items), cachedItems (cached),
      currentIdentifiers (identifiers), controller (owner), cancel (cancelFlag)
{
}

void SxSetupNewsObjects::run()
{
    juce::String list;
    if (SxWebFetcher::fetchText (listURL, list, cancel))
    {
        for (auto& raw : juce::StringArray::fromLines (list))
        {
            if (threadShouldExit() || (cancel != nullptr && cancel->load()))
                break;
            const auto line = raw.trim();
            if (line.isEmpty())
                continue;
            const auto name = SxNewsObject::nameOf (line);
            if (name.isEmpty())
                continue;
            const int id = SxNewsObject::integerNameOf (name);
            // Recorded before the cache test, because the ids of cached items decide which of them
            // are read back below.
            currentIdentifiers->push_back (id);
            if (controller->isNewsCached (name))
                continue;

            auto item = std::make_unique<SxNewsObject> (SxWebFetcher::addressNamedBy (line, listURL),
                                                        controller->callback, controller);
            item->bundleIdentifier = controller->getBundleIdentifier();
            item->cancel = cancel;
            item->downloadDescription();
            if (! item->preparePicture())
                continue;
            bool taken = false;
            // Two lines with the same id keep the first item that was prepared.
            for (auto& kept : *newItems)
                taken = taken || kept->newsID == id;
            if (! taken)
                newItems->push_back (std::move (item));
        }
    }
    // Only the items the list still names stay; without a list none does.
    if (! currentIdentifiers->empty() && ! threadShouldExit())
        *cachedItems = controller->readCachedNews (currentIdentifiers, true);
    // Reached after a failed or cancelled download too, so the controller hears of the end either
    // way.
    controller->triggerAsyncUpdate();
}
