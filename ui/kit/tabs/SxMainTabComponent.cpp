/*
 * Builds a settings page together with its tab button, and passes rows on to the layout's
 * controller. The button is held by a weak pointer and an ownership flag: the page deletes it only
 * while the flag is set, and releaseTabButton clears the flag. Rows go through collectPart, which
 * notes those that can update themselves, and updateComponent later calls the ones still alive,
 * after the base class has done its own update.
 */
#include "ui/kit/tabs/SxMainTabComponent.h"

#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/controls/SxSlider.h"
#include "ui/kit/tabs/SxTabSegmentButton.h"

SxMainTabComponent::SxMainTabComponent (int fullWidth, int scrollable) : SxLayoutComponent (fullWidth, scrollable)
{
    const auto filled = SxKitArtwork::get ("homeFilled.png");
    auto* button = SxTabSegmentButton::create (SxKitArtwork::get ("homeOutline.png"), filled, filled);
    button->setName ("SxHomeTabButton");
    button->text = tabName;
    tabButton = button;
}

SxMainTabComponent::~SxMainTabComponent()
{
    if (ownsTabButton)
        delete tabButton.getComponent();
}

SxTabSegmentButton* SxMainTabComponent::getTabButton() const noexcept
{
    return dynamic_cast<SxTabSegmentButton*> (tabButton.getComponent());
}

SxTabSegmentButton* SxMainTabComponent::releaseTabButton() noexcept
{
    ownsTabButton = false;
    return getTabButton();
}

void SxMainTabComponent::setName (const juce::String& newName)
{
    SxLayoutComponent::setName (newName);
    if (auto* b = getTabButton())
        b->text = newName;
    // Kept so that a button made later by setTabImages gets the same text.
    tabName = newName;
}

void SxMainTabComponent::setTabImages (const juce::Image& normal, const juce::Image& pressed,
                                       const juce::Image& selected)
{
    auto* button = new SxTabSegmentButton();
    button->setName ("SxHomeTabButton");
    button->setSize (normal.getWidth() / 2, normal.getHeight() / 2);
    button->setImages (false, true, true, normal, 0.9f, juce::Colours::transparentBlack, normal, 1.0f,
                       juce::Colours::transparentBlack, pressed, 1.0f, juce::Colours::transparentBlack, 0.0f);
    button->normalImage = normal;
    button->pressedImage = pressed;
    button->selectedImage = selected;
    button->text = tabName;

    // A button already handed over belongs to the tab bar and is left alone; the new one is the
    // page's own until releaseTabButton is called again.
    if (ownsTabButton)
        delete tabButton.getComponent();
    tabButton = button;
    ownsTabButton = true;
}

void SxMainTabComponent::collectPart (juce::Component* c)
{
    // Null, or a component that is no SxUpdateComponent, is passed over. The raw part pointer has
    // no guard of its own and may be used only while the weak pointer stored beside it is
    // non-null.
    if (auto* part = dynamic_cast<SxUpdateComponent*> (c))
        ownParts.emplace_back (juce::Component::SafePointer<juce::Component> (c), part);
}

void SxMainTabComponent::updateComponent()
{
    SxLayoutComponent::updateComponent();
    for (auto& [component, part] : ownParts)
        if (component != nullptr)
            part->updateComponent();
}

void SxMainTabComponent::rebuild (int rowGap, int topOffset)
{
    // Clearing after the base call would also drop any rows added during it.
    ownParts.clear();
    SxLayoutComponent::rebuild (rowGap, topOffset);
}

void SxMainTabComponent::appendRow (juce::Component* row)
{
    // The row is noted for updates even when there is no controller to lay it out.
    collectPart (row);
    if (controller != nullptr)
        controller->appendRow (row);
}

void SxMainTabComponent::addThreeColumnRow (juce::Component* left, juce::Component* middle, juce::Component* right,
                                            bool keepBounds)
{
    collectPart (left);
    collectPart (middle);
    collectPart (right);
    if (controller != nullptr)
        controller->addThreeColumnRow (left, middle, right, keepBounds);
}

SxSlider* SxMainTabComponent::findSliderByName (const juce::String& text)
{
    return controller != nullptr ? controller->findSliderByName<SxSlider> (text) : nullptr;
}
