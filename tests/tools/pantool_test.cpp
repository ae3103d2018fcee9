// The pan tool through the real document view: the drag threshold, the
// column-0 rule, double clicks about its own fit, the snap back when one of
// two pointers lifts, and the pinch with its unsnapped, clamped scale.
#include "document/GenericAppDocument.h"
#include "tests/tools/ToolTestEvents.h"
#include "tools/SxPanTool.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using sx::test::pointerEvent;

class ClockedDocument : public GenericAppDocument
{
public:
    ClockedDocument() : GenericAppDocument (false) {}
    /** Runs an animation to its end. */
    void finishAnimation()
    {
        for (int i = 0; i < 50 && isAnimating(); ++i)
        {
            now += 30;
            timerCallback (animationTimer);
        }
    }
    juce::uint32 now = 1000;

protected:
    juce::uint32 getMillisecondCounter() const override { return now; }
};

/** An 800 x 600 view showing a 400 x 300 picture at scale 1, origin (100, 100),
    with the pan tool current and active. */
struct PanFixture
{
    PanFixture (int viewW = 800, int viewH = 600, int imageW = 400, int imageH = 300)
        : picture (new SxImageRgbaBytes (imageW, imageH))
    {
        GenericAppDocument::resetLastViewSize();
        view.setSize (viewW, viewH);
        view.setImage (picture);
        view.setScaleAndOrigin (1.0f, { 100.0f, 100.0f });
        view.setCurrentTool (&tool);
        tool.setDocument (&view);
        tool.setToolActive (true);
    }
    ~PanFixture()
    {
        view.setCurrentTool (nullptr);
        view.setImage (nullptr);
        picture->decRef();
        GenericAppDocument::resetLastViewSize();
    }
    void down (float x, float y, int clicks = 1) { view.mouseDown (pointerEvent (view, { x, y }, {}, clicks)); }
    void drag (float x, float y, juce::Point<float> from) { view.mouseDrag (pointerEvent (view, { x, y }, from)); }
    void up (float x, float y, juce::Point<float> from, int clicks = 1)
    {
        view.mouseUp (pointerEvent (view, { x, y }, from, clicks));
    }
    /** A second finger, resting where it went down (source 1). */
    void secondPointerAt (juce::Point<float> p) { view.setPointerRecords ({ { 1, p, p } }); }

    ClockedDocument view;
    SxImageRgbaBytes* picture;
    SxPanTool tool;
};
} // namespace

TEST (PanTool, OneFingerPansOncePastEightPixelsWithTheTravelBelowIt)
{
    struct Case
    {
        juce::Point<float> press, to;
        juce::Point<float> origin;
    };
    const Case cases[] = {
        { { 100, 100 }, { 108, 100 }, { 100, 100 } }, // 8 px: not yet
        { { 100, 100 }, { 109, 100 }, { 109, 100 } }, // 9 px: the whole 9
        { { 100, 100 }, { 106, 106 }, { 100, 100 } }, // 8.49 px: the fraction is dropped
        { { 0, 100 }, { 50, 150 }, { 100, 100 } },    // pressed on column 0: no pan
        { { 100, 0 }, { 150, 50 }, { 100, 100 } },    // pressed on row 0
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (i);
        PanFixture f;
        f.down (c.press.x, c.press.y);
        f.drag (c.to.x, c.to.y, c.press);
        EXPECT_EQ (f.view.getOrigin(), c.origin);
        f.up (c.to.x, c.to.y, c.press);
    }

    // Once panning, every step moves by the full offset since the last one.
    PanFixture f;
    f.down (100, 100);
    f.drag (104, 100, { 100, 100 });
    f.drag (112, 103, { 100, 100 });
    f.drag (113, 110, { 100, 100 });
    EXPECT_EQ (f.view.getOrigin(), juce::Point<float> (113, 110));
    f.up (113, 110, { 100, 100 });
    EXPECT_FALSE (f.view.isAnimating()); // no snap: no pointer is left at the release
}

