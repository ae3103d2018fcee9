/*
 * Names the image button and deletes its children with it.
 */
#include "ui/kit/buttons/SxImageButton.h"

SxImageButton::SxImageButton (const juce::String& name) : juce::ImageButton (juce::String())
{
    setName (name);
}

SxImageButton::~SxImageButton()
{
    deleteAllChildren();
}
