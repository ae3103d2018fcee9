/*
 * Draws a combo box and its pop-up list as flat shapes. For the list, getIdealPopupMenuItemSize
 * first gives each row its size and drawPopupMenuItem later fills that row; both start from
 * getPopupMenuFont, so a font change there reaches measuring and drawing alike. List colours are
 * looked up on this object but the box's colours on the box itself, while separators and scroll
 * arrows use fixed colours. The text label is made here and then placed to the left of the arrows.
 */
#include "ui/kit/lookandfeel/SxComboBoxLookAndFeel.h"

#include "ui/kit/base/SxFonts.h"

juce::Typeface::Ptr SxComboBoxLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return SxFonts::getTypefaceFor (font);
}

void SxComboBoxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void SxComboBoxLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                               bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                               const juce::String& text, const juce::String&,
                                               const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        // The width counts from the trimmed left edge, so taking off 10 leaves 5 px free at both
        // ends. In a row 10 px high, 4 px are skipped, the dark line takes row 4 and the light one
        // row 5.
        auto r = area.withTrimmedLeft (5).withWidth (juce::jmax (0, area.getWidth() - 10));
        const int h = r.getHeight();
        r.removeFromTop (juce::jmin (h, h / 2 - 1));
        g.setColour (juce::Colour (0x33000000));
        g.fillRect (r.removeFromTop (juce::jmin (r.getHeight(), 1)));
        g.setColour (juce::Colour (0x66ffffff));
        g.fillRect (r.removeFromTop (juce::jmin (r.getHeight(), 1)));
        return;
    }

    // The item's own colour beats the default but loses to the highlight colour. Dimming comes
    // last, so it applies to whichever was chosen.
    auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }
    if (! isActive)
        colour = colour.withMultipliedAlpha (0.3f);
    g.setColour (colour);

    const auto font = getPopupMenuFont();
    g.setFont (font);

    // This strip is taken even with no icon or tick, so the texts of all rows of one height line
    // up. A row 22 px high leaves 20 after the trim, a strip of 25 and an icon area of 19 x 14. An
    // icon takes the place of a tick.
    auto iconArea = r.removeFromLeft (juce::jmin (r.getWidth(), r.getHeight() * 5 / 4)).reduced (3);
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea.toFloat(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.toFloat(), true));
    }

    if (hasSubMenu)
    {
        // With an ascent of 10 the strip is 6 px wide and the triangle 6 high but only 3.6 deep,
        // which leaves a gap on its right.
        const float arrowH = 0.6f * font.getAscent();
        const auto strip = r.removeFromRight ((int) arrowH);
        const float x = (float) strip.getX();
        const float cy = (float) r.getCentreY();
        juce::Path p;
        p.addTriangle (x, cy - arrowH * 0.5f, x, cy + arrowH * 0.5f, x + 0.6f * arrowH, cy);
        g.fillPath (p);
    }

    r.removeFromRight (3);
    // One line only: the text may be squeezed to 70% of its width before it is shortened.
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1, 0.7f);
}

juce::Font SxComboBoxLookAndFeel::getPopupMenuFont()
{
    return juce::Font (13.0f, juce::Font::plain);
}

void SxComboBoxLookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    const float hw = (float) width * 0.5f;
    const float a = (float) height * 0.3f;
    // The base is at y1 and the tip at y2, so swapping the two factors flips the arrow. At height
    // 20 the up arrow has its base at 12 and its tip at 6.
    const float y1 = (float) height * (isScrollUpArrow ? 0.6f : 0.3f);
    const float y2 = (float) height * (isScrollUpArrow ? 0.3f : 0.6f);
    juce::Path p;
    p.addTriangle (hw - a, y1, hw + a, y1, hw, y2);
    g.setColour (juce::Colour (0, 255, 255));
    g.fillPath (p);
}

void SxComboBoxLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                       int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    auto font = getPopupMenuFont();
    if (standardMenuItemHeight > 0)
    {
        idealHeight = standardMenuItemHeight;
        // The cap keeps the measured font within the fixed row height: a standard height of 13
        // limits it to 10. With no standard height, the 13-point font gives a row of 17.
        if (font.getHeight() > (float) standardMenuItemHeight / 1.3f)
            font.setHeight ((float) standardMenuItemHeight / 1.3f);
    }
    else
    {
        idealHeight = juce::roundToInt (font.getHeight() * 1.3f);
    }
    // Two row heights on top of the text leave room for the icon strip and the right-hand margin.
    idealWidth = font.getStringWidth (text) + idealHeight * 2;
}

void SxComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int buttonX, int buttonY, int buttonW,
                                          int buttonH, juce::ComboBox& box)
{
    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));
    if (! box.isEnabled())
        return;

    const float bx = (float) buttonX, by = (float) buttonY, bw = (float) buttonW, bh = (float) buttonH;
    juce::Path arrows;
    // The two triangles point away from each other. In a 20 x 20 button the tips are at y 5 and
    // 15, the bases at 9 and 11, each from x 6 to 14.
    arrows.addTriangle (bx + 0.5f * bw, by + 0.25f * bh, bx + 0.7f * bw, by + 0.45f * bh, bx + 0.3f * bw, by + 0.45f * bh);
    arrows.addTriangle (bx + 0.5f * bw, by + 0.75f * bh, bx + 0.7f * bw, by + 0.55f * bh, bx + 0.3f * bw, by + 0.55f * bh);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrows);
}

juce::Font SxComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (13.0f, juce::Font::plain);
}

juce::Label* SxComboBoxLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    // The combo box takes ownership of the returned label.
    return new juce::Label (juce::String(), juce::String());
}

void SxComboBoxLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Keeps the text clear of the arrows: a box of 120 x 24 gets a label 99 wide, ending at x 100.
    label.setBounds (1, 1, box.getWidth() - box.getHeight() + 3, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}
