/*
 * Shows a message panel that slides down from the top edge of the main component and removes
 * itself after a click. The constructor builds the panel, starts the slide and shows the modal
 * overlay; buttonClicked starts the slide back and two timers, the first to tell the client and
 * the second to delete the alert. The placing and sliding functions are static in use, taking the
 * alert and animator as arguments.
 */
#include "ui/kit/dialogs/SxAlertComponent.h"

#include "core/GenericAppComponent.h"
#include "ui/kit/dialogs/SxAlertButton.h"
#include "ui/kit/dialogs/SxAlertPaintComponent.h"
#include "ui/kit/layout/SxDialogPanelComponent.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"

// In a parent 1000 wide this puts the left side at 200 and the panel from -25 to 175.
const char* SxAlertComponent::restingExpression = "(parent.width / 2) - (width / 2), -25, left + 600, top + 200";

void SxAlertComponent::addToMainComponent (SxComponent& alert)
{
    if (auto* app = GenericAppComponent::getInstance())
        sx::addAndMakeVisible (*app, &alert, -1);
    // The start position is fully above the edge: 200 high from -201 ends at -1. slideIn then
    // moves it down by 176, to -25.
    alert.setBounds ("(parent.width / 2) - (width / 2), -201, left + 600, top + 200");

    auto* background = new SxDialogPanelComponent();
    alert.addAndMakeVisible (background, -1);
    background->setBounds ("0, 0, left + parent.width, top + parent.height");
    background->buildFrame();
}

void SxAlertComponent::slideIn (SxComponent& alert, EaseComponentAnimator& animator)
{
    // The top comes to rest at -25: all but 2 pixels of the title bar stay above the edge.
    const auto target = alert.getBounds().translated (0, alert.getHeight() - 24);
    animator.animateComponent (&alert, target, 1.0f, 300, false, EasingType::backOut, 0.5, 0.5);
}

void SxAlertComponent::slideOut (SxComponent& alert, EaseComponentAnimator& animator)
{
    // The resting expression must stop governing the bounds before the animator moves the alert.
    sx::setPositioner (alert, nullptr);
    // From rest at -25 a height of 200 gives a move of -247, so the alert ends at -272, out of
    // view.
    const auto target = alert.getBounds().translated (0, -(alert.getHeight() + 47));
    animator.animateComponent (&alert, target, 1.0f, 300, false, EasingType::backIn, 0.5, 0.5);
}

SxAlertComponent::SxAlertComponent (const juce::String& id, const juce::String& title, const juce::String& text,
                                    SxControlChangedCallback* c)
    : client (c)
{
    setName (id);
    addToMainComponent (*this);

    auto* icon = new SxImageComponent ({});
    icon->setImage (SxKitArtwork::getApplicationIcon(), juce::RectanglePlacement::stretchToFit);
    addAndMakeVisible (icon, -1);
    sx::setBounds (*icon, "20, 55, left + 120, top + 120");

    auto* titleLabel = new juce::Label ("SxAlertLabel", title);
    titleLabel->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    addAndMakeVisible (titleLabel, -1);
    titleLabel->setSize (190, 23);
    titleLabel->setJustificationType (juce::Justification::centred);
    sx::setBounds (*titleLabel, "(parent.width / 2) - (190 / 2), 35, left + 190, top + 23");

    auto* message = new SxAlertPaintComponent();
    message->text = text;
    addAndMakeVisible (message, -1);
    // The text starts 10 to the right of the icon and is 435 wide in the 600 panel.
    message->setBounds ("150, 55, left + parent.width - 150 - 15, top + 90");

    auto* done = new SxAlertButton ("sxAlertDoneButton", true, "doneLabel", "OK");
    done->addListener (this);
    addAndMakeVisible (done, -1);
    sx::setBounds (*done, "(parent.width / 2) - (97 / 2), parent.height - 31 - 20, left + 97, top + 31");

    slideIn (*this, animator);
    // Matches the 300 ms of the slide, so the resting expression is set when the movement is due
    // to end.
    startTimer (landedTimer, 300);

    if (auto* app = GenericAppComponent::getInstance())
        app->showModalOverlay (this, true);
}

SxAlertComponent::~SxAlertComponent()
{
    stopTimer (landedTimer);
    stopTimer (reportTimer);
    stopTimer (deleteTimer);
    deleteAllChildren();
}

void SxAlertComponent::timerCallback (int timerId)
{
    // These timers repeat by nature; stopping the one that fired makes it run once.
    stopTimer (timerId);

    switch (timerId)
    {
        case landedTimer:
            // From here the alert stays centred when the main component changes width.
            setBounds (restingExpression);
            break;

        case reportTimer:
            if (auto* app = GenericAppComponent::getInstance())
                app->dismissModalOverlay (this);
            // The client is called 300 ms after the click, so it must still exist then. The alert
            // itself remains for about another 300 ms.
            if (client != nullptr)
                client->controlChanged (this);
            break;

        case deleteTimer:
            deleteAllChildren();
            // The alert deletes itself, so it must be created with new and not deleted by its
            // creator. Deletion is deferred because this callback is still running on the object.
            sx::deleteAsync (this);
            break;

        default:
            break;
    }
}

void SxAlertComponent::buttonClicked (juce::Button*)
{
    // Clicks during either slide are ignored, and so are those between the report and the
    // deletion; a second click cannot restart the timers.
    if (animator.isAnimating (this) || isTimerRunning (reportTimer) || isTimerRunning (deleteTimer))
        return;

    slideOut (*this, animator);
    startTimer (reportTimer, 300);
    startTimer (deleteTimer, 600);
}
