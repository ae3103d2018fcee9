/*
 * Prepares one notification on its own thread: the description is downloaded unless it is a
 * reminder, then the picture is prepared, and only then is the presenter woken.
 */
#include "services/SxSetupKorvoNotifications.h"

#include "services/SxAdvertisementClass.h"
#include "services/SxKorvoNotification.h"

SxSetupKorvoNotifications::SxSetupKorvoNotifications (SxKorvoNotification* record, SxAdvertisementClass* owner, bool seen)
    : juce::Thread (juce::String()), notification (record), presenter (owner), seenBefore (seen)
{
}

void SxSetupKorvoNotifications::run()
{
    if (! notification->isReminder)
        notification->downloadDescription();
    notification->preparePicture (seenBefore || presenter->hasBeenSeen (notification));
    presenter->triggerAsyncUpdate();
}
