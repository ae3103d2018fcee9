/*
 * Draws the button that shows the current preset group: an arrow picture on the left, the name
 * beside it, both dimmed by one opacity taken from the button's state.
 */
#include "panels/presets/PresetGroupButton.h"

#include "ui/kit/base/SxFonts.h"
#include "ui/kit/base/SxKitArtwork.h"

PresetGroupButton::PresetGroupButton (const juce::String& name)
    : juce::Button (name), arrow (SxKitArtwork::get ("presetGroupArrow.png"))
{
}

float PresetGroupButton::opacityFor (bool enabled, bool over, bool down)
{
    // The later tests override the earlier ones: a button both hovered and pressed gets 0.5, and a
    // disabled one gets 0.4 whatever the mouse does.
    float opacity = 1.0f;
    if (over)
        opacity = 0.75f;
    if (down)
        opacity = 0.5f;
    if (! enabled)
        opacity = 0.4f;
    return opacity;
}

void PresetGroupButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const float opacity = opacityFor (isEnabled(), isMouseOver, isButtonDown);
    if (arrow.isValid())
    {
        // The picture is drawn at half its pixel size, centred in the left 41 pixels.
        const auto size = SxKitArtwork::displayBounds (arrow);
        const auto area = size.withCentre (juce::Rectangle<int> (0, 0, 41, getHeight()).getCentre());
        g.setOpacity (opacity);
        g.drawImage (arrow, area.toFloat(), juce::RectanglePlacement::stretchToFit);
    }
    g.setColour (textColour.withMultipliedAlpha (opacity));
    g.setFont (juce::Font (SxFonts::getBold()).withHeight (14.0f));
    // The text runs from 38 to 4 pixels before the right edge; the lower limit keeps the width
    // from going negative on a button narrower than 42.
    g.drawFittedText (getButtonText(), 38, 0, juce::jmax (0, getWidth() - 42), getHeight(),
                      juce::Justification::centredLeft, 1, 0.8f);
}
