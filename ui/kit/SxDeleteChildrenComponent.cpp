/*
 * Owns its child components: those still attached are deleted with it.
 */
#include "ui/kit/SxDeleteChildrenComponent.h"

SxDeleteChildrenComponent::SxDeleteChildrenComponent (const juce::String& name) : juce::Component (name) {}

SxDeleteChildrenComponent::~SxDeleteChildrenComponent()
{
    deleteAllChildren();
}
