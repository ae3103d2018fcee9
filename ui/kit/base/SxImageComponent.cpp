/*
 * Names the image view and deletes its remaining children on destruction.
 */
#include "ui/kit/base/SxImageComponent.h"

SxImageComponent::SxImageComponent (const juce::String& name) : juce::ImageComponent (juce::String())
{
    setName (name);
}

SxImageComponent::~SxImageComponent()
{
    deleteAllChildren();
}
