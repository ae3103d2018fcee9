/*
 * Paints the disclosure triangle around the button's centre, pointing down when the toggle state
 * is on and right when it is off, and darker under the mouse or while pressed.
 */
#include "panels/layers/SubLayerDisclosureButton.h"

void SubLayerDisclosureButton::paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown)
{
    auto colour = juce::Colour (81, 196, 212);
    if (mouseOver || buttonDown)
    {
        // Each channel divided by 1.15.
        const auto darker = [] (juce::uint8 c) {
            // The cast drops the fraction, so 81, 196, 212 becomes 70, 170, 184.
            return (juce::uint8) ((float) c / 1.15f);
        };
        colour = juce::Colour (darker (colour.getRed()), darker (colour.getGreen()), darker (colour.getBlue()));
    }
    const juce::Point<float> c ((float) getWidth() / 2.0f, (float) getHeight() / 2.0f);
    juce::Path triangle;
    if (getToggleState())
        triangle.addTriangle (c.x - 4.0f, c.y - 2.0f, c.x + 4.0f, c.y - 2.0f, c.x, c.y + 3.0f);
    else
        triangle.addTriangle (c.x - 2.0f, c.y - 4.0f, c.x - 2.0f, c.y + 4.0f, c.x + 3.0f, c.y);
    g.setColour (colour);
    g.fillPath (triangle);
}
