// The crop panel on its own: fractions round-tripped over several aspects,
// corner and move drags held inside the photo and 20 px apart, the square
// mode, reopening with a kept crop, the corner order, Escape as a dismissal,
// and the display picture made as the core's resize makes it.
#include "core/SxImageRgbaBytes.h"
#include "core/SxResample.h"
#include "tests/support/TestAppComponent.h"
#include "tests/tools/ToolTestEvents.h"
#include "tools/CropController.h"
#include "tools/CropInsideComponent.h"
#include "ui/kit/controls/SxScrollingSegmentController.h"
#include "ui/kit/dialogs/SxCallOutBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace
{
using sx::test::pointerEvent;

// Stands in for the panel's owner, and in the Escape test for the box's client too; it keeps the
// senders in order of arrival.
struct Owner : juce::Component, SxControlChangedCallback
{
    void controlChanged (juce::Component* c) override { changedControls.add (c); }
    juce::Array<juce::Component*> changedControls;
};

struct Panel
{
    explicit Panel (int w = 600, int h = 400, int side = 500) : photo (new SxImageRgbaBytes (w, h))
    {
        // The dimming test reads the top byte, 0xc0, back as blue.
        photo->fill (0xc06030ffu); // opaque (alpha in the low byte)
        panel = std::make_unique<CropController> (photo, &app);
        panel->setSize (side, side);
        panel->buildPanel();
    }
    ~Panel()
    {
        // The panel goes first, so that the photo it was given is still there while it is torn
        // down.
        panel.reset();
        photo->decRef();
    }
    CropInsideComponent& inside() const { return *panel->getInside(); }
    // Positions are in the inner component's own coordinates and may lie outside its bounds,
    // because the handlers are called directly. Each drag event carries from as its press
    // position, and the last step lands exactly on to.
    void drag (juce::Point<float> from, juce::Point<float> to, int steps = 5)
    {
        auto& c = inside();
        c.mouseDown (pointerEvent (c, from));
        for (int i = 1; i <= steps; ++i)
            c.mouseDrag (pointerEvent (c, from + (to - from) * ((float) i / (float) steps), from));
        c.mouseUp (pointerEvent (c, to, from));
    }
    // 0 is top left, 1 top right, 2 bottom left and 3 bottom right: for 3, 3 % 2 is 1, so right,
    // and 3 is not below 2, so bottom. It reads the live rectangle, so call it again after a drag.
    juce::Point<float> corner (int i) const
    {
        const auto& r = inside().getCropRect();
        return { i % 2 == 0 ? r.left : r.right, i < 2 ? r.top : r.bottom };
    }
    // Compares without a tolerance: a rectangle that was held at an edge may touch it but not pass
    // it by a rounding error.
    void expectInsideArea() const
    {
        const auto& a = inside().getImageArea();
        const auto& r = inside().getCropRect();
        EXPECT_GE (r.left, a.left);
        EXPECT_GE (r.top, a.top);
        EXPECT_LE (r.right, a.right);
        EXPECT_LE (r.bottom, a.bottom);
    }

    sx::test::TestAppComponent main;
    Owner app;
    SxImageRgbaBytes* photo;
    std::unique_ptr<CropController> panel;
};

// The tolerance is for the trip from fractions to view pixels and back; the mode has to match
// exactly.
void expectCrop (const CropController::Crop& c, const CropController::Crop& e, float tolerance = 1.0e-5f)
{
    EXPECT_NEAR (c.left, e.left, tolerance);
    EXPECT_NEAR (c.top, e.top, tolerance);
    EXPECT_NEAR (c.right, e.right, tolerance);
    EXPECT_NEAR (c.bottom, e.bottom, tolerance);
    EXPECT_EQ (c.mode, e.mode);
}
} // namespace

