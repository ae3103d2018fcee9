#pragma once
#include <juce_graphics/juce_graphics.h>

/** A preview rendered with the current photo, kept per preset path. */
class PresetRenderedCacheImage
{
public:
    PresetRenderedCacheImage (const juce::Image& imageToUse, const juce::String& path)
        : image (imageToUse), presetPath (path)
    {}
    virtual ~PresetRenderedCacheImage() = default;

    juce::Image image;
    juce::String presetPath;
};
