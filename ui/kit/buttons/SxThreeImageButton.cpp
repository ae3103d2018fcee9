/*
 * Draws a button from two end slices and a stretched middle, switching between a normal and a
 * highlight set. The highlight set is loaded once, while the normal set is chosen again whenever
 * enablement changes, because a filled button falls back to the outline when disabled. paintButton
 * then picks set and opacity from the selected, pressed and hover states.
 */
#include "ui/kit/buttons/SxThreeImageButton.h"
#include "ui/kit/buttons/SxButtonCaption.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/base/SxComponentExtension.h"

SxThreeImageButton::SxThreeImageButton (const juce::String& name, const juce::String& captionText, int filled)
    : juce::Button (name), filledWhenEnabled (filled != 0), caption (captionText)
{
    highlightLeft = SxKitArtwork::get ("threeSliceLeftFilled.png");
    highlightMiddle = SxKitArtwork::get ("threeSliceMiddleFilled.png");
    highlightRight = SxKitArtwork::get ("threeSliceRightFilled.png");
    // Must follow the highlight loads, since an enabled filled button copies those images as its
    // normal set.
    chooseNormalSlices();

    if (caption.isNotEmpty())
    {
        captionLabel = sx::addButtonCaption (*this, name, caption);
    }

    repaint();
}

SxThreeImageButton::~SxThreeImageButton()
{
    deleteAllChildren();
}

void SxThreeImageButton::chooseNormalSlices()
{
    if (filledWhenEnabled && isEnabled())
    {
        // juce::Image copies share their pixels, so this costs no second load. Normal and
        // highlight now look the same, and a press shows only through the opacity.
        normalLeft = highlightLeft;
        normalMiddle = highlightMiddle;
        normalRight = highlightRight;
    }
    else
    {
        normalLeft = SxKitArtwork::get ("threeSliceLeftOutline.png");
        normalMiddle = SxKitArtwork::get ("threeSliceMiddleOutline.png");
        normalRight = SxKitArtwork::get ("threeSliceRightOutline.png");
    }
}

void SxThreeImageButton::enablementChanged()
{
    chooseNormalSlices();
    repaint();
}

void SxThreeImageButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    float opacity = 1.0f;
    bool highlight = selected;

    // Selected is filled at 1.0 whatever the mouse does. Otherwise idle is normal at 0.9, hover
    // normal at 1.0, and pressed filled at 0.9.
    if (isButtonDown)
    {
        highlight = true;
        opacity = selected ? 1.0f : 0.9f;
    }
    else if (! isMouseOver && ! selected)
    {
        opacity = 0.9f;
    }

    const auto& left = highlight ? highlightLeft : normalLeft;
    const auto& middle = highlight ? highlightMiddle : normalMiddle;
    const auto& right = highlight ? highlightRight : normalRight;

    const int h = getHeight();
    // The slices are drawn at half their pixel width, so one of 12 pixels covers 6. Sizes are read
    // from the normal set even when the highlight set is drawn, so matching slices of both sets
    // need the same pixel size.
    const int leftW = normalLeft.getWidth() / 2;
    const int rightW = normalRight.getWidth() / 2;

    g.setOpacity (opacity);
    g.drawImage (left, 0, 0, leftW, h, 0, 0, normalLeft.getWidth(), normalLeft.getHeight());
    {
        // Every column of the middle slice is the same, so nearest-pixel
        // stretching is exact and leaves no soft seam at the joins.
        juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImage (middle, leftW, 0, getWidth() - 12, h, 0, 0, normalMiddle.getWidth(), normalMiddle.getHeight());
    }
    g.drawImage (right, getWidth() - rightW, 0, rightW, h, 0, 0, normalRight.getWidth(), normalRight.getHeight());
}
