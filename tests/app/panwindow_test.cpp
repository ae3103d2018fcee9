// The pan tool in the product's real window (AppWindowHarness): a drag moves
// the colour blocks by exactly its length, double clicks zoom in and fit
// again, and the space bar held through xdotool lends the hand to a drag
// and gives the previous tool back on release, but not while typing.
#include "app/PrismalPhotoAppComponent.h"
#include "document/GenericAppDocument.h"
#include "tests/support/AppWindowHarness.h"
#include "tools/SxPanTool.h"

#include <gtest/gtest.h>

namespace
{
/** The share of sampled pixels of before that after shows moved by dx, dy. */
double shareShiftedBy (const juce::Image& before, const juce::Image& after, int dx, int dy, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData a (before, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (after, juce::Image::BitmapData::readOnly);
    int same = 0, all = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 3)
        for (int x = area.getX(); x < area.getRight(); ++x, ++all)
            same += a.getPixelColour (x, y) == b.getPixelColour (x + dx, y + dy) ? 1 : 0;
    return all > 0 ? (double) same / all : 0.0;
}

class PlainTool : public SxTool
{
public:
    PlainTool() : SxTool ("plainTool", {}, {}, {}) {}
    bool documentKeyPressed (const juce::KeyPress& key) override
    {
        keys.add (key);
        return true;
    }
    juce::Array<juce::KeyPress> keys;
};
} // namespace

TEST (PanWindow, DragDoubleClickAndTheSpaceBarInTheRealWindow)
{
    sx::test::AppWindowHarness h;
    ASSERT_TRUE (h.isReady());
    auto& main = h.main();
    auto* view = dynamic_cast<GenericAppDocument*> (h.find ("GenericAppDocument"));
    ASSERT_EQ (view, &h.document());
    auto* pan = dynamic_cast<SxPanTool*> (main.getPanTool());
    ASSERT_NE (pan, nullptr);
    // The hand's button in the tool strip makes it current.
    main.setActiveTool (nullptr);
    auto* button = h.find ("panTool");
    ASSERT_EQ (button, pan);
    ASSERT_TRUE (button->isShowing());
    h.click (*button, button->getLocalBounds().getCentre().toFloat());
    EXPECT_EQ (main.getActiveTool(), pan);
    EXPECT_TRUE (pan->isToolActive());
    h.screenshot ("pan-0-start");

    // A drag 100 px to the right moves the blocks by exactly 100 px.
    const auto centre = view->getLocalBounds().getCentre().toFloat();
    ASSERT_TRUE (h.waitUntilSteady());
    const auto originBefore = view->getOrigin();
    const auto before = h.snapshotDocument();
    h.drag (*view, centre, centre + juce::Point<float> (100, 0));
    h.settle();
    EXPECT_EQ (view->getOrigin(), originBefore + juce::Point<float> (100, 0));
    const auto picture = view->getImageViewRect();
    const juce::Rectangle<int> inner ((int) picture.left + 60, (int) picture.top + 60, 300, 200);
    // Exactly 100 px: a pixel less or more matches far worse (block edges).
    const auto after = h.snapshotDocument();
    const double exact = shareShiftedBy (before, after, 100, 0, inner);
    EXPECT_GT (exact, 0.98);
    EXPECT_LT (shareShiftedBy (before, after, 99, 0, inner), exact);
    EXPECT_LT (shareShiftedBy (before, after, 101, 0, inner), exact);
    h.screenshot ("pan-1-dragged");

    // Double click: twice the tool's fit; again: the view's own fit.
    const float fit = pan->getFitScale();
    ASSERT_GT (fit, 0.0f);
    const float viewFit = view->getScale();
    ASSERT_LT (std::abs (viewFit - fit), 0.1f) << "the photo must be larger than the view";
    h.doubleClick (*view, centre);
    h.settle();
    EXPECT_FLOAT_EQ (view->getScale(), 2.0f * fit);
    h.screenshot ("pan-2-closer");
    h.doubleClick (*view, centre);
    h.settle();
    EXPECT_FLOAT_EQ (view->getScale(), viewFit);

    // The space bar held: the hand pans; released: the other tool is back.
    PlainTool other;
    main.setActiveTool (&other);
    EXPECT_TRUE (h.pressKey (juce::KeyPress ('x')));
    EXPECT_TRUE (h.pressKey (juce::KeyPress (juce::KeyPress::spaceKey)));
    ASSERT_EQ (other.keys.size(), 1); // the space bar never reached it
    // A busy server can lose a key; a second press of a held key is its
    // repeat, and a second release of a released one changes nothing.
    ASSERT_TRUE (h.xdotoolUntil ({ "keydown", "space" }, [&] { return main.getActiveTool() == pan; }));
    const auto held = view->getOrigin();
    h.pause();
    h.drag (*view, centre, centre + juce::Point<float> (0, 60));
    EXPECT_EQ (view->getOrigin(), held + juce::Point<float> (0, 60));
    h.screenshot ("pan-3-space-held");
    EXPECT_TRUE (h.xdotoolUntil ({ "keyup", "space" }, [&] { return main.getActiveTool() == &other; }));
    EXPECT_EQ (other.keys.size(), 1);

    // Typing in a text editor: the space bar stays a space.
    juce::TextEditor editor ("typing");
    main.addAndMakeVisible (editor);
    editor.setBounds (10, 10, 200, 24);
    editor.grabKeyboardFocus();
    h.pump (20);
    ASSERT_TRUE (editor.hasKeyboardFocus (false));
    // Sent again only when no space arrived at all: a second one would show.
    EXPECT_TRUE (h.xdotoolUntil ({ "keydown", "space", "keyup", "space" }, [&] { return editor.getText().isNotEmpty(); }));
    h.pump (200);
    EXPECT_EQ (editor.getText(), " ");
    EXPECT_EQ (main.getActiveTool(), &other);
    main.setActiveTool (nullptr);
}
