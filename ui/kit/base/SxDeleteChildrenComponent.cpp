/*
 * Frees its children on destruction, which juce::Component's destructor alone would not do.
 */
#include "ui/kit/base/SxDeleteChildrenComponent.h"

SxDeleteChildrenComponent::SxDeleteChildrenComponent (const juce::String& name) : juce::Component (name) {}

SxDeleteChildrenComponent::~SxDeleteChildrenComponent()
{
    deleteAllChildren();
}
