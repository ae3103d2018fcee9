/*
 * Lays out the message text afresh on each paint and draws it over the component's whole area,
 * without filling any background behind it.
 */
#include "ui/kit/dialogs/SxAlertPaintComponent.h"

SxAlertPaintComponent::SxAlertPaintComponent() = default;

void SxAlertPaintComponent::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    g.setColour (juce::Colour (250, 250, 250));
    g.setFont (juce::Font (17.0f));

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (g.getCurrentFont(), text, 0.0f, 0.0f, (float) getWidth(), (float) getHeight(),
                          juce::Justification::left, 8, 1.0f);
    glyphs.draw (g);
}
