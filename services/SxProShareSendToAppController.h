#pragma once
// The applications that can open the picture, for the share menu's
// "Send To..." section. Until the real lookup arrives this stand-in finds
// none.
#include <juce_gui_basics/juce_gui_basics.h>

class SxProShareSendToAppController
{
public:
    explicit SxProShareSendToAppController (juce::Component* owner) : owner (owner) {}
    virtual ~SxProShareSendToAppController() = default;

    /** The applications found, in menu order (their paths). */
    virtual juce::StringArray getApplications() const { return applications; }
    virtual juce::Image getIconForApplication (const juce::String&) const { return {}; }
    /** Hands the picture to application index (here: recorded). */
    virtual void sendToApplication (int index) { sent.add (index); }

    juce::Component* owner = nullptr; ///< not owned
    juce::StringArray applications;
    juce::Array<int> sent;
};