TEST (PanTool, DoubleClickTogglesBetweenTheViewsFitAndTwiceTheToolsFit)
{
    // View 800 x 600, picture 400 x 300: the tool's fit is min(1.7, 1.7) = 1.7,
    // the view's own fit 1.9.
    struct Case
    {
        float scaleBefore, scaleAfter;
    };
    const float fit = 800.0f * 0.85f / 400.0f;
    const Case cases[] = {
        { fit, 2.0f * fit },          { fit + 0.09f, 2.0f * fit }, { fit - 0.09f, 2.0f * fit },
        { fit + 0.1f, 1.9f },         { fit - 0.1f, 1.9f },        { 0.5f, 1.9f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scaleBefore);
        PanFixture f;
        EXPECT_FLOAT_EQ (f.tool.getFitScale(), fit);
        f.view.setScaleAndOrigin (c.scaleBefore, { 10.0f, 10.0f });
        f.down (300, 200, 2);
        f.up (300, 200, { 300, 200 }, 2);
        EXPECT_TRUE (f.view.isAnimating());
        f.view.finishAnimation();
        EXPECT_FLOAT_EQ (f.view.getScale(), c.scaleAfter);
    }

    // Twice, from fit: close-up, then the view's fit again.
    PanFixture f;
    f.view.setScaleAndOrigin (fit, { 60.0f, 45.0f });
    for (float expected : { 2.0f * fit, 1.9f })
    {
        f.down (400, 300, 2);
        f.up (400, 300, { 400, 300 }, 2);
        f.view.finishAnimation();
        EXPECT_FLOAT_EQ (f.view.getScale(), expected);
    }
}

TEST (PanTool, LiftingOneOfTwoPointersAtOrBelowFitSnapsToTheViewsFit)
{
    struct Case
    {
        float scale;
        bool secondPointer, snaps;
    };
    const Case cases[] = {
        { 0.5f, false, false }, // a single mouse: nothing is left at the release
        { 0.5f, true, true },
        { 1.7f, true, true },   // exactly the tool's fit
        { 1.75f, true, false }, // above it
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.scale) + (c.secondPointer ? " two" : " one"));
        PanFixture f;
        f.view.setScaleAndOrigin (c.scale, { 100.0f, 100.0f });
        if (c.secondPointer)
            f.secondPointerAt ({ 300, 300 });
        // The single mouse pans first; the two fingers only rest (a move
        // would pinch).
        f.down (200, 200);
        if (! c.secondPointer)
            f.drag (220, 200, { 200, 200 });
        f.up (220, 200, { 200, 200 });
        EXPECT_EQ (f.view.getPointerRecords().size(), c.secondPointer ? 1u : 0u);
        EXPECT_EQ (f.view.isAnimating(), c.snaps);
        f.view.finishAnimation();
        EXPECT_FLOAT_EQ (f.view.getScale(), c.snaps ? 1.9f : c.scale);
    }
}

TEST (PanTool, APinchSetsItsClampedScaleUnsnappedAndPansByTheMidpoint)
{
    struct Case
    {
        float fingerX, scale;
    };
    // Fingers 100 px apart at the press (200 and 300); the first one moves.
    const Case cases[] = {
        { 295.0f, 0.125f }, // 5 / 100 = 0.05, clamped
        { 150.0f, 1.5f },   // the stepped zoom would give 2
        { 1300.0f, 3.0f },  // 10, clamped (stepped: 4)
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fingerX);
        PanFixture f;
        f.secondPointerAt ({ 300, 300 });
        f.down (200, 300);
        ASSERT_EQ (f.view.getPointerRecords().size(), 2u);
        f.drag (c.fingerX, 300, { 200, 300 });
        EXPECT_EQ (f.view.getScale(), c.scale);
        EXPECT_TRUE (std::isfinite (f.view.getOrigin().x));
    }

    // Both fingers went down at one point: no ratio, so no zoom, and no NaN.
    PanFixture f;
    f.secondPointerAt ({ 200, 300 });
    f.down (200, 300);
    f.drag (260, 300, { 200, 300 });
    EXPECT_EQ (f.view.getScale(), 1.0f);
    // The pan follows the midpoint: (200 + 300) / 2 -> (260 + 200) / 2.
    EXPECT_EQ (f.view.getOrigin(), juce::Point<float> (130.0f, 100.0f));
}

TEST (PanTool, AnEmptyViewOrNoDocumentGivesNoFitAndNoZoom)
{
    PanFixture f (0, 0);
    EXPECT_EQ (f.tool.getFitScale(), 0.0f);
    f.down (10, 10, 2);
    f.up (10, 10, { 10, 10 }, 2);
    EXPECT_FALSE (f.view.isAnimating());
    EXPECT_EQ (f.view.getScale(), 1.0f);

    SxPanTool loose;
    EXPECT_EQ (loose.getFitScale(), 0.0f);
    juce::Component c;
    loose.documentMouseDown (pointerEvent (c, { 5, 5 }));
    loose.documentMouseDrag (pointerEvent (c, { 50, 50 }, { { 5, 5 } }));
    loose.documentMouseUp (pointerEvent (c, { 50, 50 }, { { 5, 5 } }, 2));
    EXPECT_EQ (loose.getName(), "panTool");
}
