// The fun-stuff placement tool on a real view: item buttons, presses on
// knobs, buttons and bodies, locked items, duplicates, drawing order, and
// an owner that follows the change since the state it was handed.
#include "tests/tools/FunStuffToolFixture.h"

#include <gtest/gtest.h>

using namespace sx::test;

namespace
{
struct FunTool : FunToolFixture<SxFunStuffPlacementTool>
{
    FunTool()
    {
        tool.callback = &owner;
        tool.setToolActive (true);
    }
    /** An item shown at viewCentre, w x h view pixels (scale 1). */
    SxFunItem& addInView (juce::Point<float> viewCentre, float w, float h, double orientation = 0.0)
    {
        return owner.add (imageAt (viewCentre), { w, h }, orientation);
    }
    RecordingFunOwner owner;
};

juce::Point<float> pt (SxPoint p) { return { p.x, p.y }; }
} // namespace

TEST (FunStuffTool, ButtonsSitOnTheTopEdgeAndShowOnlyWhenLargeEnough)
{
    FunTool f;
    auto& wide = f.addInView ({ 400, 300 }, 200, 100);
    wide.showDuplicateButton = true;
    auto d = f.tool.getTopEdgeButtonPosition (&wide, 0);
    auto c = f.tool.getTopEdgeButtonPosition (&wide, 2);
    EXPECT_NEAR (d.x, 383.0f, 1e-3f);
    EXPECT_NEAR (c.x, 417.0f, 1e-3f);
    EXPECT_NEAR (d.y, 250.0f, 1e-3f);
    EXPECT_NEAR (f.tool.getTopEdgeButtonPosition (&wide, 4).y, 350.0f, 1e-3f);
    EXPECT_TRUE (f.tool.isTopEdgeLargeEnough (&wide));

    auto& narrow = f.addInView ({ 400, 300 }, 100, 100);
    narrow.showDuplicateButton = true;
    d = f.tool.getTopEdgeButtonPosition (&narrow, 0);
    EXPECT_NEAR (d.x, 400.0f, 1e-3f);
    EXPECT_FALSE (f.tool.isTopEdgeLargeEnough (&narrow));

    // A press on the narrow item's duplicate position does not duplicate.
    f.tool.selectFunItem (&narrow);
    f.click ({ 417, 250 });
    EXPECT_EQ (f.owner.items.size(), 2u);
}

TEST (FunStuffTool, DeleteNearerThanACornerIsArmedAndActsOnlyOnAClick)
{
    FunTool f;
    auto& item = f.addInView ({ 400, 300 }, 24, 100);
    f.tool.selectFunItem (&item);
    // Corner 0 at (388, 250) is 10 away, the delete (the top middle) 2.
    f.click ({ 398, 250 });
    ASSERT_EQ (f.owner.deletes.size(), 1u);
    EXPECT_EQ (f.owner.deletes[0], &item);

    f.gesture ({ 398, 250 }, { 420, 260 });
    EXPECT_EQ (f.owner.deletes.size(), 1u);
    EXPECT_EQ (f.owner.finals(), 0);

    // An owner that deletes the item: the tool forgets it.
    f.owner.deleteRemoves = true;
    f.click ({ 398, 250 });
    EXPECT_TRUE (f.owner.items.empty());
    EXPECT_EQ (f.tool.activeItem, nullptr);
    f.drag ({ 420, 260 });
    f.up ({ 420, 260 });
}

TEST (FunStuffTool, PressesMoveTurnScaleAndRefuse)
{
    {
        // A small item's centre nearer than every corner moves it.
        FunTool f;
        auto& item = f.addInView ({ 400, 300 }, 20, 20);
        f.tool.selectFunItem (&item);
        f.gesture ({ 400, 300 }, { 430, 300 });
        EXPECT_NEAR (item.center.x, 330.0f, 1e-3f);
        EXPECT_NEAR (item.size.width, 20.0f, 1e-3f);
        EXPECT_EQ (f.owner.finals(), 1);
        ASSERT_FALSE (f.app.renders.empty());
        EXPECT_TRUE (f.app.renders.front().interactive);
        EXPECT_FALSE (f.app.renders.back().interactive);
    }
    {
        // Shift during a uniform corner drag scales without turning.
        FunTool f;
        auto& item = f.addInView ({ 400, 300 }, 200, 100);
        f.tool.selectFunItem (&item);
        f.down ({ 500, 350 });
        f.drag ({ 520, 400 }, shift);
        f.up ({ 520, 400 }, shift);
        const float ratio = std::hypot (120.0f, 100.0f) / std::hypot (100.0f, 50.0f);
        EXPECT_DOUBLE_EQ (item.orientation, 0.0);
        EXPECT_NEAR (item.size.width, 200.0f * ratio, 1e-2f);
        EXPECT_NEAR (item.size.height, 100.0f * ratio, 1e-2f);
    }
    {
        // A move past the left edge keeps the last centre inside.
        FunTool f;
        auto& item = f.addInView ({ 150, 300 }, 40, 40);
        f.tool.selectFunItem (&item);
        f.down ({ 150, 300 });
        f.drag ({ 120, 300 });
        f.drag ({ 90, 300 });
        f.up ({ 90, 300 });
        EXPECT_NEAR (item.center.x, 20.0f, 1e-3f);
    }
    {
        // Free corners resize through the handle, the knob below turns.
        FunTool f;
        f.tool.uniformCornerDrag = false;
        auto& item = f.addInView ({ 400, 300 }, 200, 100);
        f.tool.selectFunItem (&item);
        f.gesture ({ 500, 350 }, { 540, 370 });
        EXPECT_NEAR (item.size.width, 240.0f, 1e-2f);
        EXPECT_DOUBLE_EQ (item.orientation, 0.0);
        // The turning knob sits 50 + 25 below the centre; dragging it sideways turns.
        f.gesture (f.viewAt ({ item.center.x, item.center.y + item.size.height / 2.0f + 25.0f }),
                   f.viewAt ({ item.center.x + 40.0f, item.center.y + 60.0f }));
        EXPECT_GT (std::abs (item.orientation), 0.1);
    }
}

