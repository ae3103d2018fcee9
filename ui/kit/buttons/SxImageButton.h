#pragma once
#include "ui/kit/base/SxUpdateComponent.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** A named image button; base of the toolbar and checkbox buttons. Owns its
    children. */
class SxImageButton : public juce::ImageButton,
                      public SxUpdateComponent
{
public:
    explicit SxImageButton (const juce::String& name);
    ~SxImageButton() override;

    void updateComponent() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxImageButton)
};
