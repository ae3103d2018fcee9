#pragma once
#include "ui/kit/layout/SxSlideInComponent.h"

/** A slide-in panel that lets mouse input reach the document view while it
    is modal, so on-canvas tools keep working under it. */
class SxSlideInComponentDocumentActive : public SxSlideInComponent
{
public:
    using SxSlideInComponent::SxSlideInComponent;

    bool canModalEventBeSentToComponent (const juce::Component* target) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxSlideInComponentDocumentActive)
};
