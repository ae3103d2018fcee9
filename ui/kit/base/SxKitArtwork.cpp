/*
 * Turns picture file names into images decoded from data embedded in the program, and works out
 * their on-screen size. Lookups go through the image cache, so repeated requests can share one
 * decoded image: copy it before drawing into it.
 */
#include "ui/kit/base/SxKitArtwork.h"
#include "SxKitArtData.h"

#include "core/SxResourcePack.h"

juce::Image SxKitArtwork::get (const juce::String& fileName)
{
    // The embedded names keep letters, digits and '_' ("butn-top.png" is butntop_png).
    const auto resourceName = fileName.replaceCharacter ('.', '_').retainCharacters (
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    int size = 0;

    if (auto* data = SxKitArtData::getNamedResource (resourceName.toRawUTF8(), size))
        return juce::ImageCache::getFromMemory (data, size);

    jassertfalse;
    return {};
}

juce::StringArray SxKitArtwork::getNames()
{
    juce::StringArray names;
    for (int i = 0; i < SxKitArtData::namedResourceListSize; ++i)
        names.add (SxKitArtData::originalFilenames[i]);
    return names;
}

juce::Rectangle<int> SxKitArtwork::displayBounds (const juce::Image& image)
{
    // Integer division drops an odd pixel: 25 pixels wide gives 12.
    return { 0, 0, image.getWidth() / 2, image.getHeight() / 2 };
}

juce::Image SxKitArtwork::getApplicationIcon()
{
    int length = 0;
    if (const void* data = getEmbeddedResource ("icon_png", length))
    {
        auto icon = juce::ImageCache::getFromMemory (data, length);
        if (icon.isValid())
            return icon;
    }
    return get ("applicationIconStandIn.png");
}
