// The ellipse and light tools' list operations and their notices, and the
// ellipse tool's drawing and gestures through the document view.
#include "document/GenericAppDocument.h"
#include "core/SxShading.h"
#include "tools/SxEllipseTool.h"
#include "tools/SxLightTool.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Hands the tool the vector itself, so edits happen in place and a test can change the list behind
// the tool's back. changes counts the notices, not the edits.
struct EllipseOwner : SxEllipseToolCallback
{
    void ellipsesChanged() override { ++changes; }
    std::vector<SxDetailEllipse>& getEllipses() override { return ellipses; }
    std::vector<SxDetailEllipse> ellipses;
    int changes = 0;
};

struct LightOwner : SxLightToolCallback
{
    void lightChanged (SxLight* l) override { changed.push_back (l); }
    void lightSelected (SxLight* l) override { selected.push_back (l); }
    std::vector<SxLight*> changed, selected;
};

// The x serves as a mark by which a test can tell which ellipses are left after a removal.
SxDetailEllipse ellipseAt (float x)
{
    SxDetailEllipse e;
    e.center = { x, 10.0f };
    e.radiusX = e.radiusY = 5.0f;
    return e;
}
} // namespace

TEST (EllipseTool, AddStopsAtFourAndRemoveKeepsTheLastUnlessForced)
{
    EllipseOwner owner;
    SxEllipseTool tool ("ellipseTool", {}, {}, {});
    tool.setEllipseToolCallback (&owner);

    for (int i = 0; i < 5; ++i)
        tool.addEllipse (ellipseAt ((float) i));
    ASSERT_EQ (owner.ellipses.size(), 4u);
    EXPECT_EQ (owner.changes, 4); // the fifth add is not reported
    // Each add selects the new ellipse and deselects the others. The refused fifth one leaves the
    // selection on index 3.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (owner.ellipses[(size_t) i].selected, i == 3);

    // Now 1 and 3 are selected. Removing both leaves those marked 0 and 2, and with no selection
    // left the first one gets it.
    owner.ellipses[1].selected = true;
    tool.removeSelectedEllipses (false);
    ASSERT_EQ (owner.ellipses.size(), 2u);
    EXPECT_EQ (owner.ellipses[0].center.x, 0.0f);
    EXPECT_EQ (owner.ellipses[1].center.x, 2.0f);
    EXPECT_TRUE (owner.ellipses[0].selected);

    // Cuts the list down to one selected ellipse, the case in which an unforced removal must do
    // nothing and send no notice.
    owner.ellipses[1].selected = false;
    owner.ellipses.pop_back();
    const int before = owner.changes;
    tool.removeSelectedEllipses (false);
    EXPECT_EQ (owner.ellipses.size(), 1u);
    EXPECT_EQ (owner.changes, before);
    tool.removeSelectedEllipses (true);
    EXPECT_TRUE (owner.ellipses.empty());
    EXPECT_EQ (owner.changes, before + 1);
    // Even a forced removal is silent when the list is already empty.
    tool.removeSelectedEllipses (true);
    EXPECT_EQ (owner.changes, before + 1);
}

TEST (LightTool, AddDuplicatesTheSelectedLightAndRemoveKeepsTheLastOne)
{
    LightOwner owner;
    SxShading shading;
    SxLightTool tool ("lightTool", {}, {}, {}, &owner, &shading);

    // A shading starts with one light, and removing it is refused without a notice.
    tool.removeLight();
    EXPECT_EQ (shading.getNumLights(), 1);
    EXPECT_TRUE (owner.changed.empty());

    // A value set by hand, so that finding 7 on the new light shows it was copied from the
    // selected one.
    shading.getLight (0)->shadowHeight = 7.0f;
    tool.addLight();
    ASSERT_EQ (shading.getNumLights(), 2);
    EXPECT_EQ (tool.getSelectedLight(), shading.getLight (1));
    EXPECT_FALSE (shading.getLight (0)->selected);
    EXPECT_EQ (shading.getLight (1)->shadowHeight, 7.0f);
    // The copy's direction need not be identical, but it has to stay within 0.05 of the
    // original's.
    EXPECT_NEAR (shading.getLight (1)->azimuth, shading.getLight (0)->azimuth, 0.05);
    ASSERT_EQ (owner.selected.size(), 1u);
    EXPECT_EQ (owner.selected[0], shading.getLight (1));

    // Takes away the selected copy, after which the selection falls back to the first light and is
    // reported.
    tool.removeLight();
    ASSERT_EQ (shading.getNumLights(), 1);
    EXPECT_TRUE (shading.getLight (0)->selected);
    EXPECT_EQ (owner.selected.back(), shading.getLight (0));

    // Gives the tool a current light that belongs to the old shading. Changing the shading must
    // drop that pointer and take the new shading's selected light.
    tool.buildLightControls (shading.getLight (0));
    SxShading other;
    tool.setShading (&other);
    EXPECT_EQ (tool.getCurrentLight(), nullptr);
    EXPECT_EQ (tool.getSelectedLight(), other.getLight (0));
    EXPECT_TRUE (tool.lightRowShown);
}

