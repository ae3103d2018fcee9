/*
 * Builds an image button at half the pixel size of its artwork, with a separate label on top for
 * the caption, so the button's name can differ from the text shown.
 */
#include "ui/kit/dialogs/SxAlertButton.h"

#include "ui/kit/base/SxKitArtwork.h"

SxAlertButton::SxAlertButton (const juce::String& name, bool primary, const juce::String& captionName,
                              const juce::String& caption)
    : juce::ImageButton (name)
{
    const auto normal = SxKitArtwork::get (primary ? "alertButtonPrimary.png" : "alertButtonSecondary.png");
    const auto pressed = SxKitArtwork::get ("alertButtonPressed.png");
    const auto none = juce::Colours::transparentBlack;

    // The normal picture is slightly faded and becomes opaque under the mouse. The last argument,
    // an alpha threshold of 0, makes transparent parts of the picture clickable too.
    setImages (false, true, true, normal, 0.9f, none, normal, 1.0f, none, pressed, 1.0f, none, 0.0f);
    // Both kinds take their size from the primary picture, so they match.
    setSize (SxKitArtwork::get ("alertButtonPrimary.png").getWidth() / 2,
             SxKitArtwork::get ("alertButtonPrimary.png").getHeight() / 2);

    captionLabel = std::make_unique<juce::Label> (captionName, caption);
    captionLabel->setFont (juce::Font (12.0f));
    captionLabel->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    captionLabel->setSize (190, 23);
    addAndMakeVisible (*captionLabel);
    // Needs the label's size and its parent, so it comes after both.
    captionLabel->setCentreRelative (0.5f, 0.45f);
    captionLabel->setJustificationType (juce::Justification::centred);
    captionLabel->setInterceptsMouseClicks (false, false);
}

SxAlertButton::~SxAlertButton() = default;
