/*
 * Picks one notification to show, opens it in a call-out and records its id once it closes. A
 * check prefers a reminder from disk over the feed, a worker thread does the downloading, and
 * handleAsyncUpdate decides on the message thread whether to show the result. The worker and the
 * image button hold bare pointers to the current record, so the worker is joined and the listener
 * removed before that record goes.
 */
#include "services/SxAdvertisementClass.h"

#include "core/GenericAppComponent.h"
#include "platform/AppPaths.h"
#include "services/SxKorvoNotification.h"
#include "services/SxSetupKorvoNotifications.h"
#include "services/SxWebFetcher.h"
#include "ui/kit/buttons/SxImageButton.h"
#include "ui/kit/dialogs/SxCallOutBox.h"

namespace
{
bool readSet (const juce::File& file, SxPropertySet& set) { return SxWebFetcher::readPropertySetFile (file, set); }
} // namespace

SxAdvertisementClass::SxAdvertisementClass()
{
    setName ("advertisementController");
    baseFolder = getBaseFolder();
    if (auto* app = GenericAppComponent::getInstance())
        bundleIdentifier = app->getBundleIdentifier();
}

SxAdvertisementClass::~SxAdvertisementClass()
{
    // The flag is set first because the fetches receive it through cancel, so a running download
    // can end early and the unlimited wait in stopThread stays short. The worker and the button
    // must be dealt with here: current is declared after them and is therefore destroyed before
    // them.
    closing = true;
    cancelPendingUpdate();
    if (thread != nullptr)
        thread->stopThread (-1);
    if (callOut != nullptr)
        if (auto* app = GenericAppComponent::getInstance())
            app->dismissModalOverlay (callOut.get());
    callOut.reset();
    removeNotificationContent();
}

juce::File SxAdvertisementClass::getBaseFolder() const
{
    auto* app = GenericAppComponent::getInstance();
    return app != nullptr ? app->getDataFolder() : sx::AppPaths::dataFolder();
}

juce::String SxAdvertisementClass::getNotificationFeedURL()
{
    auto* app = GenericAppComponent::getInstance();
    auto* settings = app != nullptr ? app->getUserSettings() : nullptr;
    const juce::String host = settings != nullptr ? settings->getValue ("makerWebHost", "www.korvolab.example")
                                                  : juce::String ("www.korvolab.example");
    const auto fallback = "https://" + host + "/notify/MacOS.korvoNotification";
    return settings != nullptr ? settings->getValue ("notificationFeedURL", fallback) : fallback;
}

juce::Point<int> SxAdvertisementClass::contentSizeFor (int w, int h)
{
    if (w <= 0 || h <= 0)
        return { 1, 1 };
    // The width is tried at 512 first: 1024 x 256 gives 512 x 128 and returns 513 x 129. A tall
    // 300 x 600 gives a height of 1024, so the height becomes 512 and the width 300 * 512 / 600 =
    // 256, returning 257 x 513. Small pictures grow too: 100 x 50 returns 513 x 257.
    int height = h * 512 / w, width = 512;
    if (height >= 513)
    {
        height = 512;
        width = w * 512 / h;
    }
    return { width + 1, height + 1 };
}

juce::File SxAdvertisementClass::reminderFile (const SxKorvoNotification& record, const juce::String& extension) const
{
    // The id comes from a document and becomes part of a path, so one that is not a plain name
    // yields an empty File, on which the callers' existence test and deletes find nothing.
    if (! record.hasPlainIdentifier())
        return {};
    return baseFolder.getChildFile ("RemindNotifications").getChildFile (record.notificationID + extension);
}

juce::Array<juce::File> SxAdvertisementClass::findReminderFiles()
{
    return baseFolder.getChildFile ("RemindNotifications").findChildFiles (juce::File::findFiles, true, "*.korvoNotification");
}

void SxAdvertisementClass::loadReminders()
{
    for (auto& file : findReminderFiles())
    {
        SxPropertySet set;
        if (! readSet (file, set))
            continue;
        auto record = std::make_unique<SxKorvoNotification> (juce::String(), callback, this);
        record->readFromPropertySet (set);
        record->isReminder = true;
        record->bundleIdentifier = bundleIdentifier;
        record->cancel = &closing;
        reminders.push_back (std::move (record));
    }
}

