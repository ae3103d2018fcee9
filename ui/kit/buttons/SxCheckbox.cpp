/*
 * Builds a checkbox from an image button and a caption, and keeps its state in the picture the
 * button shows. The constructor prepares an unchecked and a checked image, setBoxImages swaps
 * them, and getToggleState tells the state by which one is the normal image. A click swaps the
 * images first and then notifies the client.
 */
#include "ui/kit/buttons/SxCheckbox.h"
#include "ui/kit/buttons/SxCheckboxImageButton.h"
#include "ui/kit/base/SxKitArtwork.h"

namespace
{
const juce::Colour boxTurquoise (0xFF51C4D4);
}

SxCheckbox::SxCheckbox (const juce::String& name, const juce::String& title, SxControlChangedCallback* clientIn)
    : SxComponent ("")
{
    setName (name);
    client = clientIn;
    juce::Component::setBounds (0, 0, 190, 31);

    uncheckedImage = makeBoxImage (SxKitArtwork::get ("checkboxUnchecked.png"), false);
    checkedImage = makeBoxImage (SxKitArtwork::get ("checkboxChecked.png"), true);

    box = new SxCheckboxImageButton (name);
    addAndMakeVisible (box, -1);
    sx::setBounds (*box, "0,0, parent.width, parent.height");
    box->setName (name);
    setBoxImages (false);
    box->addListener (this);

    const float fontHeight = 11.0f;
    const int halfHeight = (int) fontHeight / 2;
    captionLabel = new juce::Label ("SxPanelComponentTitleLabel", title);
    captionLabel->setColour (juce::Label::textColourId, juce::Colour (240, 240, 240));
    addAndMakeVisible (captionLabel, -1);
    captionLabel->setFont (juce::Font (fontHeight));
    captionLabel->setSize (getWidth(), 23);
    // At the default height of 31 the caption starts at about x = 26, just right of the box, with
    // its top at (15.5 - 1) - (31 - 5) / 2 = 1.5.
    sx::setBounds (*captionLabel, "parent.height * 0.65 + 6, (parent.height/2-1) - (parent.height - "
                                      + juce::String (halfHeight) + ")/2 , parent.width, parent.height");
    captionLabel->setJustificationType (juce::Justification::left);
    captionLabel->setInterceptsMouseClicks (false, false);

    // The box spans the whole component, so a click on the caption toggles it too.
    box->toFront (false);
}

juce::Image SxCheckbox::makeBoxImage (const juce::Image& source, bool checked)
{
    if (! source.isValid())
        return {};

    // The conversion can hand back the same shared pixels when the source is already ARGB; without
    // the duplication the cached artwork itself would be painted over.
    auto image = source.convertedToFormat (juce::Image::ARGB);
    image.duplicateIfShared();

    if (! checked)
    {
        juce::Graphics g (image);
        g.setColour (boxTurquoise);
        g.drawRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (0, image.getWidth() - 2),
                                (float) juce::jmax (0, image.getHeight() - 2), 2.0f, 2.0f);
        return image;
    }

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // Brightness up to 0.2 stays fully turquoise, 0.6 gives t = 0.5, an even mix, and 1.0
            // gives white. The pixel keeps its alpha.
            const float t = juce::jlimit (0.0f, 1.0f, (pixel.getBrightness() - 0.2f) / 0.8f);
            image.setPixelAt (x, y, boxTurquoise.interpolatedWith (juce::Colours::white, t).withAlpha (pixel.getAlpha()));
        }

    return image;
}

void SxCheckbox::setBoxImages (bool checked)
{
    const auto& normal = checked ? checkedImage : uncheckedImage;
    const auto& down = checked ? uncheckedImage : checkedImage;
    // While pressed, the box previews the state that the click will lead to.
    box->setImages (false, true, true, normal, 1.0f, {}, normal, 1.0f, {}, down, 1.0f, {});
}

bool SxCheckbox::getToggleState() const
{
    // Image comparison tests for the same pixel data, not equal content, so the two pictures must
    // stay separate objects.
    return box->getNormalImage() == checkedImage;
}

void SxCheckbox::setToggleState (bool checked)
{
    setBoxImages (checked);
}

void SxCheckbox::buttonClicked (juce::Button*)
{
    // Switch before notifying, so that the client reads the new state.
    setBoxImages (! getToggleState());

    if (client != nullptr)
        client->controlChanged (this);
}