namespace
{
// The press position is passed as p too, so a drag event shows no offset of its own; the tool has
// to remember where the press was. The dragged flag is what separates a click from a drag here.
juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> p, bool shift = false, bool dragged = false)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                             shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time (0),
                             p, juce::Time (0), 1, dragged);
}

// A 400 x 300 picture at scale 1 with its corner at view (100, 100): image
// (x, y) is view (x + 100, y + 100).
struct EllipseView : ::testing::Test
{
    EllipseView()
    {
        // The last view size is shared between views, so it is reset before and after each test.
        GenericAppDocument::resetLastViewSize();
        view.setSize (800, 600);
        view.setImage (picture);
        view.setScaleAndOrigin (1.0f, { 100.0f, 100.0f });
        tool.setEllipseToolCallback (&owner);
        view.setCurrentTool (&tool);
        tool.setDocument (&view);
        tool.setToolActive (true);
    }
    ~EllipseView() override
    {
        // Detaches the tool before the members go; tool is declared last and so is destroyed
        // first. The decRef gives up the reference that came with new.
        view.setCurrentTool (nullptr);
        view.setImage (nullptr);
        picture->decRef();
        GenericAppDocument::resetLastViewSize();
    }

    // Centred at view (400, 350).
    SxDetailEllipse& add (float rx, float ry, double angle = 0.0, bool selected = true)
    {
        SxDetailEllipse e;
        e.center = { 300.0f, 250.0f };
        e.radiusX = rx;
        e.radiusY = ry;
        e.angle = angle;
        e.innerFraction = 0.4;
        e.selected = selected;
        // cosAngle, sinAngle and invRadiusX are derived from the angle and the radii, so they are
        // refreshed once those are set. Code that writes the angle or the radii directly must do
        // the same.
        updateEllipseRotation (e);
        owner.ellipses.push_back (e);
        return owner.ellipses.back();
    }

    void press (juce::Point<float> p, bool shift = false) { view.mouseDown (eventAt (view, p, shift)); }
    void drag (juce::Point<float> p, bool shift = false) { view.mouseDrag (eventAt (view, p, shift, true)); }
    // The caller says whether the gesture counts as a drag, so a click and a drag can end at the
    // same point.
    void release (juce::Point<float> p, bool dragged) { view.mouseUp (eventAt (view, p, false, dragged)); }

    // Draws the overlay alone on a clear picture, so a pixel with any alpha was drawn by the tool.
    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, 800, 600, true);
        juce::Graphics g (image);
        tool.paintOverlay (g, {});
        return image;
    }

    SxImageRgbaBytes* picture = new SxImageRgbaBytes (400, 300);
    GenericAppDocument view { false };
    EllipseOwner owner;
    SxEllipseTool tool { "ellipseTool", {}, {}, {} };
};

using Mode = SxEllipseTool::DragMode;
} // namespace

