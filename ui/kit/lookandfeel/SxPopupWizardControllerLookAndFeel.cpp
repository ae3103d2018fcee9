/*
 * Draws a label as wrapped text between equal side margins, with text and outline at half strength
 * when the label is disabled; while it is edited the text is left out.
 */
#include "ui/kit/lookandfeel/SxPopupWizardControllerLookAndFeel.h"

void SxPopupWizardControllerLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (! label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);
        const auto border = label.getBorderSize();

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        // The y argument is the first line's baseline, so the font's ascent puts the top of that
        // line at the label's top edge; the top border is not used.
        g.drawMultiLineText (label.getText(), border.getLeft(), (int) font.getAscent(),
                             label.getWidth() - 2 * border.getLeft());
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}
