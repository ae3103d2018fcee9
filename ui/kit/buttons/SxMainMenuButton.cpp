/*
 * Shows an icon over a toolbar background that appears on hover and press. With pressAndHold set,
 * pressing, releasing and leaving the button are each reported to the application component
 * through the same call, which carries only the button and not the kind of event.
 */
#include "ui/kit/buttons/SxMainMenuButton.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "core/GenericAppComponent.h"

SxMainMenuButton::SxMainMenuButton (const juce::String& name, const juce::Image& icon, const juce::String& tooltip)
    : SxImageButton ("")
{
    const auto hover = SxKitArtwork::get ("toolbarButtonHover.png");
    const auto pressed = SxKitArtwork::get ("toolbarButtonPressed.png");

    setSize (hover.getWidth() / 2, hover.getHeight() / 2);
    setName (name);
    // The normal state uses the hover picture at opacity 0, so the background is invisible at
    // rest.
    setImages (false, true, true, hover, 0.0f, {}, hover, 1.0f, {}, pressed, 1.0f, {});
    setTooltip (tooltip);

    iconComponent = new SxImageComponent ("");
    sx::addAndMakeVisible (*this, iconComponent, -1);
    iconComponent->setImage (icon);
    const auto w = juce::String (icon.getWidth() / 2), h = juce::String (icon.getHeight() / 2);
    sx::setBounds (*iconComponent, "(parent.width - " + w + ") / 2, (parent.height - " + h + ") / 2, left + " + w
                                       + ", top + " + h);
    // Clicks on the icon must reach the button beneath it.
    iconComponent->setInterceptsMouseClicks (false, false);
}

void SxMainMenuButton::report()
{
    if (auto* app = GenericAppComponent::getInstance())
        app->controlChanged (this);
}

void SxMainMenuButton::mouseDown (const juce::MouseEvent& e)
{
    // The base handler can run listeners that delete this button, so members are touched only
    // after checking the safe pointer.
    juce::Component::SafePointer<SxMainMenuButton> safe (this);
    SxImageButton::mouseDown (e);

    if (safe != nullptr && pressAndHold && isEnabled())
    {
        held = true;
        report();
    }
}

void SxMainMenuButton::mouseUp (const juce::MouseEvent& e)
{
    juce::Component::SafePointer<SxMainMenuButton> safe (this);
    SxImageButton::mouseUp (e);

    if (safe != nullptr && pressAndHold && isEnabled())
        report();
}

void SxMainMenuButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Component::SafePointer<SxMainMenuButton> safe (this);
    SxImageButton::mouseExit (e);

    if (safe != nullptr && pressAndHold && held && isEnabled())
    {
        // Cleared before reporting, so leaving again sends nothing until another press sets it.
        held = false;
        report();
    }
}
