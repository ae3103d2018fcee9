/*
 * Floats a text bubble on the main component, apart from the object that controls it. The caller
 * sets the text, places the bubble and then shows it; two one-shot timers carry it through
 * display, fade-out and the onFaded call. The bubble is held by a safe pointer, which turns null
 * if its parent deletes it first.
 */
#include "ui/kit/tabs/SxTabTextAnimationComponent.h"

#include "core/GenericAppComponent.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/base/SxLabel.h"

SxTabTextAnimationComponent::SxTabTextAnimationComponent() : SxComponent (juce::String())
{
    auto* b = new SxImageComponent ({});
    b->setImage (SxKitArtwork::get ("bubble.png"), juce::RectanglePlacement::stretchToFit);
    b->setSize (150, 20);
    // Visible but fully transparent until show fades it in.
    b->setAlpha (0.0f);
    b->setInterceptsMouseClicks (false, false);
    bubble = b;

    messageLabel = new SxLabel ("SxTabControllerMessageLabel", {});
    messageLabel->setFont (juce::Font (12.0f));
    messageLabel->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    messageLabel->setSize (190, 40);
    messageLabel->setJustificationType (juce::Justification::centred);
    messageLabel->setInterceptsMouseClicks (false, false);
    b->addAndMakeVisible (messageLabel);
    messageLabel->setCentrePosition (b->getLocalBounds().getCentre());

    if (auto* main = GenericAppComponent::getInstance())
        main->addAndMakeVisible (b, -1);
}

SxTabTextAnimationComponent::~SxTabTextAnimationComponent()
{
    stopTimer (showTimerId);
    stopTimer (freeTimerId);
    animator.cancelAllAnimations (false);
    if (auto* b = bubble.getComponent())
    {
        if (auto* parent = b->getParentComponent())
            parent->removeChildComponent (b);
        delete b; // deletes its label
    }
}

void SxTabTextAnimationComponent::setText (const juce::String& text)
{
    messageLabel->setText (text, juce::dontSendNotification);
}

void SxTabTextAnimationComponent::placeAbove (juce::Component* target, int yOffset)
{
    auto* main = GenericAppComponent::getInstance();
    auto* b = bubble.getComponent();
    if (target == nullptr || main == nullptr || b == nullptr)
        return;

    // The width follows the text, so setText must come before placing.
    const int bubbleWidth = messageLabel->getTextWidth() + 30;
    const auto area = main->getLocalArea (target, target->getLocalBounds());
    int left = area.getX() + area.getWidth() / 2 - bubbleWidth / 2;
    // Pulls the bubble in from the right edge, then from the left: at left 717 and 110 wide in a
    // main component 800 wide, it moves by -27 to 690. A bubble wider than the main component
    // starts at 0.
    left = juce::jmax (0, left + juce::jmin (0, main->getWidth() - bubbleWidth - left));
    const int top = yOffset + area.getY() - b->getHeight() - 4;

    b->setSize (bubbleWidth, b->getHeight());
    b->setTopLeftPosition (left, top);
    messageLabel->setCentrePosition (b->getLocalBounds().getCentre());
}

void SxTabTextAnimationComponent::show (int ms)
{
    animator.cancelAllAnimations (false);
    stopTimer (showTimerId);
    stopTimer (freeTimerId);
    if (auto* b = bubble.getComponent())
        animator.fadeIn (b, ms);
    // Counted from the start of the fade-in: 300 + 1000 leaves a full second at full opacity.
    startTimer (showTimerId, ms + displayMs);
}

void SxTabTextAnimationComponent::hide (int ms)
{
    if (auto* b = bubble.getComponent())
        animator.fadeOut (b, ms);
    // The extra 50 ms lets the fade-out end before onFaded can free the bubble.
    startTimer (freeTimerId, ms + 50);
}

void SxTabTextAnimationComponent::timerCallback (int timerId)
{
    // A JUCE timer repeats until stopped, and each of these steps must run once.
    stopTimer (timerId);
    if (timerId == showTimerId)
        hide (300);
    else if (timerId == freeTimerId)
        // The owner may free this from onFaded: never from inside the timer callback.
        juce::MessageManager::callAsync ([self = juce::Component::SafePointer<SxTabTextAnimationComponent> (this)] {
            // This object may be deleted while the message waits; the pointer is then null and
            // nothing is called.
            if (self != nullptr && self->onFaded)
                self->onFaded();
        });
}
