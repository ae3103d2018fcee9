/*
 * Base component that deletes its children, hands input blocked by a modal component to an
 * optional callback, and ignores null children.
 */
#include "ui/kit/base/SxComponent.h"
#include <juce_opengl/juce_opengl.h>

SxComponent::SxComponent (const juce::String& name) : juce::Component (name) {}

SxComponent::~SxComponent()
{
    // Children still attached here must be heap-allocated; a derived class's members are already
    // destroyed and detached.
    deleteAllChildren();
}

void SxComponent::inputAttemptWhenModal()
{
    // Deliberately silent: no sound, nothing brought to front.
    if (modelInputCallback != nullptr)
        modelInputCallback->modalInputAttempted (this);
}

void SxComponent::addAndMakeVisible (juce::Component* child, int zOrder)
{
    if (child != nullptr)
        juce::Component::addAndMakeVisible (child, zOrder);
}

void SxComponent::setSize (int width, int height)
{
    juce::Component::setSize (width, height);
}

void SxComponent::setPositioner (juce::Component::Positioner* newPositioner)
{
    juce::Component::setPositioner (newPositioner);
}

juce::OpenGLContext& SxComponent::getOpenGLContext()
{
    // Built on the first call, then shared by all callers.
    static juce::OpenGLContext context;
    return context;
}
