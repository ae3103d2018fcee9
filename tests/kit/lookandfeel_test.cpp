/*
 * Checks the look-and-feel by drawing into small off-screen images and reading single pixels back,
 * next to a few direct queries for typefaces and tooltip sizes. The drawing calls are made
 * straight on the look-and-feel, while the label test takes snapshots of a real component.
 * Expected sizes come from the same layout function that the drawing uses, so they don't depend on
 * exact font metrics.
 */
#include "tests/kit/KitTestSupport.h"
#include "ui/kit/base/SxFonts.h"
#include "ui/kit/lookandfeel/SxNoDisableButton.h"

using sx::test::KitTest;

namespace
{
// The image starts fully transparent, so alpha 0 in a result means that nothing was drawn at that
// pixel.
juce::Image paintWith (int w, int h, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}
} // namespace

TEST_F (KitTest, EveryFaceNameDrawsWithTheBundledFamily)
{
    for (auto name : { juce::String ("Helvetica Neue"), juce::Font::getDefaultSansSerifFontName(), juce::String ("Nope"),
                       juce::String ("Lucida Grande") })
    {
        SCOPED_TRACE (name);
        auto regular = lookAndFeel.getTypefaceForFont (juce::Font (name, 12.0f, juce::Font::plain));
        auto bold = lookAndFeel.getTypefaceForFont (juce::Font (name, 12.0f, juce::Font::bold));
        // Compares the pointers: each name must yield the one shared typeface object, and only the
        // bold flag selects another.
        EXPECT_EQ (regular.get(), SxFonts::getRegular().get());
        EXPECT_EQ (bold.get(), SxFonts::getBold().get());
    }

    EXPECT_TRUE (SxFonts::getRegular()->getName().startsWith ("DejaVu Sans"));
    // Glyphs exist: a text has a width.
    EXPECT_GT (juce::Font ("Helvetica Neue", 13.0f, juce::Font::plain).getStringWidthFloat ("Presets"), 20.0f);
}

TEST_F (KitTest, TooltipIsTheLayoutPlusEightAndDrawnDark)
{
    int w = 0, h = 0;
    lookAndFeel.getTooltipSize ("", w, h);
    const auto empty = SxMainLookAndFeel::layoutTooltip ("", juce::Colours::black);
    // The cast cuts off the fraction after the 8 is added: a layout 100.7 wide gives 108.
    EXPECT_EQ (w, (int) (empty.getWidth() + 8.0f));
    EXPECT_EQ (h, (int) (empty.getHeight() + 8.0f));

    const juce::String longTip = "Hold down to view the original image for a quick comparison with the current "
                                 "result of every effect in the stack, then let go to return to it.";
    lookAndFeel.getTooltipSize (longTip, w, h);
    const auto layout = SxMainLookAndFeel::layoutTooltip (longTip, juce::Colours::black);
    // Long text wraps at 300, so the tip grows in height and needs at least two lines.
    EXPECT_LE (layout.getWidth(), 300.0f);
    EXPECT_GE (layout.getNumLines(), 2);
    EXPECT_EQ (w, (int) (layout.getWidth() + 8.0f));
    EXPECT_EQ (h, (int) (layout.getHeight() + 8.0f));

    // Placing the tip in the 1000 x 800 area must keep the size computed above.
    const auto bounds = lookAndFeel.getTooltipBounds (longTip, { 100, 100 }, { 0, 0, 1000, 800 });
    EXPECT_EQ (bounds.getWidth(), w);
    EXPECT_EQ (bounds.getHeight(), h);

    auto image = paintWith (w, h, [&] (auto& g) { lookAndFeel.drawTooltip (g, longTip, w, h); });
    // The outermost pixels form a white border; two pixels further in the dark fill shows.
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (w - 1, h / 2), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (66, 66, 66));
}

