/*
 * Stacks two layers that ignore the mouse, a dark grey ground and the button's normal image, to
 * make the square preview.
 */
#include "ui/kit/lists/ImageListButtonHoverOverComponent.h"

#include "ui/kit/base/ColorComponent.h"
#include "ui/kit/lists/ImageListButton.h"
#include "ui/kit/base/SxImageComponent.h"

ImageListButtonHoverOverComponent::ImageListButtonHoverOverComponent (const juce::String& name,
                                                                      ImageListButton& button)
{
    setName (name);
    setSize (300, 300);

    auto* background = new ColorComponent();
    background->colour = juce::Colour (52, 52, 52);
    background->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (background, -1);
    sx::setBounds (*background, "0, 0, left + parent.width, top + parent.height");

    // Added after the background, so it lies in front of it; stretchToFit fills the whole square
    // and does not keep the image's proportions.
    auto* picture = new SxImageComponent ({});
    picture->setImage (button.getNormalImage(), juce::RectanglePlacement::stretchToFit);
    picture->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (picture, -1);
    sx::setBounds (*picture, "0, 0, parent.width, parent.height");
}

ImageListButtonHoverOverComponent::~ImageListButtonHoverOverComponent() = default;
