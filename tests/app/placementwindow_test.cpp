// The placement tool current in the product's real window (AppWindowHarness),
// editing two placements of a recording owner that draws them itself: a
// click selects, a corner drag turns and scales, a marquee takes both, and
// arrow keys through the window nudge them with one commit after the pause.
#include "app/PrismalPhotoAppComponent.h"
#include "document/GenericAppDocument.h"
#include "tests/support/AppWindowHarness.h"
#include "tools/SxPlacementTool.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class DrawingOwner : public SxPlacementToolCallback
{
public:
    DrawingOwner()
    {
        for (auto [x, y] : { std::pair<float, float> { 350, 300 }, { 850, 500 } })
        {
            items.push_back (std::make_unique<SxPlacement>());
            items.back()->center = { x, y };
            items.back()->size = { 240, 180 };
            items.back()->updateCorners();
        }
    }
    std::vector<SxPlacement*> getPlacements (SxPlacementTool*) override
    {
        return { items[0].get(), items[1].get() };
    }
    void placementChanged (SxPlacementTool*, SxPlacement*, const SxPlacement&, bool final) override
    {
        (final ? finals : steps)++;
    }
    void paintPlacementExtras (SxPlacementTool*, juce::Graphics& g, GenericAppDocument* view) override
    {
        const juce::Colour colours[] = { juce::Colours::white.withAlpha (0.5f), juce::Colours::black.withAlpha (0.5f) };
        for (size_t i = 0; i < items.size(); ++i)
        {
            juce::Path quad;
            auto corner = [&] (int k) {
                const auto v = view->imageToViewPosition ({ items[i]->corners[k].x, items[i]->corners[k].y, 1, 0 });
                return juce::Point<float> (v.x, v.y);
            };
            quad.startNewSubPath (corner (0));
            quad.lineTo (corner (2));
            quad.lineTo (corner (3));
            quad.lineTo (corner (1));
            quad.closeSubPath();
            g.setColour (colours[i]);
            g.fillPath (quad);
        }
    }
    std::vector<std::unique_ptr<SxPlacement>> items;
    int steps = 0, finals = 0;
};

juce::Point<float> viewPointOf (GenericAppDocument& view, SxPoint p)
{
    const auto v = view.imageToViewPosition ({ p.x, p.y, 1, 0 });
    return { v.x, v.y };
}
} // namespace

TEST (PlacementWindow, SelectTurnMarqueeAndNudgeInTheRealWindow)
{
    sx::test::AppWindowHarness h;
    ASSERT_TRUE (h.isReady());
    auto& view = h.document();
    DrawingOwner owner;
    SxPlacementTool tool ("placementTool", {}, {}, {});
    tool.callback = &owner;
    tool.marqueeSelectionEnabled = true;
    tool.showDeleteButton = true;
    h.main().setActiveTool (&tool);
    auto& a = *owner.items[0];
    auto& b = *owner.items[1];

    h.click (view, viewPointOf (view, a.center) + juce::Point<float> (30, 20));
    EXPECT_TRUE (a.selected);
    EXPECT_FALSE (b.selected);
    h.screenshot ("placement-1-selected");

    // Corner 3 dragged outwards and round: larger and turned, one final notice.
    h.pause();
    const auto c3 = viewPointOf (view, a.corners[3]);
    const auto centre = viewPointOf (view, a.center);
    h.drag (view, c3, centre + (c3 - centre).rotatedAboutOrigin (0.4f) * 1.3f);
    h.settle();
    EXPECT_GT (a.size.width, 240.0f);
    EXPECT_NEAR (a.orientation, -0.4, 0.05);
    EXPECT_GT (owner.steps, 0);
    EXPECT_EQ (owner.finals, 1);
    h.screenshot ("placement-2-turned");

    // A marquee from empty space over both.
    h.pause();
    const auto r = view.getImageViewRect();
    h.drag (view, { r.left + 10, r.top + 10 }, { r.right - 10, r.bottom - 10 });
    EXPECT_TRUE (a.selected && b.selected);

    // Arrow keys through the window; the release arms the commit.
    const auto before = b.center;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (h.pressKey (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_FLOAT_EQ (b.center.x, before.x + 3.0f);
    // Sent again only when the press never arrived: a second step would show.
    EXPECT_TRUE (h.xdotoolUntil ({ "keydown", "Right", "keyup", "Right" }, [&] { return b.center.x != before.x + 3.0f; }));
    h.pump (200);
    EXPECT_FLOAT_EQ (b.center.x, before.x + 4.0f);
    EXPECT_TRUE (h.waitFor ([&] { return ! tool.nudgeActive; })); // committed after the pause
    EXPECT_EQ (owner.finals, 2);
    h.screenshot ("placement-3-marquee-nudged");
    h.main().setActiveTool (nullptr);
}
