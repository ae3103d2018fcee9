#pragma once
#include "ui/kit/animation/EaseComponentAnimator.h"
#include "ui/kit/layout/SxDialogPanelComponent.h"

class SxRoundRectangleButton;

/** A small dialog that slides down from the main component's top edge over
    its modal overlay, with "Ok" (or Return) and "Cancel" (or Escape). The
    first press slides it out; presses during the slide-in and after the
    first change nothing. The derived dialog hears the end of the slide-out
    through slideOutFinished and then deletes itself. */
class SxSlidingDialog : public SxDialogPanelComponent,
                        public juce::Button::Listener,
                        public juce::ChangeListener
{
public:
    ~SxSlidingDialog() override;

    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    SxRoundRectangleButton* getOkButton() const noexcept { return okButton; }
    SxRoundRectangleButton* getCancelButton() const noexcept { return cancelButton; }
    EaseComponentAnimator& getAnimator() noexcept { return animator; }
    bool isClosing() const noexcept { return closing; }

protected:
    SxSlidingDialog();

    /** The turquoise "Ok" right of the centre and the grey "Cancel" left of
        it, 71 x 22 at y. */
    void addOkCancelButtons (int y);

    /** Slides in over the main component's overlay; field takes the keys. */
    void slideInWithFocus (juce::Component& field);

    /** Called once, when the slide-out has ended; accepted when "Ok" was pressed. */
    virtual void slideOutFinished (bool accepted) = 0;

    /** Deletes every child and forgets the buttons. */
    void deleteDialogChildren();

private:
    EaseComponentAnimator animator;
    SxRoundRectangleButton* okButton = nullptr;
    SxRoundRectangleButton* cancelButton = nullptr;
    juce::Component::SafePointer<juce::Button> clickedButton;
    bool closing = false;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxSlidingDialog)
};