TEST_F (EllipseView, APressTakesTheNearestHandleWithin30PixelsElseMovesInsideTheEllipse)
{
    // at is a view position. (329, 350) is 29 px from handle 3, just within reach, while (400,
    // 320) is exactly 30 px from handle 0 and so no longer counts. On the 40 x 40 ellipse (420,
    // 370) is about 28.3 px from handle 1, handle 2 and the centre alike: a tie goes to the lower
    // handle, and the centre comes last.
    struct Case
    {
        float rx, ry;
        juce::Point<float> at;
        Mode mode;
    };
    // Handles of a 100 x 60 ellipse: 0 (400, 290), 1 (500, 350), 2 (400, 410), 3 (300, 350).
    const Case cases[] = {
        { 100, 60, { 400, 300 }, Mode::handle0 },
        { 100, 60, { 490, 352 }, Mode::handle1 },
        { 100, 60, { 395, 400 }, Mode::handle2 },
        { 100, 60, { 329, 350 }, Mode::handle3 },
        { 100, 60, { 405, 352 }, Mode::move },   // the centre
        { 100, 60, { 400, 320 }, Mode::move },   // exactly 30 from handle 0 and the centre: inside
        { 100, 60, { 440, 330 }, Mode::move },   // far from all five, inside
        { 100, 60, { 600, 350 }, Mode::none },   // outside
        { 40, 40, { 400, 330 }, Mode::handle0 }, // 20 from handle 0 and the centre
        { 40, 40, { 420, 370 }, Mode::handle1 }, // equally near handles 1, 2 and the centre
        { 40, 40, { 380, 370 }, Mode::handle2 }, // equally near handles 2, 3 and the centre
    };
    for (const auto& c : cases)
    {
        // A fresh ellipse each time, so that no case inherits the selection or geometry of the one
        // before.
        owner.ellipses.clear();
        add (c.rx, c.ry);
        press (c.at);
        EXPECT_EQ (tool.dragMode, c.mode) << c.at.toString() << " on " << c.rx << " x " << c.ry;
        EXPECT_TRUE (tool.mousePressed);
        release (c.at, false);
        EXPECT_FALSE (tool.mousePressed);
    }
    // Presses without a drag change no geometry, so none of the cases is reported.
    EXPECT_EQ (owner.changes, 0);
}

TEST_F (EllipseView, HandleDragsTurnAlwaysAndResizeOnlyBeyond20ImagePixels)
{
    add (100, 60);
    const double pi = juce::MathConstants<double>::pi;

    // Handle 0, pointer 14 px from the centre: the angle follows, the radii stay (Shift too).
    press ({ 400, 292 }, true);
    ASSERT_EQ (tool.dragMode, Mode::handle0);
    drag ({ 410, 340 }, true);
    // The pointer is at (10, -10) from the centre, about 14.1 px away, which is under 20: the
    // angle becomes -135 degrees and the radii wait.
    EXPECT_DOUBLE_EQ (owner.ellipses[0].angle, -std::atan2 (10.0, -10.0));
    EXPECT_EQ (owner.ellipses[0].radiusY, 60.0f);
    EXPECT_EQ (owner.ellipses[0].radiusX, 100.0f);
    // Beyond 20 px ry follows; with Shift rx keeps the ratio.
    drag ({ 400, 250 }, true);
    // At (0, -100) from the centre the formula gives -pi although the handle points straight up,
    // as it did at angle 0. Half a turn leaves an ellipse looking the same.
    EXPECT_DOUBLE_EQ (owner.ellipses[0].angle, -pi);
    EXPECT_FLOAT_EQ (owner.ellipses[0].radiusY, 100.0f);
    // The ratio is the one at the press, 100 to 60, so ry 100 makes rx about 166.7.
    EXPECT_FLOAT_EQ (owner.ellipses[0].radiusX, 100.0f * 100.0f / 60.0f);
    release ({ 400, 250 }, true);
    // Two drags, one notice: the report comes with the release.
    EXPECT_EQ (owner.changes, 1);

    // Handle 1 without Shift: rx only; the angle points at the pointer.
    owner.ellipses[0].angle = 0.0;
    owner.ellipses[0].radiusX = 100.0f;
    owner.ellipses[0].radiusY = 60.0f;
    // The fields above were written directly, so the derived values have to catch up before the
    // next press is tested against them.
    updateEllipseRotation (owner.ellipses[0]);
    press ({ 498, 350 });
    ASSERT_EQ (tool.dragMode, Mode::handle1);
    drag ({ 400, 400 });
    // (400, 400) lies 50 px straight below the centre, so handle 1 turns to pi / 2 and rx becomes
    // 50.
    EXPECT_DOUBLE_EQ (owner.ellipses[0].angle, pi / 2.0);
    EXPECT_FLOAT_EQ (owner.ellipses[0].radiusX, 50.0f);
    EXPECT_EQ (owner.ellipses[0].radiusY, 60.0f);
    release ({ 400, 400 }, true);
    EXPECT_EQ (owner.changes, 2);
    for (auto v : { owner.ellipses[0].cosAngle, owner.ellipses[0].sinAngle, owner.ellipses[0].invRadiusX })
        EXPECT_TRUE (std::isfinite (v));
}

