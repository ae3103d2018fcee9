/*
 * Restyles JUCE's colour selector from outside, by finding its preview and sliders among the
 * children the base constructor made. The constructor hides the preview and names the sliders;
 * paint then uses the bounds the framework gives them to draw the checkerboard and the labels.
 */
#include "ui/kit/controls/SxColorSelector.h"

namespace
{
int selectorFlags (bool alpha)
{
    int flags = juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders
                | juce::ColourSelector::showColourspace;
    if (alpha)
        flags |= juce::ColourSelector::showAlphaChannel;
    return flags;
}
} // namespace

SxColorSelector::SxColorSelector (bool showAlpha)
    : juce::ColourSelector (selectorFlags (showAlpha), 4, 7), alpha (showAlpha)
{
    // The framework's preview child (the first) writes the colour's text over
    // itself: it stays hidden, laid out by the framework, and its area is
    // painted here instead.
    if (auto* first = getChildComponent (0); first != nullptr && dynamic_cast<juce::Slider*> (first) == nullptr)
    {
        preview = first;
        preview->setVisible (false);
    }

    // Names go by child order, so this list must match the framework's slider order and have an
    // entry for each slider.
    const char* names[] = { "Red", "Green", "Blue", "Alpha" };
    int i = 0;
    for (auto* slider : getComponentSliders())
    {
        slider->setTextBoxStyle (juce::Slider::TextBoxLeft, false, 40, 20);
        slider->setName (names[i++]);
    }
}

juce::Array<juce::Slider*> SxColorSelector::getComponentSliders() const
{
    juce::Array<juce::Slider*> sliders;
    for (auto* child : getChildren())
        if (auto* s = dynamic_cast<juce::Slider*> (child))
            sliders.add (s);
    return sliders;
}

juce::Rectangle<int> SxColorSelector::getPreviewArea() const
{
    return preview != nullptr ? preview->getBounds() : juce::Rectangle<int>();
}

void SxColorSelector::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (52, 52, 52));

    const auto previewArea = getPreviewArea();
    if (! previewArea.isEmpty())
    {
        auto colour = getCurrentColour();
        // An opaque colour makes both kinds of square equal, giving a plain patch. Black at half
        // alpha instead gives greys of about 128 and 111.
        if (! alpha)
            colour = colour.withAlpha (1.0f);
        g.fillCheckerBoard (previewArea.toFloat(), 10.0f, 10.0f, juce::Colour (0xffdddddd).overlaidWith (colour),
                            juce::Colours::white.overlaidWith (colour));
    }

    g.setColour (findColour (labelTextColourId));
    g.setFont (11.0f);
    for (auto* slider : getComponentSliders())
        if (slider->isVisible())
            g.drawText (slider->getName() + ":", 0, slider->getY(), slider->getX() - 8, slider->getHeight(),
                        juce::Justification::centredRight, false);
}
