#pragma once
// Fetches one notification (document and picture) on a thread of its own;
// the presenter takes the record back after joining it.
#include <juce_core/juce_core.h>

class SxAdvertisementClass;
class SxKorvoNotification;

class SxSetupKorvoNotifications : public juce::Thread
{
public:
    SxSetupKorvoNotifications (SxKorvoNotification* record, SxAdvertisementClass* owner, bool seenBefore);
    void run() override;

private:
    SxKorvoNotification* notification;
    SxAdvertisementClass* presenter;
    bool seenBefore;
};
