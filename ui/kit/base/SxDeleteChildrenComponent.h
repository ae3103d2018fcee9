#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/** A plain container that deletes its children with itself (the image
    list's grid). */
class SxDeleteChildrenComponent : public juce::Component
{
public:
    explicit SxDeleteChildrenComponent (const juce::String& name = {});
    ~SxDeleteChildrenComponent() override;

private:
    JUCE_DECLARE_NON_COPYABLE (SxDeleteChildrenComponent)
};
