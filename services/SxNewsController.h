#pragma once
// The maker's news as the main component sees it: an invisible component
// that reports counts to its callback. Until the feed itself arrives this
// stand-in only records what it is asked.
#include "services/SxNewsControllerCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SxNewsController : public juce::Component
{
public:
    SxNewsController() { setName ("newsController"); }

    /** Fetches the list once per run (here: counted). */
    virtual void startNewsCheck() { ++checks; }
    /** The news button was pressed: the feed opens its pop-over (here: recorded). */
    virtual void controlChanged (juce::Component* sender) { clicked.add (sender); }

    SxNewsControllerCallback* callback = nullptr; ///< not owned
    int checks = 0;
    juce::Array<juce::Component*> clicked;
};
