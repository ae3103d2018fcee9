/*
 * Keeps a list of news items on the message thread and refreshes it with one worker at a time. The
 * first check loads the cache, then the worker gathers new items, cached items and current
 * identifiers; handleAsyncUpdate joins it before reading them, replaces the displayed list, prunes
 * and refills the cache folder and reports the counts. The pop-over's rows follow the order of the
 * displayed list, so a chosen row leads back to its item.
 */
#include "services/SxNewsController.h"

#include "core/GenericAppComponent.h"
#include "platform/AppPaths.h"
#include "services/SxNewsObject.h"
#include "services/SxNewsPopoverComboBox.h"
#include "services/SxSetupNewsObjects.h"
#include "services/SxWebFetcher.h"

#include <algorithm>

namespace
{
const char* const seenListName = "News.plist";

bool readSet (const juce::File& file, SxPropertySet& set) { return SxWebFetcher::readPropertySetFile (file, set); }

void writeXml (const juce::XmlElement& xml, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    xml.writeTo (file, format);
}

void writeSet (const SxPropertySet& set, const juce::File& file)
{
    if (auto xml = set.createXml())
        writeXml (*xml, file);
}
} // namespace

SxNewsController::SxNewsController()
{
    setName ("newsController");
    newsFolder = getNewsFolder();
    if (auto* app = GenericAppComponent::getInstance())
        bundleIdentifier = app->getBundleIdentifier();
}

SxNewsController::~SxNewsController()
{
    // Set before the wait: readCachedNews tests this flag between files and the fetches receive
    // it, so the worker can end early. The wait itself has no limit, because the worker writes
    // into members of this object.
    closing = true;
    cancelPendingUpdate();
    if (thread != nullptr)
        thread->stopThread (-1);
}

juce::File SxNewsController::getNewsFolder() const
{
    auto* app = GenericAppComponent::getInstance();
    return (app != nullptr ? app->getDataFolder() : sx::AppPaths::dataFolder()).getChildFile ("News");
}

juce::String SxNewsController::getNewsListURL()
{
    auto* app = GenericAppComponent::getInstance();
    auto* settings = app != nullptr ? app->getUserSettings() : nullptr;
    const juce::String host = settings != nullptr ? settings->getValue ("makerWebHost", "www.korvolab.example")
                                                  : juce::String ("www.korvolab.example");
    const auto fallback = "https://" + host + "/news_inapp/desktop.newslist";
    return settings != nullptr ? settings->getValue ("newsListURL", fallback) : fallback;
}

bool SxNewsController::isNewsCached (const juce::String& name) const
{
    // A name that nameOf would change counts as not cached and is not joined to a path here.
    return SxNewsObject::nameOf (name) == name && newsFolder.getChildFile (name + ".newsObject").existsAsFile();
}

juce::Array<juce::File> SxNewsController::findCachedNewsFiles()
{
    return newsFolder.findChildFiles (juce::File::findFiles, true, "*.newsObject");
}

std::vector<std::unique_ptr<SxNewsObject>> SxNewsController::readCachedNews (const std::vector<int>* keep,
                                                                             bool fetchMissingPictures)
{
    std::vector<std::unique_ptr<SxNewsObject>> items;
    for (auto& file : findCachedNewsFiles())
    {
        if (closing)
            break;
        // The name alone decides here, so files outside keep are not opened or parsed.
        const int id = SxNewsObject::integerNameOf (file.getFileNameWithoutExtension());
        if (keep != nullptr && std::find (keep->begin(), keep->end(), id) == keep->end())
            continue;
        SxPropertySet set;
        if (! readSet (file, set))
            continue;
        auto item = std::make_unique<SxNewsObject> (juce::String(), callback, this);
        item->bundleIdentifier = bundleIdentifier;
        item->cancel = &closing;
        item->readFromPropertySet (set);
        // The picture is fetched again only when the cache lacks it, and never
        // on the message thread: a slow host would freeze the window.
        if ((fetchMissingPictures || item->image.isValid()) && item->preparePicture())
            items.push_back (std::move (item));
    }
    return items;
}

void SxNewsController::loadCachedNews()
{
    for (auto& item : readCachedNews (nullptr, false))
        displayed.push_back (std::move (item));
}

void SxNewsController::startNewsCheck()
{
    if (thread != nullptr)
        return; // one download at a time; it reads the folder as it was
    // Changed only while no worker exists, because the worker reads this folder too.
    newsFolder = getNewsFolder();
    if (firstStart)
    {
        loadCachedNews();
        firstStart = false;
    }
    const auto url = getNewsListURL();
    // An empty address switches the download off, while the cached items loaded above stay
    // displayed.
    if (url.isEmpty())
        return;
    // The worker is handed the addresses of these members, so the message thread leaves them alone
    // until handleAsyncUpdate has joined it.
    thread = std::make_unique<SxSetupNewsObjects> (url, &newItems, &cachedItems, &currentIdentifiers, this, &closing);
    thread->startThread();
}

