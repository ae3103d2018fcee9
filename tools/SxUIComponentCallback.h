#pragma once
// Told by a panel of the document tools that its content changed or that it
// closed; both do nothing unless the owner cares.

namespace juce { class Component; }

class SxUIComponentCallback
{
public:
    virtual ~SxUIComponentCallback() = default;

    virtual void uiComponentChanged (juce::Component* sender) {}
    virtual void uiComponentClosed (juce::Component* sender) {}
};
