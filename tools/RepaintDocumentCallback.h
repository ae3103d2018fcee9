#pragma once
// Repaints the document view from the message queue (after a panel that
// painted over it has gone); nothing when the view is gone by then.
#include <juce_gui_basics/juce_gui_basics.h>

class GenericAppDocument;

class RepaintDocumentCallback : public juce::CallbackMessage
{
public:
    explicit RepaintDocumentCallback (GenericAppDocument* view);

    void messageCallback() override;

private:
    juce::Component::SafePointer<juce::Component> view;
};
