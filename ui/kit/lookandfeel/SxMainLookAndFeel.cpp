/*
 * Paints the pop-up menus, menu bar and tooltips, and gates the alert sound. Pop-up rows have
 * their colours chosen here, then SxPopupMenuDrawing does the drawing. Pop-up colours are looked
 * up on this object, but menu bar colours on the bar component, so a colour set on one bar affects
 * that bar alone. Tooltips pass through layoutTooltip both when measured and when drawn, which
 * keeps the box and its text in step.
 */
#include "ui/kit/lookandfeel/SxMainLookAndFeel.h"
#include "ui/kit/base/SxFonts.h"
#include "ui/kit/lookandfeel/SxPopupMenuDrawing.h"
#include "core/GenericAppComponent.h"

SxMainLookAndFeel::SxMainLookAndFeel()
{
    // Fonts made before this look-and-feel existed may have cached a system face.
    juce::Typeface::clearTypefaceCache();
}

juce::Typeface::Ptr SxMainLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return SxFonts::getTypefaceFor (font);
}

void SxMainLookAndFeel::playAlertSound()
{
    // Silent when there is no app component, as well as when its flag is off.
    if (auto* app = GenericAppComponent::getInstance())
        if (app->getAlertSoundFlag())
            juce::LookAndFeel_V2::playAlertSound();
}

void SxMainLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto background = findColour (juce::PopupMenu::backgroundColourId);
    g.fillAll (background);
    // The tint has an alpha of 43 out of 255, about 17%, so the stripes follow whatever background
    // colour is set. They fall on rows 0, 3, 6 and so on, with two plain rows between.
    g.setColour (background.overlaidWith (juce::Colour (0x2BADD8E6)));

    for (int y = 0; y < height; y += 3)
        g.fillRect (0, y, width, 1);
}

void SxMainLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        // Anti-aliased about the middle, unlike the window menus' pixel rows.
        juce::Graphics::ScopedSaveState state (g);
        // Moves the origin so the lines can use row-relative coordinates; the saved state undoes
        // this on return. In a row 10 px high the dark line covers y 4.5 to 5.5 and the light one
        // 5.5 to 6.5.
        g.setOrigin (area.getPosition());
        const float halfH = (float) area.getHeight() / 2.0f, right = (float) area.getWidth() - 5.5f;
        g.setColour (juce::Colour (0x33000000));
        g.drawLine (5.5f, halfH, right, halfH, 1.0f);
        g.setColour (juce::Colour (0x66FFFFFF));
        g.drawLine (5.5f, halfH + 1.0f, right, halfH + 1.0f, 1.0f);
        return;
    }

    // The highlight comes first, so a highlighted row ignores the item's own colour, which
    // otherwise replaces the default.
    const auto textColour = isHighlighted ? findColour (juce::PopupMenu::highlightedTextColourId)
                            : textColourToUse != nullptr ? *textColourToUse
                                                         : findColour (juce::PopupMenu::textColourId);
    SxPopupMenuDrawing::drawItem (*this, g, area, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                  shortcutKeyText, icon,
                                  findColour (juce::PopupMenu::highlightedBackgroundColourId), textColour);
}

void SxMainLookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    SxPopupMenuDrawing::drawUpDownArrow (*this, g, width, height, isScrollUpArrow);
}

void SxMainLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool,
                                               juce::MenuBarComponent& menuBar)
{
    const auto base = menuBar.findColour (juce::PopupMenu::backgroundColourId).withMultipliedSaturation (0.9f);

    if (! menuBar.isEnabled())
    {
        g.fillAll (base);
        return;
    }

    // The framework's shiny shape, flat on every side: a plain rectangle.
    const float x = -4.0f, y = 0.0f, w = (float) width + 8.0f, h = (float) height, stroke = 0.4f;

    // The limit is 0.44 px and w is at least 8, so in practice this skips just a bar of zero
    // height.
    if (w <= stroke * 1.1f || h <= stroke * 1.1f)
        return;

    juce::Path outline;
    // The shape reaches 4 px past both sides, so its side strokes fall outside the bar and only
    // the top and bottom edges show.
    outline.addRectangle (x, y, w, h);

    // Both end points have x 0, so the colours run straight down. The stops at 0.5 and 0.51 lie so
    // close that they show as a sharp break: the upper half brightens to a 20% white overlay, then
    // drops at once to a faint blue.
    juce::ColourGradient gradient (base, 0.0f, y, base.overlaidWith (juce::Colour (0x070000FF)), 0.0f, y + h, false);
    gradient.addColour (0.5, base.overlaidWith (juce::Colour (0x33FFFFFF)));
    gradient.addColour (0.51, base.overlaidWith (juce::Colour (0x110000FF)));
    g.setGradientFill (gradient);
    g.fillPath (outline);

    g.setColour (juce::Colour (0x80000000));
    g.strokePath (outline, juce::PathStrokeType (stroke));
}

void SxMainLookAndFeel::drawMenuBarItem (juce::Graphics& g, int width, int height, int itemIndex,
                                         const juce::String& itemText, bool isMouseOverItem, bool isMenuOpen,
                                         bool, juce::MenuBarComponent& menuBar)
{
    // Tested first, so a disabled bar shows no highlight even under the mouse.
    if (! menuBar.isEnabled())
    {
        g.setColour (menuBar.findColour (juce::PopupMenu::textColourId).withMultipliedAlpha (0.5f));
    }
    else if (isMenuOpen || isMouseOverItem)
    {
        g.fillAll (menuBar.findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.setColour (menuBar.findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (menuBar.findColour (juce::PopupMenu::textColourId));
    }

    g.setFont (getMenuBarFont (menuBar, itemIndex, itemText));
    g.drawFittedText (itemText, 0, 0, width, height, juce::Justification::centred, 1, 0.7f);
}

juce::TextLayout SxMainLookAndFeel::layoutTooltip (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::left);
    s.append (text, juce::Font (13.0f, juce::Font::bold), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 300.0f);
    return layout;
}

void SxMainLookAndFeel::getTooltipSize (const juce::String& tipText, int& width, int& height)
{
    // Colour does not affect the measurements, so black here matches the white text that
    // drawTooltip lays out.
    const auto layout = layoutTooltip (tipText, juce::Colours::black);
    // The 8 px are the margins around the text, which drawTooltip starts at 4, 3. The cast drops
    // fractions: a layout 100.7 wide gives 108.
    width = (int) (layout.getWidth() + 8.0f);
    height = (int) (layout.getHeight() + 8.0f);
}

juce::Rectangle<int> SxMainLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea)
{
    // The tip goes to the side of the pointer facing the parent's centre. In a parent from x 0 to
    // 1000, a tip 100 wide starts at 688 for a pointer at 800, and at 224 for one at 200. The last
    // step pushes it back inside the parent.
    int w = 0, h = 0;
    getTooltipSize (tipText, w, h);

    // Placed beside the pointer as the framework places its tips.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin (parentArea);
}

void SxMainLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setOpacity (1.0f);
    g.fillAll (juce::Colour (66, 66, 66));
    g.setColour (juce::Colours::white);
    g.drawRect (0, 0, width, height, 1);
    // The area is larger than the space left in the box, but the text is left-aligned from the
    // top, so only the offset matters.
    layoutTooltip (text, juce::Colours::white).draw (g, juce::Rectangle<float> (4.0f, 3.0f, (float) width, (float) height));
}