TEST (CropPanel, FractionsRoundTripOverAspectsAndOnePixelSides)
{
    struct Case
    {
        // The size is the photo's. in is handed to restoreCrop, and out is what getCrop must then
        // report.
        int w, h;
        CropController::Crop in, out;
    };
    const Case cases[] = {
        { 600, 400, { 0.1f, 0.2f, 0.7f, 0.9f }, { 0.1f, 0.2f, 0.7f, 0.9f } },
        { 400, 600, { 0.25f, 0.0f, 1.0f, 0.5f }, { 0.25f, 0.0f, 1.0f, 0.5f } },
        { 500, 500, { 0.0f, 0.3f, 0.6f, 1.0f }, { 0.0f, 0.3f, 0.6f, 1.0f } },
        // One pixel wide: the horizontal extent is nothing to divide by.
        { 1, 4000, { 0.2f, 0.25f, 0.8f, 0.75f }, { 0.0f, 0.25f, 1.0f, 0.75f } },
        { 4000, 1, { 0.2f, 0.25f, 0.8f, 0.75f }, { 0.2f, 0.0f, 0.8f, 1.0f } },
        // Past the edges: clamped; inverted, empty or not a number: the whole photo.
        { 600, 400, { -0.5f, 0.1f, 1.5f, 0.9f }, { 0.0f, 0.1f, 1.0f, 0.9f } },
        { 600, 400, { 0.7f, 0.2f, 0.1f, 0.9f }, { 0.0f, 0.0f, 1.0f, 1.0f } },
        { 600, 400, { 0.5f, 0.5f, 0.5f, 0.5f }, { 0.0f, 0.0f, 1.0f, 1.0f } },
        { 600, 400, { std::nanf (""), 0.2f, 0.7f, 0.9f }, { 0.0f, 0.0f, 1.0f, 1.0f } },
    };
    for (const auto& k : cases)
    {
        // A new panel for each case, so that the check for a whole crop at the start isn't met by
        // what the last case left.
        Panel p (k.w, k.h);
        const auto& a = p.inside().getImageArea();
        EXPECT_GE (a.left, 0.0f) << k.w << "x" << k.h;
        // right and bottom name the last pixel, not the one after it: in a component 500 wide the
        // largest allowed value is 499.
        EXPECT_LE (a.right, (float) p.inside().getWidth() - 1.0f);
        EXPECT_LE (a.bottom, (float) p.inside().getHeight() - 1.0f);
        expectCrop (p.panel->getCrop(), { 0.0f, 0.0f, 1.0f, 1.0f }); // starts whole
        p.panel->restoreCrop (k.in);
        expectCrop (p.panel->getCrop(), k.out);
        p.expectInsideArea();
    }
}

TEST (CropPanel, TheImageIsLaidOutWithItsMarginAndCentred)
{
    Panel p (600, 400);
    // Both ends belong to the picture, so its width is right - left + 1. The checks below add that
    // 1 each time.
    const auto& a = p.inside().getImageArea();
    const float cw = (float) p.inside().getWidth(), ch = (float) p.inside().getHeight();
    // Landscape: 10 px each side horizontally, the height by the aspect.
    EXPECT_EQ (cw - (a.right - a.left + 1.0f), 20.0f);
    EXPECT_NEAR ((a.right - a.left + 1.0f) / (a.bottom - a.top + 1.0f), 1.5f, 0.01f);
    EXPECT_NEAR (a.top + (a.bottom - a.top + 1.0f) / 2.0f, ch / 2.0f, 1.0f);
    const auto& d = p.inside().getDisplayImage();
    // The display picture has 1.5 times the area's size, cut down to whole pixels: an area of 480
    // x 320 would need 720 x 480.
    EXPECT_EQ (d.getWidth(), (int) (1.5 * (a.right - a.left + 1.0f)));
    EXPECT_EQ (d.getHeight(), (int) (1.5 * (a.bottom - a.top + 1.0f)));

    // Too small for the margin: 0.85 of the scaled size.
    Panel tiny (600, 400, 110);
    // The expected scale is 4 / 400 = 0.01, which makes 600 into 6; times 0.85 that is 5.1, cut to
    // 5. Both sides are compared as whole pixels.
    const auto& t = tiny.inside().getImageArea();
    EXPECT_EQ ((int) (t.right - t.left + 1.0f), (int) (600.0f * (4.0f / 400.0f) * 0.85f));
}

