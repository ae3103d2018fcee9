// The placement tool with a recording owner on the real document view at
// view scales 1 and 0.5: press priorities for one item and for a group, the
// corner drag's smallest size, Shift, the reports and render areas of a
// gesture, nudges and their commit, the marquee, the toggling empty press,
// placements removed while the tool still remembers them, and bad input.
#include "tests/tools/PlacementToolFixture.h"

#include "core/SxPlacementHandles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sx::test;

namespace
{
// Tests that loop over these check that reaches and button distances are measured in view pixels:
// at 0.5 one view pixel covers two image pixels, so a reach kept in image pixels would fail in one
// of the two passes.
const float scales[] = { 1.0f, 0.5f };

// The margin is in the rectangle's own units, image pixels here, so a caller with a margin in view
// pixels divides it by the scale first.
SxKernelRect grownBy (SxKernelRect r, float m) { return { r.left - m, r.top - m, r.right + m, r.bottom + m }; }
// The smallest rectangle round both. It serves for the area a moved item leaves and enters, and
// for the box of a group.
SxKernelRect unionOf (SxKernelRect a, SxKernelRect b)
{
    return { std::min (a.left, b.left), std::min (a.top, b.top), std::max (a.right, b.right),
             std::max (a.bottom, b.bottom) };
}
// Compares side by side, so a failure names the side that is off, and with float tolerance,
// because the bounds come out of divisions by the view scale.
void expectRect (const SxKernelRect& a, const SxKernelRect& b)
{
    EXPECT_FLOAT_EQ (a.left, b.left);
    EXPECT_FLOAT_EQ (a.top, b.top);
    EXPECT_FLOAT_EQ (a.right, b.right);
    EXPECT_FLOAT_EQ (a.bottom, b.bottom);
}
} // namespace

// Each case presses a selected item in a fresh fixture and reads the drag mode before the release.
// The order is not plain nearest-first. The small item has corner 2 at (320, 180) and delete at
// (324, 180): a press at (331, 180), 7 px from delete, takes delete, but at (324, 192) the corner
// wins although it is slightly further away. Delete still answers at 11.7 px when no corner is in
// reach.
TEST (PlacementTool, APressOnOneItemFollowsTheKnobOrder)
{
    struct Case
    {
        const char* what;
        bool small; // 40 x 40 (buttons close to the corners) or 200 x 160
        juce::Point<float> at;
        // Either a corner index or a placementDrag constant. The corners run 0 top left, 1 bottom
        // left, 2 top right, 3 bottom right.
        int mode;
    };
    // Both items centred at view (300, 200), all three buttons shown: delete
    // 24 px right of the top middle, edit 24 px left, duplicate 24 px below.
    const Case cases[] = {
        { "centre", true, { 305, 204 }, placementDragMove },
        { "delete at 7 px beats corner 2 at 11 px", true, { 331, 180 }, placementDragDeleteButton },
        { "corner 2 at 12.6 px beats delete at 12 px", true, { 324, 192 }, 2 },
        { "corner 0 at 10 px", false, { 190, 120 }, 0 },
        { "corner 1", false, { 205, 285 }, 1 },
        { "corner 3", false, { 395, 285 }, 3 },
        { "top edge", false, { 300, 126 }, placementDragTopEdge },
        { "bottom edge", false, { 300, 275 }, placementDragBottomEdge },
        { "left edge", false, { 206, 200 }, placementDragLeftEdge },
        { "right edge", false, { 394, 200 }, placementDragRightEdge },
        { "delete at 11.7 px, nothing nearer", false, { 330, 110 }, placementDragDeleteButton },
        { "edit", false, { 276, 110 }, placementDragEditButton },
        { "duplicate", false, { 300, 150 }, placementDragDuplicateButton },
        { "body", false, { 250, 240 }, placementDragMove },
        { "miss", false, { 600, 450 }, placementDragNone },
    };
    for (float scale : scales)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " at scale " + juce::String (scale));
            PlacementToolFixture f (scale);
            // Position and size are given in view pixels, so the same press points meet the same
            // parts of the item at both scales.
            auto& p = c.small ? f.addInView ({ 300, 200 }, 40, 40) : f.addInView ({ 300, 200 }, 200, 160);
            f.tool.showDeleteButton = f.tool.showEditButton = f.tool.showDuplicateButton = true;
            // Needed before the press: on an unselected item a press would only select it and
            // never reach the knobs.
            f.tool.selectPlacement (&p, false);
            f.down (c.at.x, c.at.y);
            EXPECT_EQ (f.tool.dragMode, c.mode);
            // Holds for the miss as well: with deselectOnEmptyClick not set here, a press beside
            // the item leaves the selection alone.
            EXPECT_TRUE (p.selected);
            f.up (c.at.x, c.at.y);
            // Each button reports exactly once and only to its own list; in the cases that hit no
            // button all three lists stay empty.
            EXPECT_EQ (f.owner.edits.size(), c.mode == placementDragEditButton ? 1u : 0u);
            EXPECT_EQ (f.owner.deletes.size(), c.mode == placementDragDeleteButton ? 1u : 0u);
            EXPECT_EQ (f.owner.duplicates.size(), c.mode == placementDragDuplicateButton ? 1u : 0u);
            EXPECT_EQ (f.owner.finals(), 0); // a click moves nothing
        }

    // With only the delete button it sits above the top middle; hidden, it
    // takes nothing.
    PlacementToolFixture f;
    // Spans 120 to 280 in view y, so the lone delete button is centred at (300, 96), 24 px above
    // the top middle at (300, 120).
    auto& p = f.addInView ({ 300, 200 }, 200, 160);
    f.tool.selectPlacement (&p, false);
    f.down (300, 96);
    EXPECT_EQ (f.tool.dragMode, placementDragNone);
    f.up (300, 96);
    // The same press point is used again, so the flag alone makes the difference between a miss
    // and a delete.
    f.tool.showDeleteButton = true;
    f.down (300, 96);
    EXPECT_EQ (f.tool.dragMode, placementDragDeleteButton);
    f.up (300, 96);
    ASSERT_EQ (f.owner.deletes.size(), 1u);
    EXPECT_EQ (f.owner.deletes[0], &p);
}

