/*
 * Looks up embedded pictures by resource name, in which a dot becomes an underscore:
 * "notificationBadge.png" is found as "notificationBadge_png".
 */
#include "ui/kit/SxKitArtwork.h"
#include "SxKitArtData.h"

juce::Image SxKitArtwork::get (const juce::String& fileName)
{
    const auto resourceName = fileName.replaceCharacter ('.', '_');
    int size = 0;

    if (auto* data = SxKitArtData::getNamedResource (resourceName.toRawUTF8(), size))
        return juce::ImageCache::getFromMemory (data, size);

    jassertfalse;
    return {};
}

juce::Rectangle<int> SxKitArtwork::displayBounds (const juce::Image& image)
{
    // Odd sizes round down: 59 pixels give 29.
    return { 0, 0, image.getWidth() / 2, image.getHeight() / 2 };
}