TEST (CropPanel, CornersStopShortOfTheOppositeSidesAndDragsStayInside)
{
    Panel p;
    const auto& a = p.inside().getImageArea();
    // Bottom-right far across the top-left and outside the component.
    p.drag (p.corner (3), { -200.0f, -200.0f });
    // The corner doesn't cross over and swap sides with the opposite one. It stops 20 px short,
    // and the opposite corner stays where it was.
    EXPECT_EQ (p.inside().getCropRect().right - p.inside().getCropRect().left, 20.0f);
    EXPECT_EQ (p.inside().getCropRect().bottom - p.inside().getCropRect().top, 20.0f);
    EXPECT_EQ (p.inside().getCropRect().left, a.left);
    p.expectInsideArea();

    // Top-left across the bottom-right of a fresh rectangle.
    p.panel->restoreCrop ({ 0.2f, 0.2f, 0.6f, 0.6f, 0 });
    // Copied before the drag, because getCropRect gives a reference to the rectangle that the drag
    // changes.
    const float right = p.inside().getCropRect().right, bottom = p.inside().getCropRect().bottom;
    p.drag (p.corner (0), { 2000.0f, 2000.0f });
    EXPECT_EQ (p.inside().getCropRect().left, right - 20.0f);
    EXPECT_EQ (p.inside().getCropRect().top, bottom - 20.0f);

    // A move from inside, far past every side, keeps the size.
    p.panel->restoreCrop ({ 0.2f, 0.2f, 0.6f, 0.6f, 0 });
    const auto before = p.inside().getCropRect();
    // The second move starts where the first one ended: the first pushes towards the bottom right,
    // the second to the far left, so between them they press against opposite sides.
    for (auto to : { juce::Point<float> (3000.0f, 3000.0f), juce::Point<float> (-3000.0f, 40.0f) })
    {
        // The rectangle has moved since the last pass, so its centre is worked out again; a press
        // at the old centre might miss it.
        const auto now = p.inside().getCropRect();
        p.drag ({ (now.left + now.right) / 2.0f, (now.top + now.bottom) / 2.0f }, to);
        const auto r = p.inside().getCropRect();
        EXPECT_NEAR (r.right - r.left, before.right - before.left, 1.0e-3f);
        EXPECT_NEAR (r.bottom - r.top, before.bottom - before.top, 1.0e-3f);
        p.expectInsideArea();
    }
    // Follows from the second target at x -3000, which pins the rectangle to the left edge.
    EXPECT_EQ (p.inside().getCropRect().left, a.left);

    // A corner dragged outside the area stops at its edge.
    p.drag (p.corner (1), { 5000.0f, -5000.0f });
    // Exact equality is right here, since the corner is expected to take the edge's own value.
    EXPECT_EQ (p.inside().getCropRect().right, a.right);
    EXPECT_EQ (p.inside().getCropRect().top, a.top);
}

TEST (CropPanel, SquarePlacesACentredEightyPercentSquareAndKeepsItSquareCustomKeeps)
{
    // One landscape and one portrait photo, so the shorter side is the height once and the width
    // once.
    for (auto size : { juce::Point<int> (600, 400), juce::Point<int> (300, 700) })
    {
        Panel p (size.x, size.y);
        const auto& a = p.inside().getImageArea();
        // Segment 1 is the square mode and segment 0 the custom one; the same number comes back as
        // the crop's mode.
        p.panel->segmentSelected (1, p.panel->getSegmentControl());
        EXPECT_EQ (p.panel->getCrop().mode, 1);
        const auto r = p.inside().getCropRect();
        const float shorter = juce::jmin (a.right - a.left, a.bottom - a.top);
        // With a shorter extent of 300 the square would have sides of 240. One pixel of slack
        // allows for rounding in the placement.
        EXPECT_NEAR (r.right - r.left, 0.8f * shorter, 1.0f);
        EXPECT_NEAR (r.bottom - r.top, 0.8f * shorter, 1.0f);
        EXPECT_NEAR (r.left + r.right, a.left + a.right, 1.0f);
        EXPECT_NEAR (r.top + r.bottom, a.top + a.bottom, 1.0f);

        // A corner drag keeps width = height from the fixed corner.
        p.drag (p.corner (3), p.corner (3) + juce::Point<float> (-60.0f, -10.0f));
        // The pointer moved by unequal amounts, -60 and -10, so equal sides can only come from the
        // square mode. Corner 3 was dragged, so the top left is the one that stays.
        const auto s = p.inside().getCropRect();
        EXPECT_FLOAT_EQ (s.right - s.left, s.bottom - s.top);
        EXPECT_EQ (s.left, r.left);
        EXPECT_EQ (s.top, r.top);

        // "Custom" keeps the rectangle and frees the aspect.
        p.panel->segmentSelected (0, p.panel->getSegmentControl());
        EXPECT_EQ (p.inside().getCropRect().right, s.right);
        EXPECT_EQ (p.inside().getCropRect().bottom, s.bottom);
        // A purely horizontal drag narrows the rectangle and leaves its height alone, so a square
        // that is still locked would show up as equal sides.
        p.drag (p.corner (3), p.corner (3) + juce::Point<float> (-50.0f, 0.0f));
        EXPECT_NE (p.inside().getCropRect().right - p.inside().getCropRect().left,
                   p.inside().getCropRect().bottom - p.inside().getCropRect().top);
    }
}

