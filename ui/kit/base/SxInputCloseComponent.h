#pragma once
#include "ui/kit/base/SxComponent.h"

/** A modal overlay (the about box, for instance) that closes itself on the
    first click outside it: it dismisses its overlay, tells its model-input
    listener, and deletes itself (with its children) from a posted message.

    The constructor shows it as the main component's modal overlay; the
    creator then adds it to the main component, places it and fills it. */
class SxInputCloseComponent : public SxComponent
{
public:
    explicit SxInputCloseComponent (const juce::String& name = {});
    ~SxInputCloseComponent() override;

    void updateComponent() override {}
    void inputAttemptWhenModal() override;

private:
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxInputCloseComponent)
};
