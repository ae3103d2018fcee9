/*
 * Supplies dialog pictures by name, drawn in code except for the application icon, which comes
 * from the embedded resources if it decodes. A lookup tries a process-wide cache first; on a miss
 * it picks the drawing by name and keeps the result. The cache has no lock, so lookups must not
 * overlap on different threads.
 */
#include "ui/kit/SxDialogArtwork.h"

#include "core/SxResourcePack.h"

#include <map>

namespace
{
juce::Image drawActivityBackground()
{
    juce::Image image (juce::Image::ARGB, 472, 338, true);
    juce::Graphics g (image);
    // The 3 pixel outline is centred on this edge and reaches 1.5 pixels outwards, so an inset of
    // 2 keeps it unclipped.
    const auto area = image.getBounds().toFloat().reduced (2.0f);
    g.setColour (juce::Colour (0xe0202022));
    g.fillRoundedRectangle (area, 28.0f);
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    g.drawRoundedRectangle (area, 28.0f, 3.0f);
    return image;
}

juce::Image drawAlertButton (juce::Colour top, juce::Colour bottom, juce::Colour rim)
{
    juce::Image image (juce::Image::ARGB, 194, 62, true);
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat().reduced (3.0f);
    // The gradient runs straight down the inset face, from y = 3 to y = 59.
    g.setGradientFill (juce::ColourGradient (top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, 12.0f);
    g.setColour (rim);
    g.drawRoundedRectangle (area, 12.0f, 3.0f);
    return image;
}

juce::Image drawRowHighlight()
{
    // One flat colour: scaled to any row size it stays the same grey.
    juce::Image image (juce::Image::ARGB, 516, 72, false);
    image.clear (image.getBounds(), juce::Colour (129, 129, 129));
    return image;
}

juce::Image drawRowSeparator()
{
    juce::Image image (juce::Image::ARGB, 294, 2, false);
    // The image was created uncleared, so the loop has to write both rows across the full width.
    for (int x = 0; x < 294; ++x)
    {
        image.setPixelAt (x, 0, juce::Colour (60, 59, 64));
        image.setPixelAt (x, 1, juce::Colour (97, 98, 101));
    }
    return image;
}

juce::Image loadApplicationIcon()
{
    int length = 0;
    if (const void* data = getEmbeddedResource ("icon_png", length))
    {
        auto icon = juce::ImageFileFormat::loadFrom (data, (size_t) length);
        if (icon.isValid())
            return icon;
    }

    // Reached when the resource is absent or does not decode: a disc 896 pixels wide on a
    // transparent ground.
    juce::Image image (juce::Image::ARGB, 1024, 1024, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (84, 197, 213));
    g.fillEllipse (image.getBounds().toFloat().reduced (64.0f));
    return image;
}

juce::Image draw (const juce::String& name)
{
    if (name == "activityBackground") return drawActivityBackground();
    if (name == "alertButtonPrimary")
        return drawAlertButton (juce::Colour (96, 206, 222), juce::Colour (48, 150, 170), juce::Colour (150, 230, 240));
    if (name == "alertButtonSecondary")
        return drawAlertButton (juce::Colour (92, 92, 96), juce::Colour (58, 58, 62), juce::Colour (130, 130, 136));
    if (name == "alertButtonPressed")
        return drawAlertButton (juce::Colour (40, 40, 44), juce::Colour (28, 28, 30), juce::Colour (84, 197, 213));
    if (name == "popoverRowHighlight") return drawRowHighlight();
    if (name == "popoverRowSeparator") return drawRowSeparator();
    if (name == "applicationIcon") return loadApplicationIcon();
    return {};
}
} // namespace

juce::Image SxDialogArtwork::get (const juce::String& name)
{
    // Copies of a juce::Image share their pixels, so painting into a returned picture would change
    // it for later callers too.
    static std::map<juce::String, juce::Image> cache;
    auto found = cache.find (name);
    if (found != cache.end())
        return found->second;

    auto image = draw (name);
    jassert (image.isValid());
    // An unknown name yields a null image, which is returned but not stored.
    if (image.isValid())
        cache[name] = image;
    return image;
}
