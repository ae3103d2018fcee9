/*
 * Builds the panel's shapes whenever the size changes and paints them from the stored paths.
 * rebuildShape derives the outline, title band and lower band from getPanelArea and the component
 * size, and paint layers shadow, panel, bands and outline in that order.
 */
#include "ui/kit/base/SxRoundedComponent.h"

namespace
{
constexpr float cornerSize = 10.0f;

void addRoundedPanel (juce::Path& path, juce::Rectangle<float> r, juce::Rectangle<float> maxArea)
{
    // A speech bubble without an arrow is a rounded rectangle whose corners
    // never exceed half the panel.
    const float corner = juce::jmin (cornerSize, r.getWidth() * 0.5f, r.getHeight() * 0.5f);
    path.addBubble (r, maxArea, { 0.0f, 0.0f }, corner, 0.0f);
}
} // namespace

SxRoundedComponent::SxRoundedComponent (const juce::String& name, int fillTitle, int, int styleIn, int lower, float)
    : SxComponent (name), fillTitleBand (fillTitle != 0), style ((uint8_t) styleIn), lowerBand (lower != 0)
{
    // During construction this runs this class's version even if a subclass overrides it; the
    // override takes effect from later calls such as resized.
    rebuildShape();
}

juce::Rectangle<float> SxRoundedComponent::getPanelArea() const
{
    // At 300 x 200, style 0 gives a panel of 296 x 196 at (2, 2), and other styles give 240 x 140
    // at (30, 30).
    const float inset = style == 0 ? 2.0f : 30.0f;
    return { inset, inset, juce::jmax (0.0f, (float) getWidth() - 2.0f * inset),
             juce::jmax (0.0f, (float) getHeight() - 2.0f * inset) };
}

void SxRoundedComponent::rebuildShape()
{
    repaint();
    outlinePath.clear();
    titleBandPath.clear();
    lowerBandPath.clear();

    const auto panel = getPanelArea();
    const auto local = getLocalBounds().toFloat();

    if (! panel.isEmpty())
    {
        addRoundedPanel (outlinePath, panel, local);
        addRoundedPanel (titleBandPath, panel.withHeight (25.0f), local);
    }

    // The band ends 30 px above the component's bottom edge: with a height of 200 it covers y 140
    // to 170.
    lowerBandPath.addRectangle (25.0f, (float) (getHeight() - 30 - lowerBandHeight),
                                (float) getWidth() - 50.0f, (float) lowerBandHeight);

    // The shadow is rendered once, at the first non-empty size; paint scales that picture to the
    // current bounds.
    if (style == 1 && getWidth() > 0 && getHeight() > 0 && ! shadowImage.isValid())
    {
        shadowImage = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Graphics sg (shadowImage);
        juce::DropShadow (juce::Colours::black, 25, {}).drawForPath (sg, outlinePath);
    }
}

void SxRoundedComponent::resized()
{
    rebuildShape();
}

void SxRoundedComponent::paint (juce::Graphics& g)
{
    if (style == 1 && shadowImage.isValid())
        g.drawImage (shadowImage, getLocalBounds().toFloat());

    g.setColour (juce::Colour (0xFF353535));
    g.fillPath (outlinePath);

    if (lowerBand)
    {
        // The band starts at x = 25, which is 5 px outside a panel inset by 30, so the clip trims
        // it to the panel.
        g.reduceClipRegion (outlinePath);
        g.setColour (juce::Colour (0xFF3D3D3D));
        g.fillPath (lowerBandPath);
        g.reduceClipRegion (getLocalBounds());
    }

    if (fillTitleBand)
    {
        g.setColour (juce::Colour (77, 77, 77));
        g.fillPath (titleBandPath);
    }

    // The outline comes last so that the fills do not cover the inner half of its stroke.
    g.setColour (juce::Colour (0xCCFFFFFF));
    g.strokePath (outlinePath, juce::PathStrokeType (strokeThickness, juce::PathStrokeType::mitered,
                                                     juce::PathStrokeType::butt));
}