TEST (FunStuffTool, LockedItemsAreSelectedNeverChangedAndAMissClears)
{
    FunTool f;
    auto& locked = f.addInView ({ 400, 300 }, 200, 100);
    locked.isCurrentlyLocked = true;
    f.click ({ 400, 300 });
    EXPECT_TRUE (locked.selected);
    const auto before = locked.center;
    f.gesture ({ 400, 300 }, { 450, 320 });
    f.gesture ({ 500, 350 }, { 560, 380 });
    EXPECT_EQ (locked.center.x, before.x);
    EXPECT_EQ (locked.size.width, 200.0f);
    EXPECT_TRUE (f.owner.changes.empty());

    // An unlocked item under a locked one is taken first.
    auto& free = f.addInView ({ 400, 300 }, 50, 50);
    f.owner.items = { &free, &locked };
    f.click ({ 400, 300 });
    EXPECT_TRUE (free.selected);
    EXPECT_FALSE (locked.selected);

    f.click ({ 800, 600 });
    EXPECT_FALSE (free.selected);
    EXPECT_EQ (f.owner.selections.back(), nullptr);
}

TEST (FunStuffTool, LockButtonTogglesAndShowsThePadlockByState)
{
    FunTool f;
    auto& a = f.addInView ({ 300, 300 }, 200, 100);
    auto& b = f.addInView ({ 600, 300 }, 200, 100);
    for (auto* item : { &a, &b })
    {
        item->showLockButton = true;
        item->showDeleteButton = true;
    }
    a.isCurrentlyLocked = true;

    auto lockPixel = [&f] (SxFunItem& item) {
        f.tool.selectFunItem (&item);
        juce::Image canvas (juce::Image::ARGB, 800, 600, true);
        juce::Graphics g (canvas);
        f.tool.paintOverlay (g, {});
        const auto p = f.tool.getTopEdgeButtonPosition (&item, 1);
        return canvas.getPixelAt ((int) p.x, (int) p.y + 2);
    };
    const auto closed = lockPixel (a), open = lockPixel (b);
    EXPECT_GT (closed.getRed(), closed.getGreen() + 60);
    EXPECT_GT (open.getGreen(), 200);
    EXPECT_GT (open.getRed(), 200);

    // The lock position (corner-0 side of the delete) toggles the lock.
    const auto lockAt = pt (f.tool.getTopEdgeButtonPosition (&b, 1));
    f.click (lockAt);
    EXPECT_TRUE (b.isCurrentlyLocked);
    EXPECT_GE (f.owner.extras, 2);
}

TEST (FunStuffTool, DuplicateMakesOneSelectedCopyWithOneUndo)
{
    FunTool f;
    auto& item = f.addInView ({ 400, 300 }, 200, 100);
    item.showDuplicateButton = true;
    f.tool.selectFunItem (&item);
    f.owner.changes.clear();
    f.click (pt (f.tool.getTopEdgeButtonPosition (&item, 2)));

    ASSERT_EQ (f.owner.items.size(), 2u);
    auto* copy = f.owner.items[1];
    f.owner.owned.emplace_back (copy); // the owner owns what the tool appends
    EXPECT_NEAR (copy->center.x, item.center.x + 30.0f, 1e-3f);
    EXPECT_NEAR (copy->center.y, item.center.y + 30.0f, 1e-3f);
    EXPECT_TRUE (copy->selected);
    EXPECT_FALSE (item.selected);
    EXPECT_EQ (f.owner.selections.back(), copy);
    ASSERT_EQ (f.owner.changes.size(), 1u);
    EXPECT_TRUE (f.owner.changes[0].final);
    EXPECT_EQ (f.owner.changes[0].item, copy);
    EXPECT_EQ (f.app.undoPushes, 1);
}

