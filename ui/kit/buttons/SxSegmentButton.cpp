/*
 * Paints one segment from a left, middle and right slice, chosen by its position in the row and by
 * whether it is pressed or selected. paintButton picks the slice names, slice loads the picture
 * for the current height, and drawSlices puts the three together. moveSelection keeps the selected
 * flags of a row and the control's pointer in step.
 */
#include "ui/kit/buttons/SxSegmentButton.h"

#include "ui/kit/base/SxKitArtwork.h"

SxSegmentButton::SxSegmentButton (const juce::String& name, Position where) : juce::Button (name), position (where)
{
    repaint();
}

void SxSegmentButton::paintButton (juce::Graphics& g, bool, bool isButtonDown)
{
    struct Slices
    {
        const char* left;
        const char* middle;
        const char* right;
    };
    // Idle, then pressed or selected, for the first, middle and last segment.
    static constexpr Slices slices[3][2] = {
        { { "LeftOutline", "Lines", "LinesDivider" }, { "LeftFilled", "Filled", "Filled" } },
        { { "Lines", "Lines", "LinesDivider" }, { "Filled", "Filled", "Filled" } },
        { { "Lines", "Lines", "RightOutline" }, { "Filled", "Filled", "RightFilled" } },
    };
    // The row index is the Position value, so the enum order must match the table. The left,
    // center and right classes override this method with the same choices, so a change of look
    // belongs in both places.
    const bool active = isButtonDown || selected;
    const auto& kinds = slices[(int) position][active ? 1 : 0];

    g.setOpacity (selected && position == Position::last ? 1.0f : ownerOpacity());
    drawSlices (g, slice (kinds.left), slice (kinds.middle), slice (kinds.right));
}

SxSegmentButton::~SxSegmentButton()
{
    deleteAllChildren();
}

juce::Image SxSegmentButton::slice (const char* kind) const
{
    // "Lines" gives segmentLinesSmall.png at height 26 and segmentLinesLarge.png at 27.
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
    // The ends are 6 pixels wide each: a 77 pixel segment has a middle of 65 from x = 6. At 12
    // pixels or less the middle is skipped.
    draw (middle, 6, w - 12, h);
    draw (left, 0, 6, h);
    draw (right, w - 6, 6, h);
}

void SxSegmentButton::moveSelection (SxSegmentButton*& selectedButton, SxSegmentButton* target)
{
    // Leaving on the current button matters: going on would only repaint it, while a null target
    // would be dereferenced below.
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
