#pragma once
#include "ui/kit/base/SxColorComponent.h"

class ImageListButton;

/** The 300 x 300 preview of a thumbnail shown in a call-out box while the
    mouse is over it; owned by its button. */
class ImageListButtonHoverOverComponent : public SxColorComponent
{
public:
    ImageListButtonHoverOverComponent (const juce::String& name, ImageListButton& button);
    ~ImageListButtonHoverOverComponent() override;

private:
    JUCE_DECLARE_NON_COPYABLE (ImageListButtonHoverOverComponent)
};
