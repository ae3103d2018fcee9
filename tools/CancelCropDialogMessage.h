#pragma once
// Escape on the crop panel, delivered after the key event has returned: the
// panel's former call-out box is dismissed as a click outside it would, so
// its owner drops the panel and the unedited photo without cropping.
#include <juce_gui_basics/juce_gui_basics.h>

class CropController;

class CancelCropDialogMessage : public juce::CallbackMessage
{
public:
    /** owner: the panel's owner as a component (may be null); box: the panel's
        parent before it removed itself. */
    CancelCropDialogMessage (juce::Component* owner, CropController* panel, juce::Component* box);

    void messageCallback() override;

private:
    juce::Component::SafePointer<juce::Component> owner;
    juce::Component::SafePointer<CropController> panel;
    juce::Component::SafePointer<juce::Component> box;
};