// Selecting and moving take two separate presses. The first gesture travels 100 px and must still
// leave the item in place, which protects against moving something by accident while picking it.
TEST (PlacementTool, APressOnAnUnselectedItemOnlySelectsItAndCommandToggles)
{
    PlacementToolFixture f;
    auto& a = f.addInView ({ 250, 200 }, 100, 100);
    auto& b = f.addInView ({ 500, 200 }, 100, 100);
    // A copy, since the centre changes during the second gesture.
    const auto before = a.center;
    f.gesture ({ 230, 190 }, { 330, 190 });
    EXPECT_TRUE (a.selected);
    EXPECT_EQ (a.center.x, before.x); // selected, not moved
    // Asserted rather than expected, because back() on an empty vector is undefined.
    ASSERT_FALSE (f.owner.selections.empty());
    EXPECT_EQ (f.owner.selections.back(), &a);
    f.gesture ({ 230, 190 }, { 330, 190 });
    EXPECT_FLOAT_EQ (a.center.x, before.x + 100.0f); // the second press moves it

    // Command-click adds b, then takes a out again.
    f.down (500, 200, command);
    f.up (500, 200, command);
    EXPECT_TRUE (a.selected && b.selected);
    // The earlier move carried a from view x 250 to 350, so this press lands on it at its new
    // place.
    f.down (350, 190, command);
    f.up (350, 190, command);
    EXPECT_FALSE (a.selected);
    EXPECT_TRUE (b.selected);
}

// The group is handled through the box round its items. The body press at (400, 200) lies on
// neither item (a ends at x 300, b begins at y 210), yet it starts a move because it is inside the
// box. The delete position (374, 150) answers at 5 px and, with nothing nearer, at 12 px.
TEST (PlacementTool, AGroupPressFindsTheDeletePositionEvenWithTheButtonOff)
{
    struct Case
    {
        const char* what;
        juce::Point<float> at;
        int mode;
    };
    // Two 100 x 100 items at view (250, 200) and (450, 260): the box spans
    // 200..500 x 150..310, its top middle is (350, 150) and, with no button
    // flag set, its delete position 24 px to the right of it.
    const Case cases[] = {
        { "delete at 5 px", { 374, 155 }, placementDragDeleteButton },
        { "corner 0", { 205, 155 }, 0 },
        { "corner 3", { 495, 305 }, 3 },
        { "top edge (grouped as an item)", { 350, 160 }, placementDragTopEdge },
        { "right edge", { 492, 230 }, placementDragRightEdge },
        { "delete at 12 px, nothing nearer", { 386, 150 }, placementDragDeleteButton },
        { "body", { 400, 200 }, placementDragMove },
    };
    for (float scale : scales)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " at scale " + juce::String (scale));
            PlacementToolFixture f (scale);
            f.tool.groupAsItem = true;
            auto& a = f.addInView ({ 250, 200 }, 100, 100);
            auto& b = f.addInView ({ 450, 260 }, 100, 100);
            // Setting the flags directly goes past the tool, so its box is still out of date until
            // the activation below.
            a.selected = b.selected = true;
            f.tool.setToolActive (true); // rebuilds the box
            f.down (c.at.x, c.at.y);
            EXPECT_EQ (f.tool.dragMode, c.mode);
            f.up (c.at.x, c.at.y);
            if (c.mode == placementDragDeleteButton)
            {
                ASSERT_EQ (f.owner.deletes.size(), 1u);
                EXPECT_EQ (f.owner.deletes[0], nullptr); // the whole selection
            }
        }

    // Outside the box: a plain press selects the item hit, alone.
    PlacementToolFixture f;
    auto& a = f.addInView ({ 250, 200 }, 100, 100);
    auto& b = f.addInView ({ 450, 260 }, 100, 100);
    // Lies well outside the box, which ends at (500, 310), so the press is judged against the
    // items and not against the group.
    auto& c = f.addInView ({ 650, 400 }, 60, 60);
    a.selected = b.selected = true;
    f.tool.setToolActive (true);
    f.down (650, 400);
    f.up (650, 400);
    EXPECT_TRUE (c.selected);
    EXPECT_FALSE (a.selected || b.selected);
}

