#include "panels/presets/PresetImageListButton.h"

#include "core/GenericAppComponent.h"
#include "panels/presets/PresetImageButtonHoverOverComponent.h"
#include "panels/presets/PresetImageList.h"
#include "ui/kit/dialogs/SxCallOutBox.h"

namespace
{
// The thumbnail whose pop-over is showing; weak, so a deleted thumbnail never
// leaves it dangling.
juce::Component::SafePointer<PresetImageListButton> hoverOwner;
} // namespace

PresetImageListButton::PresetImageListButton (const juce::String& name) : SxScaleToFillImageButton (name) {}

PresetImageListButton::~PresetImageListButton()
{
    // The box goes with its thumbnail even while quitting, so it never
    // outlives the content it shows.
    freeHover();
}

SxCallOutBox* PresetImageListButton::getCurrentHoverCallOut()
{
    return hoverOwner != nullptr ? hoverOwner->callOut.getComponent() : nullptr;
}

void PresetImageListButton::closeCurrentHover()
{
    if (auto* o = hoverOwner.getComponent())
        o->freeHover();
    hoverOwner = nullptr;
}

void PresetImageListButton::freeHover()
{
    stopTimer (hoverTimerId);
    delete callOut.getComponent(); // the box first: it shows the content
    callOut = nullptr;
    hoverComponent.reset();
    if (hoverOwner == this)
        hoverOwner = nullptr;
}

void PresetImageListButton::mouseEnter (const juce::MouseEvent& e)
{
    SxScaleToFillImageButton::mouseEnter (e);
    closeCurrentHover();

    auto* main = GenericAppComponent::getInstance();
    if (main == nullptr)
        return;
    if (hoverComponent == nullptr)
        hoverComponent = std::make_unique<PresetImageButtonHoverOverComponent> ("hoverOverComponent", this);

    const auto area = main->getLocalArea (this, getLocalBounds());
    callOut = new SxCallOutBox (*hoverComponent, area, main, false);
    hoverOwner = this;
    stopTimer (hoverTimerId);
    startTimer (hoverTimerId, hoverMs);
}

void PresetImageListButton::mouseExit (const juce::MouseEvent& e)
{
    if (hoverOwner != nullptr)
        closeCurrentHover();
    SxScaleToFillImageButton::mouseExit (e);
}

void PresetImageListButton::mouseDown (const juce::MouseEvent& e)
{
    SxScaleToFillImageButton::mouseDown (e);
}

void PresetImageListButton::mouseDrag (const juce::MouseEvent&)
{
    // The list decides from its own drag handling whether the release clicks.
}

void PresetImageListButton::mouseUp (const juce::MouseEvent& e)
{
    if (owner != nullptr && owner->swallowClick)
        return;
    if (hoverOwner != nullptr)
        closeCurrentHover();
    SxScaleToFillImageButton::mouseUp (e);
}

void PresetImageListButton::timerCallback (int timerId)
{
    stopTimer (timerId);
    if (timerId == hoverTimerId && hoverOwner != nullptr)
        closeCurrentHover();
}
