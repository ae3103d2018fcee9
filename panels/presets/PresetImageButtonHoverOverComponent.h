#pragma once
#include "ui/kit/base/SxColorComponent.h"

class PresetImageListButton;

/** The hover pop-over's content: the thumbnail's picture, 300 x 300, under
    its caption. */
class PresetImageButtonHoverOverComponent : public SxColorComponent
{
public:
    PresetImageButtonHoverOverComponent (const juce::String& name, PresetImageListButton* button);
    ~PresetImageButtonHoverOverComponent() override;

    static constexpr int side = 300;

    PresetImageListButton* button;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetImageButtonHoverOverComponent)
};
