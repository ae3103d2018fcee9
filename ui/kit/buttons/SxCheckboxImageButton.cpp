/*
 * Places the box picture at the left of the button and draws the one for the current mouse state.
 * The rectangle is worked out from the normal image whichever picture is drawn, so hovering or
 * pressing does not move the box.
 */
#include "ui/kit/buttons/SxCheckboxImageButton.h"

SxCheckboxImageButton::SxCheckboxImageButton (const juce::String& name) : SxImageButton (name) {}

juce::Rectangle<int> SxCheckboxImageButton::getBoxImageBounds() const
{
    const auto im = getNormalImage();

    if (! im.isValid())
        return {};

    // Images are always rescaled with kept proportions here: fit, then put
    // at the left edge, centred vertically.
    int w = getWidth(), h = getHeight();
    const float imRatio = (float) im.getHeight() / (float) im.getWidth();
    const float destRatio = w > 0 ? (float) h / (float) w : 0.0f;
    int newW, newH;

    // An image relatively taller than the button is limited by the height, otherwise by the width.
    // A square image in a 190 x 31 button fits as 31 x 31.
    if (imRatio > destRatio)
    {
        newW = juce::roundToInt ((float) h / imRatio);
        newH = h;
    }
    else
    {
        newW = w;
        newH = juce::roundToInt ((float) w * imRatio);
    }

    int x = 0;
    int y = (h - newH) / 2;

    // Shrinking about the centre of the fitted area turns 31 x 31 into 20 x 20 at (6, 6).
    const int shrunkW = juce::roundToInt ((float) newW * 0.65f);
    const int shrunkH = juce::roundToInt ((float) newH * 0.65f);
    x += juce::roundToInt ((float) (newW - shrunkW) * 0.5f);
    y += juce::roundToInt ((float) (newH - shrunkH) * 0.5f);
    return { x, y, shrunkW, shrunkH };
}

void SxCheckboxImageButton::paintButton (juce::Graphics& g, bool, bool)
{
    juce::Image im;

    if (isDown() || getToggleState())
        im = getDownImage();
    else if (isOver())
        im = getOverImage();
    else
        im = getNormalImage();

    if (! im.isValid())
        return;

    const auto r = getBoxImageBounds();
    // The checkbox sets every state to opacity 1 without overlays.
    getLookAndFeel().drawImageButton (g, &im, r.getX(), r.getY(), r.getWidth(), r.getHeight(),
                                      juce::Colours::transparentBlack, 1.0f, *this);
}
