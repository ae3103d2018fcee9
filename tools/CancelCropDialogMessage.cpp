#include "tools/CancelCropDialogMessage.h"

#include "tools/CropController.h"
#include "ui/kit/dialogs/SxCallOutBox.h"

CancelCropDialogMessage::CancelCropDialogMessage (juce::Component* o, CropController* p, juce::Component* b)
    : owner (o), panel (p), box (b)
{
}

void CancelCropDialogMessage::messageCallback()
{
    // Escape drops the crop: the box reports a dismissal, on which its owner
    // frees the panel and the unedited photo, as after a click outside it.
    if (auto* callOut = dynamic_cast<SxCallOutBox*> (box.getComponent()))
        if (! callOut->isDismissed())
            callOut->inputAttemptWhenModal();
}
