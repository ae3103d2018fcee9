/*
 * Builds the three-button question, shows it as a modal overlay and turns the first accepted click
 * into a report to the client. The constructor adds the alert to the main component, fills it and
 * starts the slide; buttonClicked() then slides it out and either reports at once or starts timers
 * whose work is done in timerCallback(). The client tells the answers apart by the sender: the
 * Apply button, the Quit button, or the alert itself for Cancel. Only Cancel leads to deletion
 * here.
 */
#include "ui/kit/dialogs/SxPluginAlertComponent.h"

#include "core/GenericAppComponent.h"
#include "ui/kit/dialogs/SxAlertButton.h"
#include "ui/kit/dialogs/SxAlertComponent.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"

SxPluginAlertComponent::SxPluginAlertComponent (const juce::String& id, const juce::String& title,
                                                const juce::String& text, SxControlChangedCallback* c)
    : client (c)
{
    setName (id);
    // Comes before the layout, as the alert has to have its parent before it is placed and slid
    // in.
    SxAlertComponent::addToMainComponent (*this);

    auto* icon = new SxImageComponent ({});
    icon->setImage (SxKitArtwork::getApplicationIcon(), juce::RectanglePlacement::stretchToFit);
    addAndMakeVisible (icon, -1);
    sx::setBounds (*icon, "40, 40, 170, 170");

    auto* titleLabel = new juce::Label ("SxAlertLabel", title);
    titleLabel->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    addAndMakeVisible (titleLabel, -1);
    titleLabel->setSize (190, 23);
    sx::setBounds (*titleLabel, "220, 35, left + 190, top + 23");
    titleLabel->setJustificationType (juce::Justification::left);

    auto* message = new juce::Label ("SxAlertLabel", text);
    message->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    addAndMakeVisible (message, -1);
    message->setSize (190, 23);
    sx::setBounds (*message, "220, 55, 600, top + 70");
    message->setJustificationType (juce::Justification::left);

    const auto primary = SxKitArtwork::get ("alertButtonPrimary.png");
    const auto secondary = SxKitArtwork::get ("alertButtonSecondary.png");
    // Buttons take half the primary image's size, but Quit and Cancel are placed by the secondary
    // image's full width. With both images 200 x 60 and an alert 700 wide, Apply starts at 570,
    // Quit at 460 and Cancel at 200, each 100 wide, leaving 10 between Quit and Apply.
    const auto w = sx::number (primary.getWidth() / 2), h = sx::number (primary.getHeight() / 2);
    const auto s = sx::number (secondary.getWidth());
    // The message's top and height plus a gap of 10, so the row starts at 135.
    const auto y = sx::number (55 + 70 + 10);

    auto add = [this] (SxAlertButton* b, const juce::String& expression) {
        b->addListener (this);
        addAndMakeVisible (b, -1);
        sx::setBounds (*b, expression);
        return b;
    };
    applyButton = add (new SxAlertButton ("pluginQuitAlertApplyButton", true, "doneLabel", "Apply"),
                       "parent.width - " + w + " - 30, " + y + ", left + " + w + ", top + " + h);
    quitButton = add (new SxAlertButton ("pluginQuitAlertQuitButton", false, "quitLabel", "Quit"),
                      "parent.width - " + s + " - 40, " + y + ", left + " + w + ", top + " + h);
    cancelButton = add (new SxAlertButton ("pluginQuitAlertCancelButton", false, "cancelLabel", "Cancel"),
                        "0 + " + s + ", " + y + ", left + " + w + ", top + " + h);

    SxAlertComponent::slideIn (*this, animator);
    startTimer (landedTimer, 300);

    if (auto* app = GenericAppComponent::getInstance())
        app->showModalOverlay (this, true);
}

SxPluginAlertComponent::~SxPluginAlertComponent()
{
    // The timers stop before the children go, because the quit timer's report passes a pointer to
    // one of them.
    for (auto id : { landedTimer, reportTimer, deleteTimer, quitTimer })
        stopTimer (id);
    deleteAllChildren();
}

void SxPluginAlertComponent::timerCallback (int timerId)
{
    // These timers repeat until stopped, so stopping first makes each a single shot.
    stopTimer (timerId);

    switch (timerId)
    {
        case landedTimer:
            setBounds (SxAlertComponent::restingExpression);
            break;

        case reportTimer:
            if (client != nullptr)
                client->controlChanged (this);
            break;

        case deleteTimer:
            deleteAllChildren();
            // The buttons were just deleted as children; the public pointers must not dangle until
            // the deferred deletion of the alert.
            applyButton = quitButton = cancelButton = nullptr;
            sx::deleteAsync (this);
            break;

        case quitTimer:
            if (client != nullptr)
                client->controlChanged (quitButton);
            break;

        default:
            break;
    }
}

// A click during the slide-in is dropped too, since the animator is still moving the alert.
void SxPluginAlertComponent::buttonClicked (juce::Button* b)
{
    // One answer only: a click after the first (the slide-out is done within
    // 300 ms) must not report or schedule anything again.
    if (animator.isAnimating (this) || answered)
        return;

    answered = true;
    SxAlertComponent::slideOut (*this, animator);

    auto* app = GenericAppComponent::getInstance();
    if (app != nullptr)
        app->dismissModalOverlay (this);

    if (b == applyButton)
    {
        // Reported synchronously, from inside the button's own click handler.
        if (client != nullptr)
            client->controlChanged (applyButton);
    }
    else if (b == cancelButton)
    {
        // The quit was called off: call-out boxes may close again.
        if (app != nullptr)
            app->setQuitRequested (false);
        // The report precedes the deletion by 300 ms, so the client is told while the alert and
        // its buttons still exist.
        startTimer (reportTimer, 300);
        startTimer (deleteTimer, 600);
    }
    else if (b == quitButton)
    {
        startTimer (quitTimer, 300);
    }
}
