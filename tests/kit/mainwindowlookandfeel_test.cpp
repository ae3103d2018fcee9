/*
 * Paints single menu and bubble elements into a fresh 60 by 20 image and judges the pixels. Each
 * table row pairs a painting lambda with one background pixel that must match exactly and a text
 * area judged by its brightest green level, so the checks do not depend on glyph shapes. The
 * lambdas refer to the look-and-feel, menu bar and bubble by reference, so these locals must
 * outlive the table. A second test compares typeface lookups with the bundled regular and bold
 * faces.
 */
#include "tests/kit/KitTestSupport.h"
#include "ui/kit/base/SxFonts.h"
#include "ui/kit/lookandfeel/SxMainWindowLookAndFeel.h"
#include "ui/kit/lookandfeel/SxPopupWizardControllerLookAndFeel.h"

#include <type_traits>

using sx::test::KitTest;

// The tests below construct the base class alone; this stops the build if the wizard's
// look-and-feel no longer inherits from it.
static_assert (std::is_base_of_v<SxMainWindowLookAndFeel, SxPopupWizardControllerLookAndFeel>);

namespace
{
// BubbleComponent is abstract, so drawBubble needs some concrete object to receive; the table
// passes the bubble's area and tip itself.
struct Bubble : juce::BubbleComponent
{
    void getContentSize (int& w, int& h) override { w = h = 10; }
    void paintContent (juce::Graphics&, int, int) override {}
};

const juce::Colour highlight (0xFF404040), itemHighlight (0xFF5E5E5E), text (0xFFF5F5F5), bar (0xFF282828),
    bubbleFill (0xFF3A3A3A);

int countExactly (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y) == colour ? 1 : 0;
    return n;
}

// Green alone is enough because the expected colours are greys. It also exposes the red handed to
// the menu item: red has green 0, so text drawn in it could not raise the reading to 0xF5.
int brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, (int) image.getPixelAt (x, y).getGreen());
    return best;
}
} // namespace

TEST_F (KitTest, WindowLookAndFeelPaintsTheDarkMenusAndBubbles)
{
    SxMainWindowLookAndFeel lf;
    juce::MenuBarComponent menuBar;
    menuBar.setSize (60, 20);
    // Only the disabled bar takes the menu's text colour.
    menuBar.setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    Bubble bubble;
    // The two-argument rectangle starts at the origin, so column covers x 0 to 24, where the tick
    // goes, and label covers x 25 to 59.
    const juce::Rectangle<int> whole (60, 20), column (25, 20), label (25, 0, 35, 20);

    auto barItem = [&] (bool open) {
        // open is copied because the parameter is gone once barItem returns, while the inner
        // lambda runs later in the loop.
        return [&, open] (juce::Graphics& g) {
            lf.drawMenuBarBackground (g, 60, 20, false, menuBar);
            lf.drawMenuBarItem (g, 60, 20, 0, "File", false, open, false, menuBar);
        };
    };
    auto menuItem = [&] (bool separator, bool active, bool highlighted, bool ticked, const char* itemText) {
        return [&, separator, active, highlighted, ticked, itemText] (juce::Graphics& g) {
            lf.drawPopupMenuBackground (g, 60, 20);
            lf.drawPopupMenuItem (g, { 0, 0, 60, 20 }, separator, active, highlighted, ticked, false, itemText, {},
                                  nullptr, &juce::Colours::red); // the caller's colour is ignored
        };
    };

    struct Case
    {
        const char* name;
        bool barEnabled;
        std::function<void (juce::Graphics&)> paint;
        juce::Point<int> probe;
        juce::Colour atProbe;
        juce::Rectangle<int> textArea;
        int brightestText; // green level of the brightest text pixel; 0xF5 means exact text colour present
    };
    const Case cases[] = {
        { "bar item open", true, barItem (true), { 0, 0 }, highlight, whole, 0xF5 },
        { "bar item closed", true, barItem (false), { 0, 0 }, bar, whole, 0xF5 },
        // White at half alpha over the bar: 0x28 + 0.5 * (0xFF - 0x28).
        { "bar disabled", false, barItem (false), { 0, 0 }, bar, whole, 0x93 },
        { "menu item highlighted", true, menuItem (false, true, true, false, "Open"), { 0, 0 }, itemHighlight, label,
          0xF5 },
        // 0x40 + 0.3 * (0xF5 - 0x40).
        { "menu item inactive", true, menuItem (false, false, false, false, "Open"), { 0, 0 }, highlight, label,
          0x76 },
        { "menu item ticked", true, menuItem (false, true, false, true, ""), { 59, 0 }, highlight, column, 0xF5 },
        { "menu item unticked", true, menuItem (false, true, false, false, ""), { 59, 0 }, highlight, column, 0x40 },
        // 0x33000000 over 0x40 gives 0x33; 0x66FFFFFF gives 0x8C.
        { "separator dark line", true, menuItem (true, true, false, false, ""), { 30, 10 }, juce::Colour (0xFF333333),
          { 30, 11, 1, 1 }, 0x8C },
        // Top edge: the white outline at 0.8 over the half-covered fill.
        { "bubble", true,
          [&] (juce::Graphics& g) { lf.drawBubble (g, bubble, { 30.0f, 19.0f }, { 5.0f, 2.0f, 50.0f, 12.0f }); },
          { 30, 8 }, bubbleFill, { 30, 2, 1, 1 }, 0xE8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        menuBar.setEnabled (c.barEnabled);
        // Clearing to transparent gives each row its own blank start, so nothing painted by an
        // earlier row can satisfy a probe.
        juce::Image image (juce::Image::ARGB, 60, 20, true);
        {
            // The inner scope destroys the graphics context before the pixels are read, so pending
            // drawing is finished by then.
            juce::Graphics g (image);
            c.paint (g);
        }

        EXPECT_EQ (image.getPixelAt (c.probe.x, c.probe.y), c.atProbe);
        // The tolerance of 3 absorbs rounding in blended values, for example 0x28 + 107.5, which
        // is 147.5 and expected as 0x93 (147).
        EXPECT_NEAR (brightest (image, c.textArea), c.brightestText, 3);
        // Closes the gap the tolerance leaves: text at 0xF4 would pass the line above but fails
        // here, and a dimmed row fails if any full-strength text pixel appears.
        EXPECT_EQ (countExactly (image, c.textArea, text) > 0, c.brightestText == 0xF5);
    }
}

TEST_F (KitTest, WindowLookAndFeelDrawsEveryFaceWithTheBundledFamily)
{
    SxMainWindowLookAndFeel lf;
    // A concrete family name and JUCE's default sans-serif name must resolve alike; only the style
    // flag may change the result.
    for (auto name : { juce::String ("Lucida Grande"), juce::Font::getDefaultSansSerifFontName() })
    {
        SCOPED_TRACE (name);
        // Compares object addresses, so an equal but separately loaded typeface would fail.
        EXPECT_EQ (lf.getTypefaceForFont (juce::Font (name, 12.0f, juce::Font::plain)).get(),
                   SxFonts::getRegular().get());
        EXPECT_EQ (lf.getTypefaceForFont (juce::Font (name, 12.0f, juce::Font::bold)).get(), SxFonts::getBold().get());
    }
}