TEST_F (KitTest, PopupMenuItemLayout)
{
    // A separator 20 wide: two lines from 5.5 to 14.5 around the middle, dark
    // above light, nothing outside them.
    auto sep = paintWith (20, 10, [&] (auto& g) {
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 20, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    });
    EXPECT_LT (sep.getPixelAt (10, 4).getBrightness(), 0.1f);
    EXPECT_GT (sep.getPixelAt (10, 4).getAlpha(), 0);
    EXPECT_GT (sep.getPixelAt (10, 6).getBrightness(), 0.9f);
    for (int y = 0; y < 10; ++y)
    {
        // Columns 4 and 15 lie just outside the range from 5.5 to 14.5, so any ink there means
        // that the line is too long.
        EXPECT_EQ (sep.getPixelAt (4, y).getAlpha(), 0);
        EXPECT_EQ (sep.getPixelAt (15, y).getAlpha(), 0);
        if (y < 4 || y > 6)
        {
            EXPECT_EQ (sep.getPixelAt (10, y).getAlpha(), 0);
        }
    }

    // A 22-high item starts its text at (22 * 5) / 4 = 27.
    lookAndFeel.setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    auto item = paintWith (200, 22, [&] (auto& g) {
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 22 }, false, true, false, false, false, "Wide", {}, nullptr,
                                       nullptr);
    });
    int firstInk = -1;
    // Scans column by column, so the first hit is the leftmost ink of the text. The break ends
    // only the inner loop; the condition on firstInk ends the outer one.
    for (int x = 0; x < 200 && firstInk < 0; ++x)
        for (int y = 0; y < 22; ++y)
            if (item.getPixelAt (x, y).getAlpha() > 0)
            {
                firstInk = x;
                break;
            }
    EXPECT_GE (firstInk, 27);
    // A glyph may begin slightly right of its start position, hence the two pixels of leeway.
    EXPECT_LE (firstInk, 29);

    auto background = paintWith (10, 7, [&] (auto& g) { lookAndFeel.drawPopupMenuBackground (g, 10, 7); });
    const auto base = lookAndFeel.findColour (juce::PopupMenu::backgroundColourId);
    EXPECT_EQ (background.getPixelAt (5, 1), base);
    // Rows 3 and 6 carry a stripe over the base colour and row 1 doesn't. The stripe's alpha is
    // 0x2B, 43 of 255, so the base shows through.
    EXPECT_EQ (background.getPixelAt (5, 3), base.overlaidWith (juce::Colour (0x2BADD8E6)));
    EXPECT_EQ (background.getPixelAt (5, 6), base.overlaidWith (juce::Colour (0x2BADD8E6)));
}

TEST_F (KitTest, AlertSoundOnlyWhileTheMainComponentAsksForIt)
{
    // The sound itself cannot be heard here; the gate is the overlay state.
    juce::Component overlay;
    app->showModalOverlay (&overlay, false);
    EXPECT_FALSE (app->getAlertSoundFlag());
    lookAndFeel.playAlertSound(); // silent (and must not fail)
    // The overlay lives on the stack, so the app must let go of it before the test ends.
    app->dismissModalOverlay (&overlay);
}

TEST_F (KitTest, NoDisableLabelsLookTheSameDisabled)
{
    auto& lnf = SxNoDisableButton::getShared();
    EXPECT_EQ (&lnf, &SxNoDisableButton::getShared());

    juce::Label label ("l", "Opacity");
    label.setLookAndFeel (&lnf);
    label.setSize (80, 20);
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);
    const auto enabled = sx::test::snapshot (label);
    label.setEnabled (false);
    const auto disabled = sx::test::snapshot (label);
    // Both snapshots are already taken, so detaching the shared look-and-feel doesn't change the
    // comparison.
    label.setLookAndFeel (nullptr);

    bool same = true;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x)
            same = same && enabled.getPixelAt (x, y) == disabled.getPixelAt (x, y);
    EXPECT_TRUE (same);
    // Two blank images would be equal as well; the red outline shows that the disabled label was
    // really drawn.
    EXPECT_EQ (disabled.getPixelAt (0, 10), juce::Colours::red);
}

TEST_F (KitTest, MenuBarIsAFlatGradientOrPlainWhenDisabled)
{
    juce::MenuBarComponent bar (nullptr);
    bar.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (60, 90, 120));
    // Disabled, the bar is one flat colour: the menu background with its saturation reduced to
    // nine tenths.
    const auto base = juce::Colour (60, 90, 120).withMultipliedSaturation (0.9f);

    bar.setEnabled (false);
    auto plain = paintWith (40, 20, [&] (auto& g) { lookAndFeel.drawMenuBarBackground (g, 40, 20, false, bar); });
    EXPECT_EQ (plain.getPixelAt (20, 10), base);

    bar.setEnabled (true);
    auto shiny = paintWith (40, 20, [&] (auto& g) { lookAndFeel.drawMenuBarBackground (g, 40, 20, false, bar); });
    // lighter just above the middle stop than just below it
    EXPECT_GT (shiny.getPixelAt (20, 9).getBrightness(), shiny.getPixelAt (20, 11).getBrightness());

    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::red);
    auto open = paintWith (40, 20, [&] (auto& g) {
        // Of the three flags before bar only the second, the open menu, is set, so the highlight
        // can't come from the mouse being over the item.
        lookAndFeel.drawMenuBarItem (g, 40, 20, 0, "File", false, true, false, bar);
    });
    // The corner is clear of the text, so the pixel shows the pure background.
    EXPECT_EQ (open.getPixelAt (1, 1), juce::Colours::red);
}
