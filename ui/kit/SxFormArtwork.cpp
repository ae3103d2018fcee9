/*
 * Draws the custom image slot's and the rebuild button's pictures with JUCE graphics and hands
 * them out by name. A request looks in JUCE's shared image cache first and, on a miss, picks a
 * drawing function by name and stores its result. Nothing is held here, so the cache decides how
 * long a picture lives.
 */
#include "ui/kit/SxFormArtwork.h"

namespace
{
const juce::Colour turquoise (84, 197, 213);

juce::Image drawAddImage()
{
    // Cleared to transparent, so the margin outside the rounded box stays see-through. The 6-pixel
    // inset leaves room for the 4-pixel stroke, which reaches 2 pixels beyond the box edge.
    juce::Image image (juce::Image::ARGB, 116, 116, true);
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat().reduced (6.0f);
    g.setColour (juce::Colour (58, 58, 62));
    g.fillRoundedRectangle (area, 12.0f);

    const float dashes[] = { 10.0f, 7.0f };
    juce::Path outline;
    outline.addRoundedRectangle (area, 12.0f);
    juce::Path dashed;
    // Yields the outlines of the dashes as a shape, 10 on and 7 off, which is why it is filled and
    // not stroked.
    juce::PathStrokeType (4.0f).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (juce::Colour (150, 150, 150));
    g.fillPath (dashed);

    // A plus sign: "add a picture".
    const auto c = area.getCentre();
    g.setColour (turquoise);
    g.fillRoundedRectangle (juce::Rectangle<float> (8.0f, 44.0f).withCentre (c), 4.0f);
    g.fillRoundedRectangle (juce::Rectangle<float> (44.0f, 8.0f).withCentre (c), 4.0f);
    return image;
}

juce::Image drawClose()
{
    juce::Image image (juce::Image::ARGB, 46, 46, true);
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat().reduced (3.0f);
    g.setColour (juce::Colour (40, 40, 44));
    g.fillEllipse (area);
    g.setColour (juce::Colour (220, 220, 220));
    g.drawEllipse (area, 3.0f);

    juce::Path cross;
    // The disc is 40 pixels across, so a 12-pixel inset leaves a 16-pixel square whose diagonals
    // form the cross.
    const auto inner = area.reduced (12.0f);
    cross.startNewSubPath (inner.getTopLeft());
    cross.lineTo (inner.getBottomRight());
    cross.startNewSubPath (inner.getTopRight());
    cross.lineTo (inner.getBottomLeft());
    g.strokePath (cross, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}

juce::Image drawWideButton (juce::Colour top, juce::Colour bottom, juce::Colour rim)
{
    juce::Image image (juce::Image::ARGB, 386, 62, true);
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat().reduced (3.0f);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, 12.0f);
    g.setColour (rim);
    g.drawRoundedRectangle (area, 12.0f, 3.0f);
    return image;
}

juce::Image draw (const juce::String& name)
{
    if (name == "customImageAdd") return drawAddImage();
    if (name == "customImageClose") return drawClose();
    if (name == "rebuildButton")
        return drawWideButton (juce::Colour (92, 92, 96), juce::Colour (58, 58, 62), juce::Colour (130, 130, 136));
    if (name == "rebuildButtonPressed")
        return drawWideButton (juce::Colour (40, 40, 44), juce::Colour (28, 28, 30), turquoise);
    return {};
}
} // namespace

juce::Image SxFormArtwork::get (const juce::String& name)
{
    // Kept in the framework's image cache; a picture it has let go is drawn again.
    const auto hash = (juce::int64) juce::String ("SxFormArtwork:" + name).hashCode64();
    auto cached = juce::ImageCache::getFromHashCode (hash);
    if (cached.isValid())
        return cached;

    auto image = draw (name);
    // An unknown name stops here in a debug build; in release the invalid image goes back without
    // being cached.
    jassert (image.isValid());
    if (image.isValid())
        juce::ImageCache::addImageToCache (image, hash);
    return image;
}