TEST (CropPanel, AReopenedPanelShowsTheKeptRectangleAndSegment)
{
    // Declared outside the block so that it outlives the first panel. It holds fractions and a
    // mode, not pixels, which is why another panel can take it.
    CropController::Crop kept;
    {
        Panel p;
        p.panel->segmentSelected (1, p.panel->getSegmentControl());
        p.drag (p.corner (0), p.corner (0) + juce::Point<float> (30.0f, 25.0f));
        kept = p.panel->getCrop();
    }
    Panel again;
    again.panel->restoreCrop (kept);
    expectCrop (again.panel->getCrop(), kept);
    // restoreCrop has to bring back the segment as well as the rectangle: the kept mode is 1.
    EXPECT_EQ (again.panel->getSegmentControl()->getSelectedIndex(), 1);
}

TEST (CropPanel, APressNearTwoCornersTakesTheFirstInOrder)
{
    Panel p;
    // The smallest rectangle puts the corners only 20 px apart, so that one press can be close to
    // several of them.
    p.drag (p.corner (3), { -500.0f, -500.0f }); // 20 x 20 at the top left
    const auto r = p.inside().getCropRect();
    struct Case
    {
        juce::Point<float> at;
        int mode;
    };
    // The first three points are ties. (left + 10, top) is 10 px from both top corners, (right +
    // 5, top + 10) is about 11.2 px from both right ones, and (left + 10, bottom + 15) is about 18
    // px from both bottom ones. The fourth is about 18.7 px from the bottom right alone, and the
    // last is about 85 px away from it.
    const Case cases[] = {
        { { r.left + 10.0f, r.top }, CropInsideComponent::dragTopLeft },         // top-left before top-right
        { { r.right + 5.0f, r.top + 10.0f }, CropInsideComponent::dragTopRight }, // top-right before bottom-right
        { { r.left + 10.0f, r.bottom + 15.0f }, CropInsideComponent::dragBottomLeft },
        { { r.right + 18.0f, r.bottom + 5.0f }, CropInsideComponent::dragBottomRight },
        { { r.right + 60.0f, r.bottom + 60.0f }, CropInsideComponent::dragNone },
    };
    for (const auto& k : cases)
    {
        // No release in between: each press has to set the mode afresh, and the last one has to
        // set it back to none.
        p.inside().mouseDown (pointerEvent (p.inside(), k.at));
        EXPECT_EQ (p.inside().getDragMode(), k.mode) << k.at.toString();
    }
    p.panel->restoreCrop ({ 0.2f, 0.2f, 0.8f, 0.8f, 0 });
    const auto big = p.inside().getCropRect();
    // Halfway along the top and 21 px below it, far from the corners of this larger rectangle, so
    // the press falls through to a move.
    p.inside().mouseDown (pointerEvent (p.inside(), { (big.left + big.right) / 2.0f, big.top + 21.0f }));
    EXPECT_EQ (p.inside().getDragMode(), CropInsideComponent::dragMove);
}