// A step that would go below the floor is dropped, not held at the floor. With side 100 at scale
// 1, the half step gives 50, which is above 45; the next would give 40, so the side stays 50 and
// does not become 45. With side 200 at scale 1, both 100 and 80 are allowed.
TEST (PlacementTool, ACornerDragNeverShrinksTheLargerSideBelowThreeKnobReaches)
{
    struct Case
    {
        // All three sides are in image pixels. At scale 0.5 the floor doubles to 90, so side 200
        // may shrink to 100 but not to 80.
        float scale, side, firstSide, secondSide;
    };
    // A square dragged by corner 3 along its diagonal to half and then to
    // 0.4 of its first reach: at scale 1 the floor is 45 image pixels, at
    // 0.5 it is 90.
    const Case cases[] = { { 1.0f, 100.0f, 50.0f, 50.0f }, { 0.5f, 200.0f, 100.0f, 100.0f },
                           { 1.0f, 200.0f, 100.0f, 80.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.scale) + " " + juce::String (c.side));
        PlacementToolFixture f (c.scale);
        const juce::Point<float> centre (300, 250);
        // The side is multiplied by the scale because addInView takes view pixels; the item then
        // measures c.side in the image.
        auto& p = f.addInView (centre, c.side * c.scale, c.side * c.scale);
        f.tool.selectPlacement (&p, false);
        // Half the side along both axes from the centre, which is exactly corner 3. Pressing right
        // on it makes the ratio of the reaches exact.
        const auto corner = centre + juce::Point<float> (1, 1) * (c.side * c.scale / 2.0f);
        f.down (corner.x, corner.y);
        ASSERT_EQ (f.tool.dragMode, 3);
        // Points on the line from the centre to the corner change the distance but not the angle,
        // so the drag scales without turning.
        const auto half = centre + (corner - centre) * 0.5f;
        f.drag (half.x, half.y);
        EXPECT_NEAR (p.size.width, c.firstSide, 0.01f);
        const auto less = centre + (corner - centre) * 0.4f;
        f.drag (less.x, less.y);
        EXPECT_NEAR (p.size.width, c.secondSide, 0.01f);
        // The drag stayed on the diagonal, so no rotation may creep in, whether a step was taken
        // or dropped.
        EXPECT_NEAR (p.orientation, 0.0, 1e-5);
        f.up (less.x, less.y);
    }
}

// Shift means two things: on a corner it leaves the size alone and only turns, on an edge it
// stretches both sides so that the centre stays put.
TEST (PlacementTool, ShiftTurnsACornerWithoutScalingAndStretchesEdgesAboutTheCentre)
{
    PlacementToolFixture f;
    auto& p = f.addInView ({ 300, 250 }, 100, 100);
    f.tool.selectPlacement (&p, false);
    // Corner 3 (350, 300) carried a quarter turn round the centre, further out.
    f.down (350, 300, shift);
    f.drag (380, 180, shift);
    // The pointer goes from about 70.7 px to 106.3 px from the centre, which without Shift would
    // scale the item.
    EXPECT_FLOAT_EQ (p.size.width, 100.0f);
    // The arguments are (x, y), so angles count from the downward axis: the press at offset (50,
    // 50) is 45 degrees, the end at (80, -70) about 131.2, a turn of about 86.2 degrees. A
    // positive orientation is therefore counterclockwise on screen, where y points down.
    EXPECT_NEAR (p.orientation, std::atan2 (80.0, -70.0) - std::atan2 (50.0, 50.0), 1e-5);
    f.up (380, 180, shift);

    struct Case
    {
        juce::ModifierKeys mods;
        float width, centreX;
    };
    // The edge travels 10 px. Without Shift the left edge stays at 150, so the width is 110 and
    // the centre moves by half the travel to 205. With Shift the left edge moves out by the same
    // 10, giving 120 about the unmoved centre 200.
    for (const auto& c : { Case { {}, 110.0f, 205.0f }, Case { shift, 120.0f, 200.0f } })
    {
        PlacementToolFixture g;
        auto& q = g.addInView ({ 300, 250 }, 100, 100);
        g.tool.selectPlacement (&q, false);
        g.down (350, 250, c.mods); // the right edge
        ASSERT_EQ (g.tool.dragMode, placementDragRightEdge);
        g.drag (360, 250, c.mods);
        EXPECT_FLOAT_EQ (q.size.width, c.width);
        EXPECT_FLOAT_EQ (q.center.x, c.centreX);
        g.up (360, 250, c.mods);
    }

    // The owner's minimum holds on edges.
    PlacementToolFixture h;
    h.owner.minimum = { 80.0f, 80.0f };
    auto& r = h.addInView ({ 300, 250 }, 100, 100);
    h.tool.selectPlacement (&r, false);
    h.down (350, 250);
    // Carries the right edge past the left one at view x 250. Unlike the corner floor, which drops
    // the step, the owner's minimum is applied as a clamp: the width becomes 80 instead of staying
    // 100.
    h.drag (200, 250);
    EXPECT_FLOAT_EQ (r.size.width, 80.0f);
}

