/*
 * Joins JUCE's image view to the kit's update interface, whose updateComponent does nothing here
 * since no model value is bound.
 */
#pragma once
#include "ui/kit/base/SxUpdateComponent.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** A named image view. Owns its children. */
class SxImageComponent : public juce::ImageComponent,
                         public SxUpdateComponent
{
public:
    explicit SxImageComponent (const juce::String& name);
    ~SxImageComponent() override;

    void updateComponent() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxImageComponent)
};
