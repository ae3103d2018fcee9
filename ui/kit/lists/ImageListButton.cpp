#include "ui/kit/lists/ImageListButton.h"

#include "core/GenericAppComponent.h"
#include "ui/kit/lists/ImageListButtonHoverOverComponent.h"
#include "ui/kit/dialogs/SxCallOutBox.h"

namespace
{
// The button whose preview is showing; a weak reference, so a deleted
// button never leaves it dangling.
juce::Component::SafePointer<ImageListButton> previewOwner;
} // namespace

ImageListButton::ImageListButton (const juce::String& name) : juce::ImageButton (name)
{
    dismissCurrentPreview();
}

ImageListButton::~ImageListButton()
{
    // The box is freed here even while a quit is under way, so it never
    // outlives the preview it shows.
    freePreview();
}

SxCallOutBox* ImageListButton::getCurrentHoverCallOut()
{
    return previewOwner != nullptr ? previewOwner->callOut.get() : nullptr;
}

void ImageListButton::dismissCurrentPreview()
{
    if (auto* owner = previewOwner.getComponent())
        owner->freePreview();
    previewOwner = nullptr;
}

void ImageListButton::freePreview()
{
    stopTimer (previewTimerId);
    callOut.reset(); // the box first: it shows the preview
    hoverComponent.reset();
    if (previewOwner == this)
        previewOwner = nullptr;
}

void ImageListButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::ImageButton::mouseEnter (e);
    dismissCurrentPreview();

    auto* main = GenericAppComponent::getInstance();
    if (main == nullptr)
        return;

    if (hoverComponent == nullptr)
        hoverComponent = std::make_unique<ImageListButtonHoverOverComponent> ("hoverOverComponent", *this);

    const auto area = main->getLocalArea (this, getLocalBounds());
    callOut = std::make_unique<SxCallOutBox> (*hoverComponent, area, main, false);
    previewOwner = this;
    startTimer (previewTimerId, previewMs);
}

void ImageListButton::mouseExit (const juce::MouseEvent& e)
{
    if (previewOwner != nullptr)
        dismissCurrentPreview();
    juce::ImageButton::mouseExit (e);
}

void ImageListButton::mouseDown (const juce::MouseEvent& e)
{
    juce::ImageButton::mouseDown (e);
}

void ImageListButton::mouseDrag (const juce::MouseEvent& e)
{
    juce::ImageButton::mouseDrag (e);
}

void ImageListButton::mouseUp (const juce::MouseEvent& e)
{
    if (previewOwner != nullptr)
        dismissCurrentPreview();
    juce::ImageButton::mouseUp (e);
}

void ImageListButton::timerCallback (int timerId)
{
    stopTimer (timerId);
    if (timerId == previewTimerId && previewOwner != nullptr)
        dismissCurrentPreview();
}
