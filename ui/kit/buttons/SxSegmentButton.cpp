#include "ui/kit/buttons/SxSegmentButton.h"

#include "ui/kit/base/SxKitArtwork.h"

SxSegmentButton::SxSegmentButton (const juce::String& name) : juce::Button (name)
{
    repaint();
}

SxSegmentButton::~SxSegmentButton()
{
    deleteAllChildren();
}

juce::Image SxSegmentButton::slice (const char* kind) const
{
    return SxKitArtwork::get (juce::String ("segment") + kind + (getHeight() < 27 ? "Small.png" : "Large.png"));
}

float SxSegmentButton::ownerOpacity() const
{
    return owner != nullptr && ! owner->isEnabled() ? 0.4f : 1.0f;
}

void SxSegmentButton::drawSlices (juce::Graphics& g, const juce::Image& left, const juce::Image& middle,
                                  const juce::Image& right) const
{
    const int w = getWidth(), h = getHeight();
    auto draw = [&g] (const juce::Image& image, int x, int width, int height) {
        if (image.isValid() && width > 0 && height > 0)
            g.drawImage (image, x, 0, width, height, 0, 0, image.getWidth(), image.getHeight());
    };
    draw (middle, 6, w - 12, h);
    draw (left, 0, 6, h);
    draw (right, w - 6, 6, h);
}

void SxSegmentButton::moveSelection (SxSegmentButton*& selectedButton, SxSegmentButton* target)
{
    if (target == nullptr || target == selectedButton)
        return;
    if (selectedButton != nullptr)
    {
        selectedButton->selected = false;
        selectedButton->repaint();
    }
    target->selected = true;
    target->repaint();
    selectedButton = target;
}
