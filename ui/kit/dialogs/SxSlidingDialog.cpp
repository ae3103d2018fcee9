/*
 * Takes a dialog from slide-in to slide-out and reports how it was closed. A derived dialog sizes
 * itself, adds the buttons and slides in; a click or its key equivalent then starts the slide-out,
 * and a change message from the animator, once nothing moves any more, leads to slideOutFinished.
 * Two flags keep this one-way: closing blocks further clicks, finished blocks further change
 * messages.
 */
#include "ui/kit/dialogs/SxSlidingDialog.h"

#include "core/GenericAppComponent.h"
#include "core/SxPixelWord.h"
#include "ui/kit/animation/SxTopEdgeSlide.h"
#include "ui/kit/buttons/SxRoundRectangleButton.h"

SxSlidingDialog::SxSlidingDialog() = default;

SxSlidingDialog::~SxSlidingDialog()
{
    animator.removeChangeListener (this);
    deleteAllChildren();
}

void SxSlidingDialog::addOkCancelButtons (int y)
{
    // The name is data: changeListenerCallback compares it to tell acceptance from cancelling, so
    // both places must change together.
    okButton = new SxRoundRectangleButton ("savePresetDoneButton", "Ok", {}, 3,
                                           sx::wordFromColour (juce::Colour (79, 195, 212)),
                                           sx::wordFromColour (juce::Colour (79, 195, 212)),
                                           sx::wordFromColour (juce::Colour (81, 196, 212)),
                                           sx::wordFromColour (juce::Colour (61, 176, 192)));
    okButton->addListener (this);
    // Both x positions come from the current width, so the dialog needs its size before this call.
    // At width 300, Cancel spans 74 to 145 and Ok 155 to 226.
    okButton->setBounds (getWidth() / 2 + 5, y, 71, 22);
    addAndMakeVisible (okButton, -1);

    cancelButton = new SxRoundRectangleButton ("cancelPresetDoneButton", "Cancel", {}, 3,
                                               sx::wordFromColour (juce::Colour (75, 75, 75)),
                                               sx::wordFromColour (juce::Colour (75, 75, 75)),
                                               sx::wordFromColour (juce::Colour (79, 195, 212)),
                                               sx::wordFromColour (juce::Colour (59, 59, 59)));
    cancelButton->addListener (this);
    cancelButton->setBounds (getWidth() / 2 - 76, y, 71, 22);
    addAndMakeVisible (cancelButton, -1);
}

void SxSlidingDialog::slideInWithFocus (juce::Component& field)
{
    // The dialog keeps the bounds it lands on; it does not follow later resizes.
    SxTopEdgeSlide::slideIn (*this, animator, 450, 0.0, 0.0);

    if (auto* app = GenericAppComponent::getInstance())
        app->showModalOverlay (this, true);

    if (field.isShowing())
        field.grabKeyboardFocus();
}

bool SxSlidingDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey || key == juce::KeyPress::returnKey)
    {
        // With no such button the key is still consumed, but nothing closes.
        if (auto* b = key == juce::KeyPress::escapeKey ? cancelButton : okButton)
            buttonClicked (b);
        return true;
    }
    return false;
}

void SxSlidingDialog::buttonClicked (juce::Button* button)
{
    // Clicks during the slide-in, and any click after the first, change nothing.
    if (closing || animator.isAnimating (this))
        return;

    closing = true;
    SxTopEdgeSlide::slideOut (*this, animator, 400, 0.5, 0.5);
    juce::Component::unfocusAllComponents();

    clickedButton = button;
    // Registered only now, so messages sent during the slide-in do not reach the callback.
    animator.addChangeListener (this);

    if (auto* app = GenericAppComponent::getInstance())
        app->dismissModalOverlay (this);
}

void SxSlidingDialog::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The first message may be the one announcing the slide-out task; only the
    // end of the slide-out counts.
    if (finished || animator.isAnimating (this))
        return;

    finished = true;
    // Detach before reporting and touch no member afterwards: the derived dialog may delete itself
    // inside slideOutFinished.
    animator.removeChangeListener (this);
    slideOutFinished (clickedButton != nullptr && clickedButton->getName() == "savePresetDoneButton");
}

void SxSlidingDialog::deleteDialogChildren()
{
    deleteAllChildren();
    // These are raw pointers and would dangle after the deletion; null makes keyPressed skip the
    // click.
    okButton = cancelButton = nullptr;
    clickedButton = nullptr;
}
