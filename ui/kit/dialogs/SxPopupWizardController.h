#pragma once
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/dialogs/SxPopupWizardStep.h"

#include <memory>
#include <vector>

class SxWizardCallOutBox;
class SxPopupWizardControllerLookAndFeel;

/** Runs a tour: shows its tips one after the other in blue balloons over the
    main component, each following 300 ms after the previous one was
    dismissed, and remembers in the user settings ("SxPopupWizardController"
    + the tour's name) that the tour was offered. Never added to a parent; it
    owns itself and is deleted after its last tip, or with the main component
    it shows its tips over (and the tip then showing). Start one with start(). */
class SxPopupWizardController : public SxComponent,
                                public SxControlChangedCallback,
                                public juce::Timer,
                                private juce::ComponentListener
{
public:
    /** The settings key of a tour. */
    static juce::String settingsKey (const juce::String& tourName);

    /** Offers the tour: shown when forced or not yet offered, else nothing.
        Either way the tour counts as offered from now on. Returns the running
        controller, or null when nothing is shown (callers need not keep it). */
    static SxPopupWizardController* start (const juce::String& tourName,
                                           const std::vector<SxPopupWizardStep>& steps, bool force);

    void controlChanged (juce::Component* sender) override;
    void timerCallback() override;

    int getCurrentStep() const noexcept { return currentStep; }
    SxWizardCallOutBox* getCurrentBox() const noexcept;

private:
    SxPopupWizardController (const juce::String& tourName, const std::vector<SxPopupWizardStep>& steps);
    ~SxPopupWizardController() override;

    /** Shows the next tip; true while the tour goes on (false: this was deleted). */
    bool showNextTip();
    void componentBeingDeleted (juce::Component& component) override;

    std::vector<SxPopupWizardStep> steps;
    int currentStep = -1;
    // The main component holds the balloon as a child but owns neither it
    // nor its content; they are this tour's.
    juce::Component::SafePointer<juce::Component> watchedApp;
    juce::Component::SafePointer<SxWizardCallOutBox> currentBox;
    juce::Component::SafePointer<juce::Component> currentContent;
    std::unique_ptr<SxPopupWizardControllerLookAndFeel> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxPopupWizardController)
};