TEST (CropPanel, EscapeDismissesTheBoxWithoutApplying)
{
    Panel p;
    juce::Component parent;
    parent.setSize (1000, 1000);
    // Declared after the panel and the parent, so that it is destroyed before them even when the
    // ASSERT below leaves the test early.
    auto box = std::make_unique<SxCallOutBox> (*p.panel, juce::Rectangle<int> (10, 10, 20, 20), &parent, false);
    box->client = &p.app;
    // True marks the key as handled; the 'a' at the end must give false so that it can go on to
    // others.
    EXPECT_TRUE (p.panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (p.panel->getParentComponent(), nullptr); // at once
    EXPECT_FALSE (box->isDismissed());                   // the rest after the key event
    // Runs the message loop for 30 ms, which lets the posted part of the dismissal arrive.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_TRUE (box->isDismissed());
    ASSERT_EQ (p.app.changedControls.size(), 1);
    EXPECT_EQ (p.app.changedControls[0], box.get());

    // A box already gone by delivery is left alone.
    p.panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // Destroyed between the key and the message loop, so whatever was posted finds no box. The
    // count stays at the one notice from before.
    box.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (p.app.changedControls.size(), 1);
    EXPECT_FALSE (p.panel->keyPressed (juce::KeyPress ('a')));
}

TEST (CropPanel, TheDisplayPictureIsTheCoreResizeWithoutAFullSizeCopy)
{
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 rng (7);
    // Each photo is made in both sizes below: the first is shrunk and the second enlarged, so both
    // directions are compared.
    for (auto k : { juce::Rectangle<int> (0, 0, 613, 411), juce::Rectangle<int> (0, 0, 37, 23) })
    {
        SxImageRgbaBytes source (k.getWidth(), k.getHeight());
        for (size_t i = 0; i < source.getByteCount(); ++i)
            source.getPixels()[i] = (uint8_t) rng();
        for (auto size : { juce::Point<int> (201, 133), juce::Point<int> (55, 34) })
        {
            // A copy, because resize works in place and the source is needed again for the next
            // size.
            SxImageRgbaBytes expected (source);
            expected.resize (size.x, size.y, sx::resampleAuto);
            juce::Image wanted;
            expected.createJuceImage (wanted);
            const auto made = CropInsideComponent::makeDisplayImage (source, size.x, size.y);
            // Stops here when the sizes differ, as the comparison below reads size.x * 4 bytes
            // from each line of both pictures. It goes line by line because lines may have padding
            // after the pixels.
            ASSERT_EQ (made.getBounds(), wanted.getBounds());
            const juce::Image::BitmapData a (made, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData b (wanted, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < size.y; ++y)
                ASSERT_EQ (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) size.x * 4), 0) << y;
        }
    }
    // An empty source gives an invalid image.
    EXPECT_FALSE (CropInsideComponent::makeDisplayImage (SxImageRgbaBytes(), 10, 10).isValid());
}

TEST (CropPanel, OutsideTheRectangleThePhotoIsDimmed)
{
    Panel p;
    // Keeps the bottom right quarter, so the area's top left corner lies outside the crop.
    p.panel->restoreCrop ({ 0.5f, 0.5f, 1.0f, 1.0f, 0 });
    auto& c = p.inside();
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    {
        // The inner block ends the drawing context before the pixels are read.
        juce::Graphics g (image);
        c.paint (g);
    }
    const auto& a = c.getImageArea();
    const auto& r = c.getCropRect();
    // Both probes sit 30 px in from a corner, clear of the area's edge and of the crop's border.
    const auto outside = image.getPixelAt ((int) (a.left + 30.0f), (int) (a.top + 30.0f));
    const auto inside = image.getPixelAt ((int) (r.left + 30.0f), (int) (r.top + 30.0f));
    EXPECT_EQ (inside.getBlue(), 0xc0); // the photo's blue, undimmed
    // 0xc0 is 192, so the dimmed blue has to be below 152; a barely visible change would not pass.
    EXPECT_LT (outside.getBlue(), 0xc0 - 40);
}

TEST (CropPanel, EverythingThePanelBuiltGoesWithIt)
{
    Panel p;
    // Every component under the panel, the apply button's caption too.
    juce::Array<juce::Component::SafePointer<juce::Component>> built;
    // A std::function rather than auto, because the lambda calls itself for the children of each
    // child.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            built.add (child);
            collect (*child);
        }
    };
    collect (*p.panel);
    // Without a caption inside the button the walk would have nothing to show for that level, and
    // the test would pass without checking it.
    ASSERT_NE (p.panel->getApplyButton()->getNumChildComponents(), 0);
    p.panel.reset();
    // The name in the message is read only when the check fails, that is, when the pointer is not
    // null.
    for (const auto& c : built)
        EXPECT_EQ (c.getComponent(), nullptr) << "left behind: " << c->getName();
}