// Two kinds of notice with different previous states: a step carries the state just before that
// step, the final one the state at the press. Renders follow the same pattern, interactive during
// the drag and a full one at the end.
TEST (PlacementTool, AGestureReportsEachStepAndOneFinalNoticeWithThePressState)
{
    for (float scale : scales)
    {
        SCOPED_TRACE (scale);
        PlacementToolFixture f (scale);
        auto& p = f.addInView ({ 300, 250 }, 100, 80);
        f.tool.selectPlacement (&p, false);
        // A copy, taken before the press, to compare with the final notice after the item itself
        // has moved.
        const SxPlacement atPress = p;
        // Drops anything rendered by the set-up, so that the counts below belong to the gesture
        // alone.
        f.app.renders.clear();

        f.down (280, 240);
        SxPlacement previous = p;
        for (int i = 1; i <= 3; ++i)
        {
            const auto before = getPlacementBounds (p);
            f.drag (280.0f + 10.0f * (float) i, 240.0f);
            ASSERT_EQ (f.owner.changes.size(), (size_t) i);
            const auto& step = f.owner.changes.back();
            EXPECT_FALSE (step.final);
            // Compared with the state after the last step, not with the press; the two differ from
            // the second step on.
            EXPECT_FLOAT_EQ (step.previous.center.x, previous.center.x);
            ASSERT_EQ (f.app.renders.size(), (size_t) i);
            EXPECT_TRUE (f.app.renders.back().interactive);
            // The area must cover both the place the item left and the one it entered, or a stale
            // image would remain at the old place. The margin is 50 view pixels, so 100 image
            // pixels at scale 0.5.
            expectRect (f.app.renders.back().area, grownBy (unionOf (before, getPlacementBounds (p)), 50.0f / scale));
            previous = p;
        }
        f.up (310, 240);
        ASSERT_EQ (f.owner.finals(), 1);
        const auto& last = f.owner.changes.back();
        EXPECT_TRUE (last.final);
        EXPECT_EQ (last.which, &p);
        EXPECT_FLOAT_EQ (last.previous.center.x, atPress.center.x);
        // Three steps of 10 view pixels: 30 image pixels at scale 1, 60 at 0.5.
        EXPECT_FLOAT_EQ (p.center.x, atPress.center.x + 30.0f / scale);
        // Three interactive renders from the steps and one that is not from the release.
        ASSERT_EQ (f.app.renders.size(), 4u);
        EXPECT_FALSE (f.app.renders.back().interactive);

        // Dragged back to where it started: steps, but no final notice.
        f.owner.forget();
        f.gesture ({ 310, 240 }, { 280, 240 });
        // The two gestures leave the item centred at view (350, 270), so the press at (330, 260)
        // below lands on it.
        f.gesture ({ 280, 240 }, { 330, 260 });
        // Clears the notices of the two gestures above, so only the there-and-back drag is
        // counted.
        f.owner.forget();
        f.down (330, 260);
        f.drag (360, 230);
        f.drag (330, 260);
        f.up (330, 260);
        // The final notice depends on the net change between press and release, not on whether any
        // step took place.
        EXPECT_EQ (f.owner.finals(), 0);
        EXPECT_EQ (f.owner.changes.size(), 2u);
    }

    // An owner that declines live renders only gets repaints during the drag.
    PlacementToolFixture f;
    f.owner.live = false;
    auto& p = f.addInView ({ 300, 250 }, 100, 80);
    f.tool.selectPlacement (&p, false);
    f.app.renders.clear();
    f.gesture ({ 280, 240 }, { 320, 240 });
    // The only render left is the one at the release.
    ASSERT_EQ (f.app.renders.size(), 1u);
    EXPECT_FALSE (f.app.renders[0].interactive);
    EXPECT_EQ (f.owner.finals(), 1);
}