void SxNewsController::deleteStaleNewsFiles (const std::vector<int>& identifiers)
{
    // The search covers subfolders too. The identifiers must name what is to stay: an empty list
    // deletes whatever matches, apart from the seen list.
    for (auto& file : newsFolder.findChildFiles (juce::File::findFiles, true, "*.news*"))
    {
        if (file.getFileName() == seenListName)
            continue;
        const int id = SxNewsObject::integerNameOf (file.getFileNameWithoutExtension());
        if (std::find (identifiers.begin(), identifiers.end(), id) == identifiers.end())
            file.deleteFile();
    }
}

void SxNewsController::sortDisplayed()
{
    // Highest newsID first: 3, 9, 5 becomes 9, 5, 3. Equal ids keep their order, which puts cached
    // items ahead of new ones after a check.
    std::stable_sort (displayed.begin(), displayed.end(),
                      [] (const auto& a, const auto& b) { return a->newsID > b->newsID; });
}

void SxNewsController::handleAsyncUpdate()
{
    if (thread == nullptr)
        return;
    // Never killed: every fetch of the thread ends at the fetcher's deadline.
    thread->stopThread (-1);
    thread.reset();

    // The old list is dropped whole, as the items to keep come back through cachedItems; otherwise
    // they would appear twice.
    displayed.clear();
    deleteStaleNewsFiles (currentIdentifiers);
    // The thread read the cached items that stay, and fetched their missing pictures.
    for (auto& item : cachedItems)
        displayed.push_back (std::move (item));
    cachedItems.clear();
    for (auto& item : newItems)
        displayed.push_back (std::move (item));
    newItems.clear();
    currentIdentifiers.clear();
    sortDisplayed();

    int unseen = 0;
    for (auto& item : displayed)
    {
        saveNewsObject (item.get());
        // With five items of which three are marked viewed, unseen ends at 2.
        unseen += isNewsViewed (item->getName()) ? 0 : 1;
    }
    if (callback != nullptr)
        callback->newsCountChanged ((int) displayed.size(), unseen);
}

void SxNewsController::saveNewsObject (SxNewsObject* item)
{
    const auto name = item != nullptr ? item->getName() : juce::String();
    if (name.isEmpty())
        return;
    const auto file = newsFolder.getChildFile (name + ".newsObject");
    // An existing file is left untouched, so cached items are not written again on each check.
    if (file.exists())
        return;
    if (auto xml = item->createCacheXml())
        writeXml (*xml, file);
}

bool SxNewsController::isNewsViewed (const juce::String& name) const
{
    SxPropertySet set;
    // An item named 42 is looked up as "42Viewed"; without the file or the key it counts as
    // unseen.
    return readSet (newsFolder.getChildFile (seenListName), set) && set.getBoolValue (name + "Viewed", false);
}

void SxNewsController::markAllNewsViewed()
{
    const auto file = newsFolder.getChildFile (seenListName);
    SxPropertySet set;
    // The old marks are loaded first because the file is rewritten whole; marks of items no longer
    // displayed survive.
    readSet (file, set);
    for (auto& item : displayed)
        if (item->getName().isNotEmpty())
            set.setValue (item->getName() + "Viewed", true);
    writeSet (set, file);
}

SxNewsObject* SxNewsController::getDisplayedItem (int index) const
{
    return index >= 0 && index < (int) displayed.size() ? displayed[(size_t) index].get() : nullptr;
}

void SxNewsController::controlChanged (juce::Component* source)
{
    if (source == nullptr || source->getName() != "newsButton" || GenericAppComponent::getInstance() == nullptr)
        return;
    sortDisplayed();
    // The pop-over frees itself after its report.
    auto* popover = new SxNewsPopoverComboBox ("newsPopoverBox", 375, 450, false);
    popover->callback = this;
    popover->setRowHeight (127);
    for (auto& item : displayed)
        popover->addImageItem ({}, item->image);
    // Opening counts as viewing, whichever row is chosen, which is why both reports below pass 0
    // as unseen.
    markAllNewsViewed();
    popover->showPopover (source);
}

void SxNewsController::popoverItemSelected (SxPopoverComboBox*, int index)
{
    if (callback == nullptr)
        return;
    if (auto* item = getDisplayedItem (index))
        callback->openNewsLink (item->navigateToURL, index);
    // The count goes out whether or not the index matched an item.
    callback->newsCountChanged ((int) displayed.size(), 0);
}

void SxNewsController::popoverDismissed (SxPopoverComboBox*)
{
    if (callback != nullptr)
        callback->newsCountChanged ((int) displayed.size(), 0);
}