TEST (FunStuffTool, DrawingOrderChangesOnlyWithASelectionAmongSeveral)
{
    FunTool f;
    auto& a = f.addInView ({ 200, 200 }, 50, 50);
    f.tool.selectFunItem (&a);
    f.tool.bringSelectedToFront();
    f.tool.sendSelectedToBack();
    EXPECT_EQ (f.owner.items, std::vector<SxFunItem*> ({ &a }));

    auto& b = f.addInView ({ 300, 200 }, 50, 50);
    auto& c = f.addInView ({ 400, 200 }, 50, 50);
    f.tool.selectFunItem (nullptr);
    f.tool.bringSelectedToFront();
    EXPECT_EQ (f.owner.items, std::vector<SxFunItem*> ({ &a, &b, &c }));

    f.tool.selectFunItem (&a);
    f.tool.bringSelectedToFront();
    EXPECT_EQ (f.owner.items, std::vector<SxFunItem*> ({ &b, &c, &a }));
    f.tool.sendSelectedToBack();
    EXPECT_EQ (f.owner.items, std::vector<SxFunItem*> ({ &a, &b, &c }));
    EXPECT_EQ (f.tool.selectedIndex, 0);
}

TEST (FunStuffTool, AnOwnerApplyingEachChangeFollowsTheItemExactly)
{
    FunTool f;
    auto& item = f.addInView ({ 400, 300 }, 200, 100);
    f.owner.follower = item;
    f.tool.selectFunItem (&item);
    f.gesture ({ 400, 300 }, { 460, 330 });
    EXPECT_FLOAT_EQ (f.owner.follower.center.x, item.center.x);
    EXPECT_FLOAT_EQ (f.owner.follower.center.y, item.center.y);
    EXPECT_NEAR (item.center.x, 360.0f, 1e-3f);
    ASSERT_EQ (f.owner.changes.size(), 4u);
    EXPECT_EQ (f.owner.finals(), 1);
    EXPECT_TRUE (f.owner.changes.back().final);

    // A corner drag that turns: the follower turns with it.
    item.updateCorners();
    f.gesture (f.viewAt (item.corners[3]), { 520, 440 });
    EXPECT_NE (item.orientation, 0.0);
    EXPECT_NEAR (f.owner.follower.orientation, item.orientation, 1e-5);
    EXPECT_FLOAT_EQ (f.owner.follower.center.x, item.center.x);
}

TEST (FunStuffTool, AClickThatBarelyMovesIsReportedToTheItemOnly)
{
    struct ClickItem : SxFunItem
    {
        void itemClicked (const juce::MouseEvent&) override { ++clicks; }
        int clicks = 0;
    };
    FunTool f;
    ClickItem item;
    item.center = f.imageAt ({ 400, 300 });
    item.size = { 200, 100 };
    f.owner.items.push_back (&item);
    f.tool.selectFunItem (&item);
    f.click ({ 400, 300 });
    EXPECT_EQ (item.clicks, 1);
    EXPECT_TRUE (f.owner.changes.empty());
    f.tool.setToolActive (false);
    f.owner.items.clear();
}

TEST (FunStuffTool, TheResetAndEditButtonsActOnAClickOnly)
{
    struct EditItem : SxFunItem
    {
        void openEditMenu() override { ++edits; }
        int edits = 0;
    };
    FunTool f;
    EditItem item;
    item.center = f.imageAt ({ 400, 300 });
    item.size = { 200, 100 };
    item.showResetButton = true;
    item.showEditButton = true;
    f.owner.items.push_back (&item);
    f.tool.selectFunItem (&item);

    // Reset sits on the middle of the bottom edge, edit left of the top middle.
    const auto resetAt = pt (f.tool.getTopEdgeButtonPosition (&item, 4));
    const auto editAt = pt (f.tool.getTopEdgeButtonPosition (&item, 1));
    EXPECT_NEAR (resetAt.y, 350.0f, 1e-3f);
    f.gesture (resetAt, resetAt + juce::Point<float> (30, 0));
    f.gesture (editAt, editAt + juce::Point<float> (30, 0));
    EXPECT_TRUE (f.owner.resets.empty());
    EXPECT_EQ (item.edits, 0);

    f.click (resetAt);
    EXPECT_EQ (f.owner.resets, std::vector<SxFunItem*> { &item });
    f.click (editAt);
    EXPECT_EQ (item.edits, 1);
    EXPECT_EQ (f.owner.resets.size(), 1u);
    // Neither moves the item nor commits a change.
    EXPECT_EQ (f.owner.finals(), 0);
    EXPECT_NEAR (item.center.x, f.imageAt ({ 400, 300 }).x, 1e-3f);

    // A small item has no room for the edit button: a press there only selects.
    item.size = { 60, 60 };
    f.click (pt (f.tool.getTopEdgeButtonPosition (&item, 1)));
    EXPECT_EQ (item.edits, 1);
    f.tool.setToolActive (false);
    f.owner.items.clear();
}
