/*
 * Lays out a spinner and a status line over a background picture that sets the overlay's size, and
 * forwards spinner control to the indicator. showProgressAndCancel can later extend it downwards
 * with a bar and a button, while setProgress stores the fraction whether or not the bar exists.
 */
#include "ui/kit/dialogs/SxActivityContainer.h"

#include "ui/kit/dialogs/ActivityIndicator.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"

SxActivityContainer::SxActivityContainer()
{
    const auto background = SxKitArtwork::get ("activityBackground.png");
    // The picture is shown at half its pixel size.
    setSize (background.getWidth() / 2, background.getHeight() / 2);

    auto* image = new SxImageComponent ({});
    image->setImage (background, juce::RectanglePlacement::stretchToFit);
    addAndMakeVisible (image, -1);
    sx::setBounds (*image, "0, 0, left + parent.width, top + parent.height");

    statusLabel = new juce::Label ("SxActivityContainerTitleLabel", {});
    statusLabel->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    addAndMakeVisible (statusLabel, -1);
    statusLabel->setSize (300, 23);
    statusLabel->setCentreRelative (0.5f, 0.8f);
    statusLabel->setJustificationType (juce::Justification::centred);

    indicator = new ActivityIndicator();
    addAndMakeVisible (indicator, -1);
    indicator->setBounds (65, 15, 100, 100);
}

SxActivityContainer::~SxActivityContainer() = default;

void SxActivityContainer::startIndicator() { indicator->start(); }
void SxActivityContainer::stopIndicator() { indicator->stop(); }
void SxActivityContainer::setIndicatorPaused (bool paused) { indicator->setPaused (paused); }

void SxActivityContainer::setStatusText (const juce::String& text)
{
    statusLabel->setText (text, juce::sendNotification);
}

void SxActivityContainer::showProgressAndCancel (std::function<void()> onCancel)
{
    // A second call changes nothing: the first onCancel stays in place.
    if (cancelButton != nullptr)
        return;
    const int top = getHeight();
    // The bar keeps a reference to the progress member, which must outlive it; being declared
    // earlier, it is destroyed later.
    progressBar = std::make_unique<juce::ProgressBar> (progress);
    progressBar->setPercentageDisplay (false);
    addAndMakeVisible (progressBar.get());
    progressBar->setBounds (20, top - 8, getWidth() - 40, 12);
    cancelButton = std::make_unique<juce::TextButton> ("Cancel");
    cancelButton->setComponentID ("activityCancelButton");
    cancelButton->onClick = std::move (onCancel);
    addAndMakeVisible (cancelButton.get());
    cancelButton->setBounds ((getWidth() - 90) / 2, top + 12, 90, 26);
    // The background stretches over the taller overlay.
    const auto centre = getBounds().getCentre();
    // With a height of 150, the bar spans 142 to 154, the button 162 to 188, and the overlay
    // becomes 198 high. setSize keeps the top left corner, so the saved centre is restored to
    // spread the growth evenly above and below.
    setSize (getWidth(), top + 48);
    if (getParentComponent() != nullptr)
        setCentrePosition (centre.x, centre.y);
}

void SxActivityContainer::setProgress (double fraction)
{
    // A fraction of 1.4 is stored as 1.0 and a negative one as 0.
    progress = juce::jlimit (0.0, 1.0, fraction);
    if (progressBar != nullptr)
        progressBar->repaint();
}
