/*
 * Paints a label's background, text and one-pixel outline without dimming anything for a disabled
 * label; only while the label is being edited does the enabled state take part, in the choice of
 * outline colour.
 */
#include "ui/kit/lookandfeel/SxNoDisableButton.h"

void SxNoDisableButton::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (! label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId));
        g.setFont (font);

        const auto border = label.getBorderSize();
        const int hb = border.getLeft(), vb = border.getTop();
        // At most as many lines are used as whole font heights fit: a label 40 high with a font of
        // 15 gets 2, and a label lower than its font still gets 1.
        g.drawFittedText (label.getText(), hb, vb, label.getWidth() - 2 * hb, label.getHeight() - 2 * vb,
                          label.getJustificationType(),
                          juce::jmax (1, (int) ((float) label.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());

        g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds(), 1);
}

SxNoDisableButton& SxNoDisableButton::getShared()
{
    // Components it draws may outlive any owner we could give it.
    static auto* shared = new SxNoDisableButton();
    return *shared;
}
