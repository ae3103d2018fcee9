/*
 * Paints small kit components into off-screen images and compares single pixels with the expected
 * colours, so a wrong channel order, inset or line width shows up as one failed coordinate. Each
 * painted component gets its size first, while the panel geometry and the text width are read as
 * computed values. The tests build their own components on the stack and share only the KitTest
 * fixture class and the snapshot helper.
 */
#include "tests/kit/KitTestSupport.h"
#include "ui/kit/base/SxBorderComponent.h"
#include "ui/kit/base/SxColorComponent.h"
#include "ui/kit/base/SxLabel.h"
#include "ui/kit/base/SxRoundedComponent.h"
#include "ui/kit/base/ColorComponent.h"
#include "ui/kit/base/WhiteTurquoiseBorderComponent.h"
#include "ui/kit/base/WhiteTurquoiseThickBorderComponent.h"
#include "ui/kit/base/SxFonts.h"

using sx::test::KitTest;
using sx::test::snapshot;

TEST_F (KitTest, ColourWordsPaintInAlphaRedGreenBlueOrder)
{
    struct Case { uint32_t word; juce::Colour expected; };
    // The lowest byte is alpha, followed upwards by red, green and blue. 0xD4C34FFF therefore
    // reads as alpha 0xFF, red 0x4F = 79, green 0xC3 = 195 and blue 0xD4 = 212. The pure red and
    // blue rows catch swapped channels, which the greys cannot.
    const Case cases[] = {
        { 0xFFFFFFFF, juce::Colour (255, 255, 255) },
        { 0x000000FF, juce::Colour (0, 0, 0) },
        { 0x414141FF, juce::Colour (65, 65, 65) },
        { 0xD4C34FFF, juce::Colour (79, 195, 212) },
        { 0x0000FFFF, juce::Colour (255, 0, 0) },
        { 0x00FF00FF, juce::Colour (0, 255, 0) },
        { 0xFF0000FF, juce::Colour (0, 0, 255) },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) tc.word).toStdString());
        SxColorComponent c;
        c.setSize (4, 4);
        c.setColour (tc.word);
        EXPECT_EQ (snapshot (c).getPixelAt (2, 2), tc.expected);
    }

    SxColorComponent fresh;
    fresh.setSize (2, 2);
    EXPECT_EQ (snapshot (fresh).getPixelAt (1, 1), juce::Colours::white);

    SxColorComponent half;
    half.setSize (2, 2);
    half.setColour (0x00000000); // transparent
    EXPECT_EQ (snapshot (half).getPixelAt (1, 1).getAlpha(), 0);
}

TEST_F (KitTest, RoundedPanelInsetsAndShadowByStyle)
{
    struct Case { int style; int w, h; juce::Rectangle<float> panel; };
    // Styles 1 and 2 inset the panel by 30 on each side, 400 - 60 = 340 by 197 - 60 = 137, and
    // style 0 by 2. At 50 x 40 the same inset would give -10 by -20, so the size stops at 0 while
    // the corner stays at 30, 30.
    const Case cases[] = {
        { 1, 400, 197, { 30, 30, 340, 137 } },
        { 0, 400, 197, { 2, 2, 396, 193 } },
        { 2, 400, 197, { 30, 30, 340, 137 } },
        { 1, 50, 40, { 30, 30, 0, 0 } },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.style);
        SxRoundedComponent r ("aboutBoxRounded", 0, 0, tc.style, 0, 4.5f);
        r.setSize (tc.w, tc.h);
        EXPECT_EQ (r.getPanelArea(), tc.panel);
    }

    SxRoundedComponent about ("aboutBoxRounded", 1, 0, 1, 1, 4.5f);
    about.setSize (400, 197);
    auto image = snapshot (about);
    // With a height of 197 the band spans y 137 to 167, so y 150 lies inside it.
    EXPECT_EQ (image.getPixelAt (200, 150), juce::Colour (0xFF3D3D3D)); // lower band: (25, h - 60, w - 50, 30)
    EXPECT_EQ (image.getPixelAt (200, 45), juce::Colour (77, 77, 77));                                 // title band
    EXPECT_EQ (image.getPixelAt (200, 80), juce::Colour (0xFF353535));                                 // panel
    // The panel starts at x 30 and the lower band at x 25, so x 20 is outside both.
    EXPECT_GT (image.getPixelAt (20, 100).getAlpha(), 0);                                              // shadow
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

TEST_F (KitTest, LabelTextWidthAddsTheLeftBorder)
{
    SxLabel empty ("caption", "");
    EXPECT_EQ (empty.getTextWidth(), 5);

    SxLabel label ("caption", "Grain Size");
    label.setFont (juce::Font (13.0f));
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (SxFonts::getRegular()).withHeight (13.0f), "Grain Size", 0.0f, 0.0f);
    EXPECT_EQ (label.getTextWidth(), (int) glyphs.getBoundingBox (0, -1, true).getWidth() + 5);
    // If no glyphs were laid out, both sides above would be 5 and still agree; this lower bound
    // rules that out.
    EXPECT_GT (label.getTextWidth(), 40);
}

TEST_F (KitTest, FramesDrawTheirTwoLines)
{
    SxBorderComponent border (juce::Colour (150, 150, 150));
    border.setSize (10, 10);
    auto b = snapshot (border);
    EXPECT_EQ (b.getPixelAt (0, 5), juce::Colour (150, 150, 150));
    EXPECT_EQ (b.getPixelAt (1, 5), juce::Colours::black);
    EXPECT_EQ (b.getPixelAt (5, 5).getAlpha(), 0);

    const juce::Colour turquoise (78, 191, 208);
    WhiteTurquoiseBorderComponent thin ("TempImageComp");
    thin.setSize (10, 10);
    auto t = snapshot (thin);
    EXPECT_EQ (t.getPixelAt (0, 0), juce::Colours::white);
    EXPECT_EQ (t.getPixelAt (9, 9), juce::Colours::white);
    EXPECT_EQ (t.getPixelAt (1, 1), turquoise);
    EXPECT_EQ (t.getPixelAt (8, 8), turquoise);
    EXPECT_EQ (t.getPixelAt (2, 2).getAlpha(), 0);

    WhiteTurquoiseThickBorderComponent thick ("borderImageComp");
    thick.setSize (12, 12);
    auto k = snapshot (thick);
    EXPECT_EQ (k.getPixelAt (1, 6), juce::Colours::white);
    EXPECT_EQ (k.getPixelAt (3, 6), turquoise);
    EXPECT_EQ (k.getPixelAt (4, 6).getAlpha(), 0);

    ColorComponent fill;
    fill.setSize (3, 3);
    EXPECT_EQ (snapshot (fill).getPixelAt (1, 1).getAlpha(), 0);
    fill.colour = juce::Colour (32, 32, 32);
    EXPECT_EQ (snapshot (fill).getPixelAt (1, 1), juce::Colour (32, 32, 32));
}
