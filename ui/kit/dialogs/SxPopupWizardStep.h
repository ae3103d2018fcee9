#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/** One tip of a tour: its text, the component it points at (watched, so a
    target deleted before its tip comes is skipped) and whether its balloon
    sits only above or below the target. */
struct SxPopupWizardStep
{
    juce::String text;
    juce::Component::SafePointer<juce::Component> target;
    bool verticalPlacement = false;
};
