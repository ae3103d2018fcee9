#pragma once
// The maker's notifications as the main component sees them: an invisible
// component. Until the presenter itself arrives this stand-in only records
// what it is asked.
#include "services/SxAdvertisementCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SxAdvertisementClass : public juce::Component
{
public:
    SxAdvertisementClass() { setName ("advertisementController"); }

    /** Looks for a notice to show (here: counted). */
    virtual void checkForNotification() { ++checks; }

    SxAdvertisementCallback* callback = nullptr; ///< not owned
    int checks = 0;
};