TEST_F (EllipseView, ClicksSelectAndOnEmptyCanvasToggleTheOutlines)
{
    auto& first = add (50, 30, 0.0, false);
    // Set before the second add, which may move the vector's contents and invalidate first.
    first.center = { 100.0f, 100.0f }; // view (200, 200)
    add (50, 30, 0.0, false);          // view (400, 350)

    // Nothing selected: a click on an ellipse selects it and, being a click
    // with no drag, also toggles the outlines.
    press ({ 200, 200 });
    // With no ellipse selected beforehand the press starts no drag, although it lands on one.
    EXPECT_EQ (tool.dragMode, Mode::none);
    release ({ 200, 200 }, false);
    EXPECT_TRUE (owner.ellipses[0].selected);
    EXPECT_TRUE (tool.handlesHidden);

    // Another was selected: the selection moves, the outlines show.
    press ({ 400, 350 });
    // This mode marks the gesture as a change of selection, so the click doesn't toggle the
    // outlines again but brings them back.
    EXPECT_EQ (tool.dragMode, Mode::selectionChanged);
    release ({ 400, 350 }, false);
    EXPECT_FALSE (owner.ellipses[0].selected);
    EXPECT_TRUE (owner.ellipses[1].selected);
    EXPECT_FALSE (tool.handlesHidden);

    // Empty canvas: hide, show; a drag shows.
    for (bool hidden : { true, false })
    {
        press ({ 700, 550 });
        release ({ 700, 550 }, false);
        EXPECT_EQ (tool.handlesHidden, hidden);
    }
    tool.handlesHidden = true;
    press ({ 700, 550 });
    drag ({ 720, 560 });
    release ({ 720, 560 }, true);
    EXPECT_FALSE (tool.handlesHidden);
    // Selecting and toggling are not reported as changes to the ellipses.
    EXPECT_EQ (owner.changes, 0);

    // A change of the active state shows them too.
    tool.handlesHidden = true;
    tool.setToolActive (false);
    EXPECT_FALSE (tool.handlesHidden);
}

TEST_F (EllipseView, ADragReportsOnceAndOnlyWhenTheGeometryChanged)
{
    add (100, 60);
    press ({ 400, 350 });
    drag ({ 450, 380 });
    // Back at the press position the geometry equals what it was at the press, so the drag in
    // between isn't reported.
    drag ({ 400, 350 });
    release ({ 400, 350 }, true);
    EXPECT_EQ (owner.changes, 0);
    EXPECT_EQ (owner.ellipses[0].center.x, 300.0f);

    press ({ 402, 351 });
    drag ({ 430, 371 });
    drag ({ 452, 391 });
    release ({ 452, 391 }, true);
    EXPECT_EQ (owner.changes, 1);
    // The move follows the distance from the press, (50, 40), so (300, 250) becomes (350, 290).
    // Centring on the pointer instead would give (352, 291).
    EXPECT_FLOAT_EQ (owner.ellipses[0].center.x, 350.0f);
    EXPECT_FLOAT_EQ (owner.ellipses[0].center.y, 290.0f);
}

