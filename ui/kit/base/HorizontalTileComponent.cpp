/*
 * Reads the images and the component's size afresh at each paint, so a replaced image shows at the
 * next repaint.
 */
#include "ui/kit/base/HorizontalTileComponent.h"

HorizontalTileComponent::HorizontalTileComponent (const juce::Image& l, const juce::Image& m, const juce::Image& r)
    : left (l), middle (m), right (r)
{
}

HorizontalTileComponent::~HorizontalTileComponent() = default;

void HorizontalTileComponent::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    const int capL = (int) ((float) left.getWidth() * 0.5f);
    const int capR = (int) ((float) right.getWidth() * 0.5f);
    const int w = getWidth(), h = getHeight();

    auto drawWhole = [&g] (const juce::Image& image, int x, int width, int height) {
        // An invalid image or an empty span is skipped, leaving a gap.
        if (image.isValid() && width > 0 && height > 0)
            g.drawImage (image, x, 0, width, height, 0, 0, image.getWidth(), image.getHeight());
    };
    drawWhole (left, 0, capL, h);
    // Caps of 6 px in a width of 100 leave 88 for the middle.
    drawWhole (middle, capL, w - capL - capR, h);
    drawWhole (right, w - capR, capR, h);
}
