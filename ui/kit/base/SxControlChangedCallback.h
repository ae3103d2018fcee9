#pragma once

namespace juce { class Component; }

/** Receives a kit control's user changes; the receiver tells senders apart by
    their component names. Never deleted through this interface. */
class SxControlChangedCallback
{
public:
    virtual void controlChanged (juce::Component* sender) {}

protected:
    ~SxControlChangedCallback() = default;
};
