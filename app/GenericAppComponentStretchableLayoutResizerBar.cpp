/*
 * Paints a draggable layout bar from two cached pictures and, once the bar has moved, has the
 * owner component lay itself out again.
 */
#include "app/GenericAppComponentStretchableLayoutResizerBar.h"

#include "ui/kit/base/SxKitArtwork.h"

GenericAppComponentStretchableLayoutResizerBar::GenericAppComponentStretchableLayoutResizerBar (
    juce::StretchableLayoutManager* layout, int itemIndex, juce::Component* ownerToTell)
    : juce::StretchableLayoutResizerBar (layout, itemIndex, false), owner (ownerToTell)
{
}

void GenericAppComponentStretchableLayoutResizerBar::paint (juce::Graphics& g)
{
    // Decoded once through the image cache.
    static const auto bar = SxKitArtwork::get ("splitterBar.png");
    static const auto grip = SxKitArtwork::get ("splitterGrip.png");
    if (bar.isValid())
        g.drawImage (bar, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    // Half the grip's 6 pixels comes off the middle: a bar 200 wide draws it from x 97 to 103, one
    // pixel below the top.
    if (grip.isValid())
        g.drawImage (grip, juce::Rectangle<float> ((float) (getWidth() / 2 - 3), 1.0f, 6.0f, 6.0f),
                     juce::RectanglePlacement::stretchToFit);
}

void GenericAppComponentStretchableLayoutResizerBar::hasBeenMoved()
{
    if (owner != nullptr)
        owner->resized();
}
