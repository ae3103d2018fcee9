/*
 * Paints a tab whose fill depends on the mouse state, with a chevron over it that follows pointsUp
 * and the enabled state.
 */
#include "panels/presets/SxExpandTabButton.h"

SxExpandTabButton::SxExpandTabButton (const juce::String& name) : juce::Button (name) {}

void SxExpandTabButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const auto area = getLocalBounds().toFloat();
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // The shape runs 6 pixels below the button, so only its top corners show rounded.
    juce::Path tab;
    tab.addRoundedRectangle (x, y, w, h + 6.0f, 6.0f, 6.0f, true, true, false, false);
    // Pressed wins over hover; at rest the fill is fully transparent and only the chevron shows.
    const float alpha = isButtonDown ? 0.15f : (isMouseOver ? 0.07f : 0.0f);
    g.setColour (juce::Colour (fillColour).withAlpha (alpha));
    g.fillPath (tab);

    // Since y grows downwards, a height of 20 with pointsUp puts the chevron's ends at y 14 and
    // its tip at 8.
    const float d = pointsUp ? -3.0f : 3.0f;
    const float cx = x + w * 0.5f, cy = y + h * 0.5f + 1.0f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 6.0f, cy - d);
    chevron.lineTo (cx, cy + d);
    chevron.lineTo (cx + 6.0f, cy - d);
    g.setColour (juce::Colour (isEnabled() ? chevronColour : disabledChevronColour));
    g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
