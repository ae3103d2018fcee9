#pragma once
// The maker's notifications: an invisible component that shows one picture
// at a time, at most once per id, in a call-out at the products button;
// pending reminder files come first, then the feed.
#include "services/SxAdvertisementCallback.h"
#include "ui/kit/base/SxControlChangedCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

class SxCallOutBox;
class SxImageButton;
class SxKorvoNotification;
class SxSetupKorvoNotifications;

class SxAdvertisementClass : public juce::Component,
                             public juce::AsyncUpdater,
                             public SxControlChangedCallback
{
public:
    SxAdvertisementClass();
    ~SxAdvertisementClass() override;

    void handleAsyncUpdate() override;
    virtual juce::Array<juce::File> findReminderFiles();
    virtual void loadReminders();
    virtual void showNotification (SxKorvoNotification* record);
    /** Starts a check unless one runs or a notification is shown. */
    virtual void checkForNotification();
    virtual void removeNotificationContent();
    virtual void closeNotification();
    /** The dismissal of the shown call-out. */
    void controlChanged (juce::Component* source) override;
    virtual bool hasBeenSeen (const SxKorvoNotification* record) const;
    virtual void markSeen (const SxKorvoNotification* record);
    /** The feed address: the setting "notificationFeedURL", else the maker's host's feed. */
    virtual juce::String getNotificationFeedURL();

    /** Closes after the current event (the picture's click). */
    void closeNotificationLater();
    /** The content size for a w x h picture: fitted within 512 x 512, plus 1. */
    static juce::Point<int> contentSizeFor (int w, int h);

    juce::File getBaseFolder() const;
    bool isShowing() const noexcept { return callOut != nullptr; }
    bool isChecking() const noexcept { return thread != nullptr; }
    juce::Component* getContent() const noexcept { return content.get(); }
    int getNumPendingReminders() const noexcept { return (int) reminders.size(); }

    SxAdvertisementCallback* callback = nullptr; ///< not owned

private:
    juce::File reminderFile (const SxKorvoNotification& record, const juce::String& extension) const;

    std::unique_ptr<juce::Component> content;
    std::unique_ptr<SxImageButton> imageButton;
    std::unique_ptr<SxCallOutBox> callOut;
    std::unique_ptr<SxSetupKorvoNotifications> thread;
    bool firstCheck = true;
    std::atomic<bool> closing { false };
    std::unique_ptr<SxKorvoNotification> current;
    std::vector<std::unique_ptr<SxKorvoNotification>> reminders;
    juce::File baseFolder;
    juce::String bundleIdentifier;

    JUCE_DECLARE_NON_COPYABLE (SxAdvertisementClass)
};
