/*
 * Runs a tour of tips, one balloon at a time. start() consults the settings and creates the
 * controller; showNextTip() builds the next balloon, whose dismissal arrives in controlChanged(),
 * which frees it and starts a timer that calls showNextTip() again. The controller deletes itself
 * when no tip is left or the main component goes, so it must live on the heap, and nothing may
 * touch it after showNextTip() has returned false.
 */
#include "ui/kit/dialogs/SxPopupWizardController.h"

#include "core/GenericAppComponent.h"
#include "ui/kit/lookandfeel/SxPopupWizardControllerLookAndFeel.h"
#include "ui/kit/dialogs/SxWizardCallOutBox.h"

juce::String SxPopupWizardController::settingsKey (const juce::String& tourName)
{
    return "SxPopupWizardController" + tourName;
}

SxPopupWizardController* SxPopupWizardController::start (const juce::String& tourName,
                                                         const std::vector<SxPopupWizardStep>& steps,
                                                         bool force)
{
    auto* app = GenericAppComponent::getInstance();
    auto* settings = app != nullptr ? app->getUserSettings() : nullptr;
    const auto key = settingsKey (tourName);
    // The stored flag means "still to be offered": a missing entry reads as true, and start()
    // writes false. Without settings the tour is offered at each start.
    const bool notYetShown = settings == nullptr || settings->getBoolValue (key, true);

    SxPopupWizardController* running = nullptr;
    if (force || notYetShown)
    {
        auto* controller = new SxPopupWizardController (tourName, steps);
        // On false the controller has already deleted itself, so running stays null.
        if (controller->showNextTip())
            running = controller;
    }

    if (settings != nullptr)
    {
        settings->setValue (key, false);
        settings->saveIfNeeded();
    }
    return running;
}

SxPopupWizardController::SxPopupWizardController (const juce::String&, const std::vector<SxPopupWizardStep>& s)
    : SxComponent ("SxPopupWizardController"), steps (s),
      lookAndFeel (std::make_unique<SxPopupWizardControllerLookAndFeel>())
{
}

SxPopupWizardController::~SxPopupWizardController()
{
    stopTimer();
    if (auto* app = watchedApp.getComponent())
        app->removeComponentListener (this);
    // The box goes first, so its destructor can detach the content before that is deleted.
    delete currentBox.getComponent();
    delete currentContent.getComponent();
}

SxWizardCallOutBox* SxPopupWizardController::getCurrentBox() const noexcept
{
    return currentBox.getComponent();
}

void SxPopupWizardController::componentBeingDeleted (juce::Component&)
{
    // The main component goes: so does the tour, with the tip it shows.
    delete this;
}

bool SxPopupWizardController::showNextTip()
{
    auto* app = GenericAppComponent::getInstance();

    // A tip whose target has gone is skipped rather than pointed at freed memory.
    do
        ++currentStep;
    while (currentStep < (int) steps.size() && steps[(size_t) currentStep].target == nullptr);

    if (app == nullptr || currentStep >= (int) steps.size())
    {
        delete this;
        return false;
    }

    const auto& step = steps[(size_t) currentStep];

    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::left);
    attributed.append (step.text, juce::Font (15.0f, juce::Font::bold));
    juce::TextLayout layout;
    layout.createLayout (attributed, 250.0f);
    // Fractions are cut off before 5 is added: text measured as 180.6 x 36.2 gives a content of
    // 185 x 41.
    const int w = (int) layout.getWidth();
    const int h = (int) layout.getHeight();

    auto* content = new SxComponent();
    content->setSize (w + 5, h + 5);

    auto* label = new juce::Label ("tipLabel", step.text);
    // The look-and-feel belongs to the controller and must outlive the label; the destructor
    // deletes the content in its body, before the members go.
    label->setLookAndFeel (lookAndFeel.get());
    label->setBorderSize (juce::BorderSize<int> (5, 5, 5, 5));
    label->setMinimumHorizontalScale (1.0f);
    label->setFont (juce::Font (15.0f));
    label->setColour (juce::Label::textColourId, juce::Colour (255, 255, 255));
    content->addAndMakeVisible (label, -1);
    label->setJustificationType (juce::Justification::topLeft);
    label->setInterceptsMouseClicks (false, false);
    label->setBounds (0, 0, w + 5, h + 5);

    // Registers only once, with the first tip shown, however many follow.
    if (watchedApp == nullptr)
    {
        watchedApp = app;
        app->addComponentListener (this);
    }

    // Converted to the main component's coordinates, because the balloon becomes its child.
    const auto area = app->getLocalArea (step.target, step.target->getLocalBounds());
    auto* box = new SxWizardCallOutBox (*content, area, app, step.verticalPlacement);
    currentBox = box;
    currentContent = content;
    box->client = this;
    // Places the box through the virtual updatePosition(), which the base constructor could not
    // dispatch to a subclass.
    box->reposition();
    app->showModalOverlay (box, false);
    return true;
}

void SxPopupWizardController::controlChanged (juce::Component* sender)
{
    // Ignores reports from anything but the tip now showing, so one dismissal cannot advance the
    // tour twice.
    if (currentBox == nullptr || sender != currentBox.getComponent())
        return;

    // Dismissed tips are freed, not kept hidden inside the main component.
    sx::deleteAsync (currentBox.getComponent());
    // Deferred because this runs inside the box's own dismissal. Clearing the pointers afterwards
    // makes getCurrentBox() null between tips.
    sx::deleteAsync (currentContent.getComponent());
    currentBox = nullptr;
    currentContent = nullptr;
    startTimer (300);
}

void SxPopupWizardController::timerCallback()
{
    // Stopped before showNextTip(), which may delete this controller; nothing may follow that
    // call.
    stopTimer();
    showNextTip();
}
