/*
 * Builds the enlarged view of one preset thumbnail from three layers: a dark background, the
 * picture and the caption. Picture and caption are taken from the button once, in the constructor,
 * so later changes to the button do not show here. The button itself is not owned.
 */
#include "panels/presets/PresetImageButtonHoverOverComponent.h"

#include "panels/presets/PresetImageListButton.h"
#include "ui/kit/base/ColorComponent.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/base/SxImageComponent.h"

PresetImageButtonHoverOverComponent::PresetImageButtonHoverOverComponent (const juce::String& name,
                                                                          PresetImageListButton* buttonToShow)
    : button (buttonToShow)
{
    setName (name);
    setSize (side, side);

    // Children belong to this kit component.
    auto* background = new ColorComponent();
    background->colour = juce::Colour (52, 52, 52);
    background->setInterceptsMouseClicks (false, false);
    sx::addAndMakeVisible (*this, background, -1);
    sx::setBounds (*background, "0, 0, left + parent.width, top + parent.height");

    auto* picture = new SxImageComponent ({});
    // Without a button the pop-over still gets its layers, with an empty picture and no caption
    // text.
    if (button != nullptr)
        picture->setImage (button->getNormalImage(), juce::RectanglePlacement::stretchToFit);
    picture->setInterceptsMouseClicks (false, false);
    sx::addAndMakeVisible (*this, picture, -1);
    sx::setBounds (*picture, "0, 22, parent.width, parent.height");

    auto* caption = new juce::Label ("presetHoverOverLabel");
    if (button != nullptr && button->captionLabel != nullptr)
        caption->setText (button->captionLabel->getText(), juce::dontSendNotification);
    caption->setFont (juce::Font (17.0f));
    caption->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    caption->setMinimumHorizontalScale (1.0f);
    caption->setJustificationType (juce::Justification::centredTop);
    sx::addAndMakeVisible (*this, caption, -1);
    // The last two expressions are the right and bottom edges. With a side of 300 the caption runs
    // from 25 to 275 across and from 3 to 48 down, so it overlaps the top of the picture, which
    // starts at 22.
    sx::setBounds (*caption, "(parent.width / 2) - (250 / 2), 3, left + 250, top + 45");
}

PresetImageButtonHoverOverComponent::~PresetImageButtonHoverOverComponent() = default;