// Key presses gather into one pending edit that remembers the state before the first of them. The
// release of the key starts a timer, and the final notice comes when it fires or when something
// else forces the commit.
TEST (PlacementTool, NudgesSpeedUpFromTheTwentyFirstPressAndCommitOnceAfterThePause)
{
    PlacementToolFixture f;
    auto& p = f.addInView ({ 300, 250 }, 100, 80);
    auto& q = f.addInView ({ 500, 250 }, 60, 60);
    const auto start = p.center;
    EXPECT_TRUE (f.tool.documentKeyPressed (juce::KeyPress (juce::KeyPress::rightKey))); // nothing selected: used
    EXPECT_TRUE (f.owner.changes.empty());

    f.tool.selectPlacement (&p, false);
    for (int i = 0; i < 21; ++i)
        EXPECT_TRUE (f.tool.documentKeyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    // Twenty presses of 1 pixel and the twenty-first of 5: 20 + 5 = 25.
    EXPECT_FLOAT_EQ (p.center.x, start.x + 25.0f);
    EXPECT_EQ (f.owner.changes.size(), 21u);
    EXPECT_EQ (f.owner.finals(), 0);

    // The release arms the commit; a press in the meantime keeps the start state.
    EXPECT_TRUE (f.tool.documentKeyStateChanged (false));
    EXPECT_TRUE (f.tool.isTimerRunning (SxPlacementTool::nudgeTimer));
    // Stops the armed timer, so the edit goes on instead of being committed between two presses.
    EXPECT_TRUE (f.tool.documentKeyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_FLOAT_EQ (p.center.y, start.y + 1.0f); // the count started again
    EXPECT_FALSE (f.tool.isTimerRunning (SxPlacementTool::nudgeTimer));
    f.tool.documentKeyStateChanged (false);
    f.app.renders.clear();
    // Called directly, so the test does not wait for the real pause.
    f.tool.timerCallback (SxPlacementTool::nudgeTimer);
    ASSERT_EQ (f.owner.finals(), 1);
    EXPECT_EQ (f.owner.changes.back().which, &p);
    // The start state from before the first press, so the single final notice covers both runs: 25
    // to the right and 1 down.
    EXPECT_FLOAT_EQ (f.owner.changes.back().previous.center.x, start.x);
    EXPECT_FLOAT_EQ (f.owner.changes.back().previous.center.y, start.y);
    ASSERT_EQ (f.app.renders.size(), 1u);
    EXPECT_FALSE (f.app.renders[0].interactive);
    EXPECT_FALSE (f.tool.nudgeActive);

    // A pending nudge is committed before a selection change, by
    // commitPendingEdit, and at deactivation.
    f.tool.documentKeyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    // The notice has to go out while p is still the selected item; after the switch the pending
    // state would be matched with q.
    f.tool.selectPlacement (&q, false);
    EXPECT_EQ (f.owner.finals(), 2);
    // Now nudges q, since the selection has moved on.
    f.tool.documentKeyPressed (juce::KeyPress (juce::KeyPress::upKey));
    f.tool.commitPendingEdit();
    EXPECT_EQ (f.owner.finals(), 3);
    f.tool.documentKeyPressed (juce::KeyPress (juce::KeyPress::upKey));
    f.tool.setToolActive (false);
    EXPECT_EQ (f.owner.finals(), 4);
    // No timer may outlive the deactivation, or it would fire for an edit that is already
    // committed.
    EXPECT_FALSE (f.tool.isTimerRunning (SxPlacementTool::nudgeTimer));
}

// These keys act and still return false, unlike the arrow keys, which return true even with
// nothing selected. The delete keys reach the owner with an empty selection too.
TEST (PlacementTool, DeleteAndSelectAllKeysReachTheOwnerAndReportNotUsed)
{
    PlacementToolFixture f;
    auto& a = f.addInView ({ 250, 200 }, 100, 100);
    auto& b = f.addInView ({ 450, 260 }, 100, 100);
    EXPECT_FALSE (f.tool.documentKeyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_FALSE (f.tool.documentKeyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (f.owner.deleteKeys, 2);
    EXPECT_FALSE (f.tool.documentKeyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a')));
    EXPECT_TRUE (a.selected && b.selected);
    ASSERT_FALSE (f.owner.selections.empty());
    // A null item in a selection notice stands for more than one selected item.
    EXPECT_EQ (f.owner.selections.back(), nullptr);
    // The box of both, centred half a pixel up and left.
    const auto box = unionOf (getPlacementBounds (a), getPlacementBounds (b));
    // With bounds from 100 to 400 the centre is 249.5 and the width 301, so the box runs from 99
    // to 400.
    EXPECT_FLOAT_EQ (f.tool.selectionBox.center.x, (box.left + box.right - 1.0f) / 2.0f);
    EXPECT_FLOAT_EQ (f.tool.selectionBox.size.width, box.right - box.left + 1.0f);
    EXPECT_FALSE (f.tool.documentKeyPressed (juce::KeyPress ('q')));
}

// The four cases drag between opposite corners of one rectangle, 120 to 400 by 120 to 300, so its
// width and height come out negative in some of them and must be put in order. All four start
// points lie off the items, since a press on one would select it instead.
TEST (PlacementTool, AMarqueeSelectsWhatItMeetsInAnyDirectionAndAddsWithCommand)
{
    struct Case
    {
        juce::Point<float> from, to;
    };
    // Items at view x 200, 350, 600; the marquee spans the first two.
    const Case cases[] = { { { 120, 120 }, { 400, 300 } }, { { 400, 300 }, { 120, 120 } },
                           { { 400, 120 }, { 120, 300 } }, { { 120, 300 }, { 400, 120 } } };
    for (const auto& c : cases)
        for (bool add : { false, true })
        {
            SCOPED_TRACE (juce::String (c.from.x) + "," + juce::String (c.from.y) + (add ? " adding" : ""));
            PlacementToolFixture f (0.5f);
            f.tool.marqueeSelectionEnabled = true;
            auto& a = f.addInView ({ 200, 200 }, 60, 60);
            auto& b = f.addInView ({ 350, 200 }, 60, 60);
            auto& far = f.addInView ({ 600, 200 }, 60, 60);
            // Selected beforehand and outside the marquee: a plain marquee replaces the selection
            // and drops it, Command adds to the selection and keeps it.
            far.selected = true;
            f.tool.setToolActive (true);
            f.gesture (c.from, c.to, add ? command : juce::ModifierKeys());
            EXPECT_TRUE (a.selected && b.selected);
            EXPECT_EQ (far.selected, add);
            EXPECT_EQ (f.owner.selections.back(), nullptr); // several selected
        }
}

// An empty press clears the selection but remembers its index, and the next empty press restores
// it. As an index is kept and not a pointer, it has to be checked against the current number of
// items before use.
TEST (PlacementTool, EmptyPressesToggleThroughOneRememberedIndex)
{
    PlacementToolFixture f;
    f.tool.deselectOnEmptyClick = true;
    auto& a = f.addInView ({ 200, 200 }, 60, 60);
    f.addInView ({ 350, 200 }, 60, 60);
    auto& c = f.addInView ({ 500, 200 }, 60, 60);
    f.down (500, 200);
    f.up (500, 200);
    EXPECT_TRUE (c.selected);
    EXPECT_EQ (f.tool.selectedIndex, 2);

    f.down (700, 500); // empty: nothing selected
    f.up (700, 500);
    EXPECT_FALSE (c.selected);
    EXPECT_EQ (f.tool.selectedIndex, -1);
    f.down (700, 500); // empty again: the remembered one comes back
    f.up (700, 500);
    EXPECT_TRUE (c.selected);

    f.down (700, 500);
    f.up (700, 500);
    // Two items are left, so the remembered index 2 is out of range and the next empty press falls
    // back to the first item.
    f.owner.remove (&c); // the remembered index is now past the end
    f.down (700, 500);
    f.up (700, 500);
    EXPECT_TRUE (a.selected);
    EXPECT_EQ (f.tool.selectedIndex, 0);
}

// The items must behave as if fixed to the box: same turn, and the same place when seen in the
// box's own frame.
TEST (PlacementTool, AGroupCornerDragTurnsEveryItemWithTheBoxAndKeepsItsPlace)
{
    PlacementToolFixture f;
    auto& a = f.addInView ({ 250, 200 }, 100, 100);
    auto& b = f.addInView ({ 450, 260 }, 60, 60);
    a.selected = b.selected = true;
    f.tool.setToolActive (true);
    // A copy of the box at the press; the tool changes its own during the drag.
    const auto box = f.tool.selectionBox;
    // Takes the point by value because placementToLocal rewrites the coordinates in place.
    auto local = [] (const SxTransform& frame, SxPoint p) {
        placementToLocal (frame, p.x, p.y);
        return p;
    };
    const auto aLocal = local (box, a.center), bLocal = local (box, b.center);

    // Corner 3 of the box (480, 290) carried round the box centre (340, 220).
    f.down (478, 288);
    ASSERT_EQ (f.tool.dragMode, 3);
    // Two steps rather than one, so an error that builds up from step to step would show as well.
    f.drag (470, 360);
    f.drag (430, 380);
    const double turn = f.tool.selectionBox.orientation;
    // The pointer turns by about 34 degrees, or 0.6 radians, about the box centre. The bound makes
    // sure that the comparisons below do not pass merely because nothing turned.
    EXPECT_GT (std::abs (turn), 0.3);
    EXPECT_NEAR (a.orientation, turn, 1e-5);
    EXPECT_NEAR (b.orientation, turn, 1e-5);
    const auto aNow = local (f.tool.selectionBox, a.center), bNow = local (f.tool.selectionBox, b.center);
    EXPECT_NEAR (aNow.x, aLocal.x, 1e-3);
    EXPECT_NEAR (aNow.y, aLocal.y, 1e-3);
    EXPECT_NEAR (bNow.x, bLocal.x, 1e-3);
    EXPECT_NEAR (bNow.y, bLocal.y, 1e-3);
    f.up (430, 380);
    ASSERT_EQ (f.owner.finals(), 1);
    // A group is reported through the tool's own box, not through one of its items, and the
    // previous state is the box at the press.
    EXPECT_EQ (f.owner.changes.back().which, &f.tool.selectionBox);
    EXPECT_FLOAT_EQ (f.owner.changes.back().previous.center.x, box.center.x);
}

// Sets up two remembered items, one by a pending nudge and one by hovering, then removes both and
// runs the paths that would use them: the commit, the painting and the next hover.
TEST (PlacementTool, PlacementsRemovedWhileRememberedAreNeverTouched)
{
    // Run under AddressSanitizer, a touch of a removed placement fails here.
    PlacementToolFixture f;
    f.tool.hoverOutlineEnabled = true;
    auto& a = f.addInView ({ 250, 200 }, 100, 100);
    auto& b = f.addInView ({ 450, 200 }, 100, 100);
    f.tool.selectPlacement (&a, false);
    f.tool.documentKeyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    // Arms the commit, so the tool holds an unfinished edit for an item that is about to go.
    f.tool.documentKeyStateChanged (false);
    f.view.mouseMove (pointerEvent (f.view, { 450, 200 }));
    ASSERT_EQ (f.tool.hoveredPlacement, &b);
    // From here on the references a and b dangle, and the test must not use them either.
    f.owner.remove (&a);
    f.owner.remove (&b);
    f.owner.changes.clear();
    // The commit finds its item gone and must drop the edit without a report.
    f.tool.timerCallback (SxPlacementTool::nudgeTimer);
    EXPECT_TRUE (f.owner.changes.empty());
    juce::Image canvas (juce::Image::ARGB, 800, 600, true);
    juce::Graphics g (canvas);
    f.tool.paintOverlay (g, {});
    // Leaving the old hovered item must clear the pointer without asking the item anything.
    f.view.mouseMove (pointerEvent (f.view, { 10, 10 }));
    EXPECT_EQ (f.tool.hoveredPlacement, nullptr);
}

// Three inputs that leave the tool nothing to work on: no callback, an item of no width, and a
// view scale that cannot be inverted.
TEST (PlacementTool, NoCallbackDegenerateItemsOrAZeroScaleChangeNothing)
{
    PlacementToolFixture f;
    auto& p = f.addInView ({ 300, 250 }, 100, 100);
    f.tool.selectPlacement (&p, false);
    auto* owner = f.tool.callback;

    f.tool.callback = nullptr;
    juce::Image canvas (juce::Image::ARGB, 800, 600, true);
    {
        // The inner scope ends the graphics context before the pixel is read, so all drawing has
        // reached the image.
        juce::Graphics g (canvas);
        f.tool.paintOverlay (g, {});
    }
    EXPECT_EQ (canvas.getPixelAt (300, 250).getAlpha(), 0); // nothing painted
    f.gesture ({ 300, 250 }, { 350, 250 });
    EXPECT_FLOAT_EQ (p.center.x, 200.0f);
    // The item is still flagged as selected, but the tool finds items through its callback, so
    // without one the list is empty.
    EXPECT_TRUE (f.tool.getSelectedPlacements().empty());
    f.tool.callback = owner;

    // With a callback, the frame and the owner's extras are painted.
    {
        juce::Graphics g (canvas);
        f.tool.paintOverlay (g, {});
    }
    EXPECT_EQ (canvas.getPixelAt (300, 250), juce::Colours::white); // the centre knob
    EXPECT_EQ (f.owner.extrasPainted, 1);

    // A zero-size item is neither hit nor drawn, and takes no NaN.
    auto& flat = f.addInView ({ 600, 400 }, 0, 40);
    f.down (600, 400);
    f.up (600, 400);
    EXPECT_FALSE (flat.selected);
    // Forces the flat item into the selection, which a press cannot do, so that the gesture below
    // meets a frame of zero width, where a ratio would divide by zero.
    flat.selected = true;
    p.selected = false;
    f.tool.setToolActive (true);
    f.gesture ({ 600, 400 }, { 650, 420 });
    EXPECT_TRUE (std::isfinite (flat.center.x) && std::isfinite (flat.size.height));

    // A zero view scale: presses change nothing.
    p.selected = true;
    flat.selected = false;
    // View positions are turned into image positions by dividing by the scale, so at zero no press
    // has a place in the image.
    f.view.setScaleAndOrigin (0.0f, { 100.0f, 50.0f });
    f.owner.forget();
    f.gesture ({ 300, 250 }, { 350, 250 });
    EXPECT_FLOAT_EQ (p.center.x, 200.0f);
    EXPECT_TRUE (f.owner.changes.empty());
}

// Checks single pixels, each chosen to lie on just one part. The item spans 200 to 400 by 120 to
// 280 in the view, so (250, 120) is on the top frame line away from any knob, and (250, 200) is
// plain interior.
TEST (PlacementTool, PaintingShowsFramesKnobsButtonsAndTheMarquee)
{
    for (int kind = 0; kind < 3; ++kind)
    {
        const auto image = SxPlacementTool::getButtonImage (kind);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 46, 46));
    }

    PlacementToolFixture f;
    f.tool.showDeleteButton = true;
    auto& p = f.addInView ({ 300, 200 }, 200, 160);
    f.tool.selectPlacement (&p, false);
    // Paints on a new transparent canvas each time, so an alpha of 0 proves that nothing was drawn
    // there.
    auto paint = [&f] {
        juce::Image canvas (juce::Image::ARGB, 800, 600, true);
        juce::Graphics g (canvas);
        f.tool.paintOverlay (g, {});
        return canvas;
    };
    auto canvas = paint();
    EXPECT_EQ (canvas.getPixelAt (200, 120), juce::Colours::white);             // corner knob inside
    EXPECT_EQ (canvas.getPixelAt (194, 114), juce::Colour (128, 128, 128));     // and its rim
    EXPECT_EQ (canvas.getPixelAt (250, 120).getAlpha(), 255);                   // the frame
    EXPECT_EQ (canvas.getPixelAt (250, 200).getAlpha(), 0);                     // nothing inside
    EXPECT_GT (canvas.getPixelAt (300, 96).getAlpha(), 0);                      // the delete button
    // 26 px above the centre of the button, so just beyond its image.
    EXPECT_EQ (canvas.getPixelAt (300, 70).getAlpha(), 0);

    // A marquee in progress: a light veil over its rectangle.
    f.tool.marqueeSelectionEnabled = true;
    f.down (500, 400);
    f.drag (600, 500);
    canvas = paint();
    // White at alpha 85, a third of full opacity, read at the middle of the rectangle while the
    // drag is still open.
    EXPECT_EQ (canvas.getPixelAt (550, 450), juce::Colour ((juce::uint8) 255, 255, 255, (juce::uint8) 85));
    f.up (600, 500);
}

// Observers are asked in the order they were added, and a true answer keeps the later ones from
// being asked. Single items and groups go through different methods.
TEST (PlacementTool, ObserversHearEveryStepAndTheFirstYesEndsThePass)
{
    struct Observer : SxPlacementObserver
    {
        explicit Observer (bool yes) : answer (yes) {}
        // The comma operator counts the call first and then returns the answer.
        bool placementStepped (SxPlacement*, const SxTransform&) override { return ++steps, answer; }
        bool groupStepped (const std::vector<SxPlacement*>& s, const std::vector<SxTransform>& before,
                           const SxPlacement&, const SxPlacement&) override
        {
            // Packs both sizes into one number, so 22 means two items with two earlier states, one
            // for each item.
            groupSizes.push_back ((int) s.size() * 10 + (int) before.size());
            return answer;
        }
        bool answer;
        int steps = 0;
        std::vector<int> groupSizes;
    };
    PlacementToolFixture f;
    Observer first (true), second (false);
    f.tool.addPlacementObserver (&first);
    f.tool.addPlacementObserver (&second);
    // Adding an observer also gives it a pointer back to the tool.
    EXPECT_EQ (first.tool, &f.tool);
    auto& a = f.addInView ({ 250, 200 }, 100, 100);
    auto& b = f.addInView ({ 450, 260 }, 100, 100);
    f.tool.selectPlacement (&a, false);
    f.gesture ({ 260, 210 }, { 280, 210 }, {}, 2);
    f.tool.documentKeyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    // Two drag steps and one nudge; the final notice at the release does not count as a step.
    EXPECT_EQ (first.steps, 3);
    EXPECT_EQ (second.steps, 0);

    b.selected = true;
    f.tool.setToolActive (true);
    f.gesture ({ 300, 230 }, { 320, 230 }, {}, 2);
    // One call for each of the two drag steps, each with both items and both earlier states.
    EXPECT_EQ (first.groupSizes, (std::vector<int> { 22, 22 }));
    EXPECT_TRUE (second.groupSizes.empty());
}
