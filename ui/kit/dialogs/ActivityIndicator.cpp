/*
 * Turns a picture by changing the component's transform on each timer tick, while paint draws it
 * upright and chooses between the spinning and paused pictures.
 */
#include "ui/kit/dialogs/ActivityIndicator.h"
#include "ui/kit/base/SxKitArtwork.h"

ActivityIndicator::ActivityIndicator()
{
    spinnerImage = SxKitArtwork::get ("activitySpinner.png");
    pausedImage = SxKitArtwork::get ("activityPaused.png");
}

ActivityIndicator::~ActivityIndicator()
{
    stopTimer();
}

void ActivityIndicator::start()
{
    step = 0;
    startTimer (50);
}

void ActivityIndicator::stop()
{
    stopTimer();
}

void ActivityIndicator::setPaused (bool shouldBePaused)
{
    paused = shouldBePaused;
}

void ActivityIndicator::timerCallback()
{
    if (paused)
        return;

    // The transform works in the parent's coordinates, so the centre includes the component's own
    // position.
    const float cx = (float) getX() + (float) getWidth() / 2.0f;
    const float cy = (float) getY() + (float) getHeight() / 2.0f;
    setTransform (juce::AffineTransform::translation (-cx, -cy)
                      .rotated ((float) step * 0.3926991f)
                      .translated (cx, cy));
    // Step 15 is 337.5 degrees, so going back to 0 continues the turn evenly.
    step = step < 15 ? step + 1 : 0;
}

void ActivityIndicator::paint (juce::Graphics& g)
{
    g.drawImage (paused ? pausedImage : spinnerImage, getLocalBounds().toFloat());
}