TEST_F (EllipseView, HiddenOutlinesDrawNothingButStillDrag)
{
    add (100, 60, juce::MathConstants<double>::halfPi);
    auto image = paint();
    // Turned a quarter: the long axis is upright, so the outline passes
    // (400, 250) and (460, 350), not (500, 350); the handles are white discs.
    EXPECT_GT (image.getPixelAt (400, 250).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (460, 351).getAlpha(), 0);
    // Where the long axis would end without the turn.
    EXPECT_EQ (image.getPixelAt (500, 350).getAlpha(), 0);
    for (auto p : { juce::Point<int> (400, 350), juce::Point<int> (400, 250), juce::Point<int> (340, 350) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colours::white) << p.toString();

    tool.handlesHidden = true;
    image = paint();
    // A grid of every fifth pixel. It includes (400, 250) and (400, 350), which were white a
    // moment ago, so outlines that are still drawn would be caught.
    for (int y = 0; y < 600; y += 5)
        for (int x = 0; x < 800; x += 5)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);

    // The hidden centre still takes the press; the drag of 20 px moves it from 300 to 320 and
    // brings the outlines back.
    press ({ 400, 350 });
    drag ({ 420, 350 });
    release ({ 420, 350 }, true);
    EXPECT_FLOAT_EQ (owner.ellipses[0].center.x, 320.0f);
    EXPECT_EQ (owner.changes, 1);
    EXPECT_FALSE (tool.handlesHidden);
}

TEST_F (EllipseView, TheEllipseChosenAtThePressIsTheOneEditedAndCompared)
{
    // Restored from a file, both selected: the press takes the first.
    add (50, 30).center = { 100.0f, 100.0f }; // view (200, 200)
    add (50, 30);                             // view (400, 350)
    press ({ 200, 200 });
    // Both ellipses are selected, so the index fixed at the press, not the selected flag, decides
    // which one is edited.
    EXPECT_EQ (tool.getEditedIndex(), 0);
    drag ({ 230, 200 });
    release ({ 230, 200 }, true);
    EXPECT_FLOAT_EQ (owner.ellipses[0].center.x, 130.0f);
    EXPECT_EQ (owner.ellipses[1].center.x, 300.0f);
    EXPECT_EQ (owner.changes, 1);

    // The list changes under a drag: the gesture lets go rather than edit
    // another ellipse or a freed slot.
    press ({ 400, 350 });
    ASSERT_EQ (tool.getEditedIndex(), 1);
    // Only one ellipse is left, so index 1 no longer exists. The survivor must stay at x 300 and
    // nothing may be reported.
    owner.ellipses.erase (owner.ellipses.begin());
    drag ({ 420, 360 });
    release ({ 420, 360 }, true);
    EXPECT_EQ (owner.ellipses[0].center.x, 300.0f);
    EXPECT_EQ (owner.changes, 1);
}

TEST_F (EllipseView, NoEllipsesNoCallbackOrNoPictureAreaDrawNothingAndIgnorePresses)
{
    // Samples every fourth pixel in both directions and gives up at the first one that was drawn
    // on.
    auto blank = [this] {
        auto image = paint();
        for (int y = 0; y < 600; y += 4)
            for (int x = 0; x < 800; x += 4)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    };
    EXPECT_TRUE (blank());
    press ({ 400, 350 });
    // The press was not accepted, so the release that follows must not count as a click and hide
    // the outlines.
    EXPECT_FALSE (tool.mousePressed);
    release ({ 400, 350 }, false);
    EXPECT_FALSE (tool.handlesHidden);

    add (100, 60);
    tool.setEllipseToolCallback (nullptr);
    EXPECT_TRUE (blank());
    press ({ 400, 350 });
    EXPECT_FALSE (tool.mousePressed);
    // Put back before the release, which belongs to a press that was ignored and so must have no
    // effect either.
    tool.setEllipseToolCallback (&owner);
    release ({ 400, 350 }, false);

    // A one-pixel picture has no area in the view.
    auto* dot = new SxImageRgbaBytes (1, 1);
    view.setImage (dot);
    // The view keeps its own reference, so this one can go at once; the fixture's picture is
    // released separately in the destructor.
    dot->decRef();
    EXPECT_TRUE (blank());
    press ({ 400, 350 });
    drag ({ 450, 350 });
    release ({ 450, 350 }, true);
    // The ellipse is still in the list and selected, yet without an area the press finds nothing,
    // and neither drag nor release touches it.
    EXPECT_FALSE (tool.mousePressed);
    EXPECT_EQ (owner.ellipses[0].center.x, 300.0f);
    EXPECT_EQ (owner.changes, 0);
}