void SxAdvertisementClass::checkForNotification()
{
    // One check and one call-out at a time; a check whose update is still
    // due counts as running (a second one would drop its reminder unseen).
    if (thread != nullptr || callOut != nullptr || isUpdatePending())
        return;
    baseFolder = getBaseFolder();
    if (firstCheck)
    {
        loadReminders();
        firstCheck = false;
    }
    const auto url = getNotificationFeedURL();
    // An empty address stops here, before a reminder is taken, so loaded reminders stay queued.
    if (url.isEmpty())
        return;
    current = std::make_unique<SxKorvoNotification> (url, callback, this);
    current->bundleIdentifier = bundleIdentifier;
    current->cancel = &closing;

    if (! reminders.empty())
    {
        current = std::move (reminders.back());
        reminders.pop_back();
        const auto picture = reminderFile (*current, ".korvoPicture");
        // The size is checked before loading, so an oversized file is not read into memory.
        if (picture.existsAsFile() && picture.getSize() <= (juce::int64) SxWebFetcher::maxImageBytes)
        {
            juce::MemoryBlock bytes;
            if (picture.loadFileAsData (bytes))
                if (auto image = SxWebFetcher::decodeImage (bytes.getData(), bytes.getSize()); image.isValid())
                    current->image = image;
        }
        // Both files go before anything is shown, so a reminder gets a single attempt: if its
        // picture then fails to arrive, the next run does not find it again.
        reminderFile (*current, ".korvoNotification").deleteFile();
        picture.deleteFile();
        // A reminder without its picture fetches it like the feed does.
        if (current->image.isValid())
        {
            // With the picture present, preparePicture fetches nothing here on the message thread;
            // it sets ready, which handleAsyncUpdate tests. A refused reminder ends this check
            // without asking the feed.
            if (current->preparePicture (hasBeenSeen (current.get())))
                triggerAsyncUpdate();
            return;
        }
    }
    thread = std::make_unique<SxSetupKorvoNotifications> (current.get(), this, false);
    thread->startThread();
}

void SxAdvertisementClass::handleAsyncUpdate()
{
    if (thread != nullptr)
    {
        thread->stopThread (-1);
        thread.reset();
    }
    if (current == nullptr || callOut != nullptr)
        return;
    // An empty id is refused because markSeen cannot record it, and the notification would return
    // on later checks.
    if (! current->ready || hasBeenSeen (current.get()) || ! current->image.isValid() || current->notificationID.isEmpty())
        return;
    showNotification (current.get());
}

void SxAdvertisementClass::showNotification (SxKorvoNotification* record)
{
    auto* app = GenericAppComponent::getInstance();
    if (record == nullptr || app == nullptr || callOut != nullptr)
        return;
    const auto size = contentSizeFor (record->image.getWidth(), record->image.getHeight());
    content = std::make_unique<juce::Component>();
    content->setSize (size.x, size.y);
    imageButton = std::make_unique<SxImageButton> ("mainImageButton");
    imageButton->setImages (false, true, true, record->image, 1.0f, {}, record->image, 1.0f, {}, record->image, 1.0f, {});
    imageButton->addListener (record);
    content->addAndMakeVisible (imageButton.get());
    imageButton->setBounds (content->getLocalBounds());

    juce::Rectangle<int> target;
    if (auto* products = app->getProductsButton())
        target = app->getLocalArea (products, products->getLocalBounds());
    callOut = std::make_unique<SxCallOutBox> (*content, target, app, false);
    callOut->client = this;
    app->showModalOverlay (callOut.get(), false);
}

void SxAdvertisementClass::controlChanged (juce::Component* source)
{
    if (source != nullptr && source == callOut.get())
        closeNotification();
}

void SxAdvertisementClass::closeNotificationLater()
{
    // Closing deletes the button whose click is still being handled, so it waits for a later
    // message; the SafePointer covers this component being deleted in between.
    juce::Component::SafePointer<SxAdvertisementClass> self (this);
    juce::MessageManager::callAsync ([self] {
        if (self != nullptr)
            self->closeNotification();
    });
}

void SxAdvertisementClass::removeNotificationContent()
{
    if (imageButton != nullptr && current != nullptr)
        imageButton->removeListener (current.get());
    if (content != nullptr)
        content->removeAllChildren();
    imageButton.reset();
    content.reset();
}

void SxAdvertisementClass::closeNotification()
{
    // An id is recorded on closing, not on showing: a feed notification still open when the
    // program ends can appear again.
    if (current != nullptr)
        markSeen (current.get());
    // Moving the box out first leaves callOut null, so a report arriving through controlChanged
    // during the dismissal does not close a second time.
    auto box = std::move (callOut);
    if (box != nullptr)
        if (auto* app = GenericAppComponent::getInstance())
            app->dismissModalOverlay (box.get());
    box.reset();
    removeNotificationContent();
}

bool SxAdvertisementClass::hasBeenSeen (const SxKorvoNotification* record) const
{
    SxPropertySet set;
    return record != nullptr && record->notificationID.isNotEmpty()
           && readSet (baseFolder.getChildFile ("Notifications/notification.plist"), set)
           && set.getBoolValue (record->notificationID, false);
}

void SxAdvertisementClass::markSeen (const SxKorvoNotification* record)
{
    if (record == nullptr)
        return;
    // The files go even when the feed supplied the record, since a waiting reminder may carry the
    // same id.
    reminderFile (*record, ".korvoPicture").deleteFile();
    reminderFile (*record, ".korvoNotification").deleteFile();
    if (record->notificationID.isEmpty())
        return;
    const auto file = baseFolder.getChildFile ("Notifications/notification.plist");
    SxPropertySet set;
    // Earlier ids are read back first because the whole file is rewritten; with no file yet, the
    // set starts empty.
    readSet (file, set);
    set.setValue (record->notificationID, true);
    file.getParentDirectory().createDirectory();
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    if (auto xml = set.createXml())
        xml->writeTo (file, format);
}
