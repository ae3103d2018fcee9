// The document view without a window: zoom steps, fitting, panning, the
// picture's view rectangle, colour sampling, mouse routing and the eased
// animation on a clock of the test's own.
#include "document/GenericAppDocument.h"
#include "core/SxPixelWord.h"
#include "ui/kit/tabs/SxTool.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Runs the animation without a message loop. The override of getMillisecondCounter() hands the
// document a time that moves only when tick() is called, and tick() then calls timerCallback()
// directly, so an animation's progress depends on the steps a test passes and not on the machine's
// speed.
class ClockedDocument : public GenericAppDocument
{
public:
    ClockedDocument() : GenericAppDocument (false) {}
    juce::uint32 now = 1000;
    void tick (juce::uint32 step)
    {
        // The clock moves before the callback runs, so the callback already sees the new time. A
        // step of 0 gives a callback at an unchanged time.
        now += step;
        timerCallback (animationTimer);
    }

protected:
    juce::uint32 getMillisecondCounter() const override { return now; }
};

// A view of a given size showing a blank picture of a given size. The picture comes from new with
// one reference, which belongs to the fixture; the view adds its own while it shows the picture.
struct Fixture
{
    Fixture (int viewW, int viewH, int imageW, int imageH) : picture (new SxImageRgbaBytes (imageW, imageH))
    {
        // The last view size is kept for the class and not for a single view. Without this reset,
        // the first setSize() could be taken as a resize from the size an earlier test left behind
        // and shift the origin.
        GenericAppDocument::resetLastViewSize();
        view.setSize (viewW, viewH);
        view.setImage (picture);
    }
    ~Fixture()
    {
        // The view gives up its reference first, so the decRef() after it drops the last one and
        // frees the picture.
        view.setImage (nullptr);
        picture->decRef();
        GenericAppDocument::resetLastViewSize();
    }
    ClockedDocument view;
    SxImageRgbaBytes* picture;
};

// Builds a plain single-click event with no modifier keys, with c as both the event's component
// and its originator. Events made by separate calls share the main mouse source, so a down, a drag
// and an up count as the same pointer. The mouse-down position equals the current one, even for a
// drag.
juce::MouseEvent eventAt (juce::Component& c, float x, float y)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             juce::Time (0), { x, y }, juce::Time (0), 1, false);
}

// Counts what the document passes on. The counters tell a mouse event that was held back from one
// that was delivered, and show how often a view change was reported.
class CountingTool : public SxTool
{
public:
    CountingTool() : SxTool ("countingTool", {}, {}, {}) {}
    void documentMouseDown (const juce::MouseEvent&) override { ++downs; }
    void documentMouseDrag (const juce::MouseEvent&) override { ++drags; }
    void documentMouseUp (const juce::MouseEvent&) override { ++ups; }
    void documentViewChanged() override { ++viewChanges; }
    int downs = 0, drags = 0, ups = 0, viewChanges = 0;
};

class CountingIntercept : public GenericAppDocumentMouseInterceptCallback
{
public:
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    int downs = 0;
};
} // namespace

TEST (DocumentView, ZoomStepsFollowTheTableAndStopAtTheEnds)
{
    struct Case { float from, in, out; };
    // The cases pin the steps 0.125, 0.25, 0.5, 0.75, 1, 2, 4, 8 and 16. A scale between two steps
    // goes to its neighbour, so 0.3 gives 0.5 or 0.25, while a scale on a step moves a whole step.
    // Outside the range the result may go against the direction asked for: zooming out from 0.1
    // gives 0.125, and zooming in stops at 8 even from 12 or 20. The steps are exact in binary,
    // which is why EXPECT_EQ suits them.
    const Case cases[] = { { 0.1f, 0.125f, 0.125f }, { 0.125f, 0.25f, 0.125f }, { 0.3f, 0.5f, 0.25f },
                           { 0.5f, 0.75f, 0.25f },   { 0.75f, 1.0f, 0.5f },     { 1.0f, 2.0f, 0.75f },
                           { 1.5f, 2.0f, 1.0f },     { 3.0f, 4.0f, 2.0f },      { 4.0f, 8.0f, 2.0f },
                           { 8.0f, 8.0f, 4.0f },     { 12.0f, 8.0f, 8.0f },     { 20.0f, 8.0f, 16.0f } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (GenericAppDocument::nextZoomInScale (c.from), c.in) << c.from;
        EXPECT_EQ (GenericAppDocument::nextZoomOutScale (c.from), c.out) << c.from;
    }
    // NaN is handed back as it came. It is unequal to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE (std::isnan (GenericAppDocument::nextZoomInScale (NAN)));
    EXPECT_TRUE (std::isnan (GenericAppDocument::nextZoomOutScale (NAN)));
}

TEST (DocumentView, ZoomingKeepsThePictureUnderTheCentreAndTellsTheTool)
{
    Fixture f (800, 600, 400, 300);
    CountingTool tool;
    f.view.setCurrentTool (&tool);
    // At scale 1 with this origin, the view's centre (400, 300) lies over picture point (300,
    // 250). The zooms that follow have to keep that point in place.
    f.view.setScaleAndOrigin (1.0f, { 100.0f, 50.0f });
    const auto before = f.view.viewToImagePosition (juce::Point<float> (400.0f, 300.0f));
    f.view.zoomIn();
    EXPECT_EQ (f.view.getScale(), 2.0f);
    const auto after = f.view.viewToImagePosition (juce::Point<float> (400.0f, 300.0f));
    EXPECT_FLOAT_EQ (after.x, before.x);
    EXPECT_FLOAT_EQ (after.y, before.y);
    f.view.zoomOut();
    f.view.zoomOut();
    EXPECT_EQ (f.view.getScale(), 0.75f);
    // The picture point (300, 250) is still under the centre at 0.75: 400 - 300 x 0.75 = 175 and
    // 300 - 250 x 0.75 = 112.5.
    EXPECT_EQ (f.view.getOrigin(), juce::Point<float> (175.0f, 112.5f));
    // One report for each of the three zooms. The tool was attached before setScaleAndOrigin(), so
    // that call added none, and it hears of view changes without having been made active.
    EXPECT_EQ (tool.viewChanges, 3);
    EXPECT_FALSE (f.view.isAnimating());
}

TEST (DocumentView, ZoomToSnapsUpwardAndKeepsThePictureWithinReach)
{
    struct Case { float start, x, scale; juce::Point<float> origin, expected; };
    // The requested scale x goes to the next step above it, as in nextZoomInScale(), so 1 becomes
    // 2, 3 becomes 4 and 8 stays 8. The origin then keeps the centre point: with origin (200, 150)
    // that is picture point (200, 150), and at scale 2 the new origin is 400 - 200 x 2 = 0 and 300
    // - 150 x 2 = 0. The last two rows would land at x = -4800 and x = 1160 and are pulled back to
    // the limits.
    const Case cases[] = {
        { 1.0f, 1.0f, 2.0f, { 200.0f, 150.0f }, { 0.0f, 0.0f } },
        { 1.0f, 0.3f, 0.5f, { 200.0f, 150.0f }, { 300.0f, 225.0f } },
        { 1.0f, 8.0f, 8.0f, { 200.0f, 150.0f }, { -1200.0f, -900.0f } },
        // The centre point far right of the picture: held 45 px inside on the left.
        { 1.0f, 3.0f, 4.0f, { -900.0f, 150.0f }, { 45.0f - 1600.0f, -300.0f } },
        // The picture far right: its left edge stops at W - 45.
        { 1.0f, 1.0f, 2.0f, { 780.0f, 150.0f }, { 755.0f, 0.0f } },
    };
    for (const auto& c : cases)
    {
        Fixture f (800, 600, 400, 300);
        f.view.setScaleAndOrigin (c.start, c.origin);
        f.view.zoomTo (false, c.x);
        EXPECT_EQ (f.view.getScale(), c.scale) << c.x;
        EXPECT_EQ (f.view.getOrigin(), c.expected) << c.x;
    }
}

TEST (DocumentView, FitAndActualSizeCentreThePicture)
{
    Fixture f (1000, 800, 2000, 1000);
    f.view.fitInWindow (false);
    // The fit takes 95 percent of the tighter side: 0.95 x min (1000 / 2000, 800 / 1000) = 0.475.
    // The picture is then 950 x 475, which leaves margins of 25 and 162.5.
    EXPECT_FLOAT_EQ (f.view.getScale(), 0.475f);
    EXPECT_FLOAT_EQ (f.view.getOrigin().x, 25.0f);
    EXPECT_FLOAT_EQ (f.view.getOrigin().y, 162.5f);
    f.view.zoomToActualSize();
    EXPECT_EQ (f.view.getScale(), 1.0f);
    // Centring a picture larger than the view gives a negative origin: (1000 - 2000) / 2 = -500
    // and (800 - 1000) / 2 = -100.
    EXPECT_EQ (f.view.getOrigin(), juce::Point<float> (-500.0f, -100.0f));

    // The fixture's 1000 x 800 must be forgotten before a second view gets its first size, or the
    // origin expected to stay at zero could be shifted.
    GenericAppDocument::resetLastViewSize();
    GenericAppDocument empty (false);
    empty.setSize (100, 100);
    // With no picture there are no dimensions to fit or centre, so both calls leave the scale at 1
    // and the origin at zero.
    empty.fitInWindow (false);
    empty.zoomToActualSize();
    EXPECT_EQ (empty.getScale(), 1.0f);
    EXPECT_EQ (empty.getOrigin(), juce::Point<float>());
}

TEST (DocumentView, PanningStopsFortyFivePixelsInsideTheView)
{
    struct Case { juce::Point<float> d, origin, dAfter; };
    // The picture stays 400 x 300 at scale 1, so its origin may run from 45 - 400 = -355 to 800 -
    // 45 = 755 across, and from 45 - 300 = -255 to 600 - 45 = 555 down. On a stopped axis the
    // delta comes back as 0 and not as the distance covered: asked for 800, the picture moves 655,
    // yet d.x is 0.
    const Case cases[] = {
        { { 10.0f, -5.0f }, { 110.0f, 95.0f }, { 10.0f, -5.0f } },
        { { 800.0f, 0.0f }, { 755.0f, 100.0f }, { 0.0f, 0.0f } },     // left edge at W - 45
        { { 0.0f, 600.0f }, { 100.0f, 555.0f }, { 0.0f, 0.0f } },     // top edge at H - 45
        { { -600.0f, 0.0f }, { -355.0f, 100.0f }, { 0.0f, 0.0f } },   // right edge at 45
        { { 0.0f, -500.0f }, { 100.0f, -255.0f }, { 0.0f, 0.0f } },   // bottom edge at 45
    };
    for (const auto& c : cases)
    {
        Fixture f (800, 600, 400, 300);
        f.view.setScaleAndOrigin (1.0f, { 100.0f, 100.0f });
        // panBy() writes its result into the argument, so it gets a copy and the case keeps the
        // requested delta for the failure message.
        auto d = c.d;
        f.view.panBy (d);
        EXPECT_EQ (f.view.getOrigin(), c.origin) << c.d.x << "," << c.d.y;
        EXPECT_EQ (d, c.dAfter);
    }
}

TEST (DocumentView, ImageViewRectFitsTheScaledPictureByWholePixels)
{
    struct Case { int w, h; float scale; SxKernelRect expected; };
    // Right and bottom are the last pixels covered, so 400 pixels from 10 end at 409. Scaled sizes
    // lose their fraction: 1301 x 0.3 = 390.3 becomes 390 and ends at 399, and 975 x 0.3 = 292.5
    // becomes 292 and ends at 311. A size that would fall below one pixel stays at one, so a
    // single pixel at 0.5 has equal left and right edges.
    const Case cases[] = {
        { 400, 300, 1.0f, { 10.0f, 20.0f, 409.0f, 319.0f } },
        { 400, 300, 0.5f, { 10.0f, 20.0f, 209.0f, 169.0f } },
        { 2000, 1000, 0.475f, { 10.0f, 20.0f, 959.0f, 494.0f } },
        { 1301, 975, 0.3f, { 10.0f, 20.0f, 399.0f, 311.0f } },
        // One-pixel rows, columns and single pixels are drawn at the scale too.
        { 1, 50, 2.0f, { 10.0f, 20.0f, 11.0f, 119.0f } },
        { 1, 1, 300.0f, { 10.0f, 20.0f, 309.0f, 319.0f } },
        { 1, 1, 0.5f, { 10.0f, 20.0f, 10.0f, 20.0f } },
    };
    for (const auto& c : cases)
    {
        Fixture f (800, 600, c.w, c.h);
        f.view.setScaleAndOrigin (c.scale, { 10.0f, 20.0f });
        const auto r = f.view.getImageViewRect();
        EXPECT_EQ (r, c.expected) << c.w << "x" << c.h << " at " << c.scale << ": " << r.left << " " << r.top
                                  << " " << r.right << " " << r.bottom;
    }
    GenericAppDocument empty (false);
    EXPECT_EQ (empty.getImageViewRect(), (SxKernelRect { 0.0f, 0.0f, 0.0f, 0.0f }));
}

TEST (DocumentView, ColourAtViewPointReadsThePixelUnderIt)
{
    Fixture f (800, 600, 4, 3);
    const auto word = sx::makePixelWord (255, 10, 20, 30);
    // The pixel is written after the view was given the picture, and no refresh follows. The
    // sampled colour therefore has to come from the shared picture's current pixels.
    f.picture->setPixel (word, 2, 1);
    f.view.setScaleAndOrigin (10.0f, { 100.0f, 50.0f });
    // At scale 10 from origin (100, 50), pixel (2, 1) covers x from 120 up to 130 and y from 60 up
    // to 70. Point (125, 65) maps to (2.5, 1.5) and (129.9, 69.9) to just under (3, 2), so both
    // read that pixel.
    EXPECT_EQ (f.view.getColourAtViewPoint ({ 125.0f, 65.0f }), word);
    EXPECT_EQ (f.view.getColourAtViewPoint ({ 129.9f, 69.9f }), word);
    // This maps to x = -0.1, which a plain cast to int would turn into column 0, so the range has
    // to be judged before the fraction is dropped. The next two points map to exactly 4 and 3, the
    // width and the height, which are already outside.
    EXPECT_EQ (f.view.getColourAtViewPoint ({ 99.0f, 65.0f }), 0u);  // left of the picture
    EXPECT_EQ (f.view.getColourAtViewPoint ({ 140.0f, 65.0f }), 0u); // right of it
    EXPECT_EQ (f.view.getColourAtViewPoint ({ 125.0f, 80.0f }), 0u); // below it
    GenericAppDocument empty (false);
    EXPECT_EQ (empty.getColourAtViewPoint ({ 0.0f, 0.0f }), 0u);
}

TEST (DocumentView, MouseGoesToTheActiveToolOrOnlyToTheIntercept)
{
    Fixture f (800, 600, 40, 30);
    CountingTool tool;
    f.view.setCurrentTool (&tool);
    f.view.mouseDown (eventAt (f.view, 5, 5));
    EXPECT_EQ (tool.downs, 0); // not active yet
    // The document records the pointer even though the inactive tool was not told of the press.
    EXPECT_EQ (f.view.getPointerRecords().size(), 1u);
    f.view.mouseUp (eventAt (f.view, 5, 5));

    tool.setToolActive (true);
    f.view.mouseDown (eventAt (f.view, 5, 5));
    f.view.mouseDrag (eventAt (f.view, 9, 7));
    // The drag updates the record made by the press and does not add a second one. The ASSERT
    // stops the test here if the list is empty, before element 0 is read.
    ASSERT_EQ (f.view.getPointerRecords().size(), 1u);
    EXPECT_EQ (f.view.getPointerRecords()[0].position, juce::Point<float> (9.0f, 7.0f));
    f.view.mouseUp (eventAt (f.view, 9, 7));
    EXPECT_EQ (tool.downs, 1);
    EXPECT_EQ (tool.drags, 1);
    EXPECT_EQ (tool.ups, 1);
    EXPECT_TRUE (f.view.getPointerRecords().empty());
    // setCurrentTool() also links the tool back to its document.
    EXPECT_EQ (tool.getDocument(), &f.view);

    CountingIntercept intercept;
    f.view.setMouseIntercept (&intercept);
    // With an intercept set, the press ends there: the tool's count stays at 1 and no pointer
    // record is made.
    f.view.mouseDown (eventAt (f.view, 5, 5));
    EXPECT_EQ (intercept.downs, 1);
    EXPECT_EQ (tool.downs, 1);
    EXPECT_TRUE (f.view.getPointerRecords().empty());
    // The intercept has to go before the next check. Otherwise it would keep the press from the
    // tool and hide whether the missing picture does so.
    f.view.setMouseIntercept (nullptr);

    // Without a picture the tool hears nothing.
    f.view.setImage (nullptr);
    f.view.mouseDown (eventAt (f.view, 5, 5));
    EXPECT_EQ (tool.downs, 1);
}

TEST (DocumentView, AnimationEasesToTheTargetInAFewTicks)
{
    Fixture f (1000, 800, 2000, 1000);
    // A known start, so that the expected scales below can run from 1 to the fitted 0.475.
    f.view.setScaleAndOrigin (1.0f, { 0.0f, 0.0f });
    f.view.fitInWindow (true);
    EXPECT_TRUE (f.view.isAnimating());
    EXPECT_EQ (f.view.getScale(), 1.0f); // nothing moves before the first tick

    // Each tick adds the time since the start to the elapsed time: 0, 30, 90,
    // 180, 300, then the full 400 ms.
    const float expectedElapsed[] = { 0, 30, 90, 180, 300, 400 };
    for (int i = 0; i < 6; ++i)
    {
        // The first tick leaves the clock where it was when the fit began, so it checks that zero
        // elapsed time still gives the starting scale.
        f.view.tick (i == 0 ? 0 : 30);
        const float t = expectedElapsed[i] / 400.0f;
        // The scale follows a quarter sine wave, fast at first and slow at the end. At 90 ms, t is
        // 0.225 and the sine about 0.346, which gives a scale of about 1 - 0.525 x 0.346 = 0.818.
        EXPECT_NEAR (f.view.getScale(), 1.0f + (0.475f - 1.0f) * std::sin (t * juce::MathConstants<float>::halfPi),
                     1e-6f)
            << i;
        EXPECT_EQ (f.view.isAnimating(), i < 5) << i;
    }
    EXPECT_FLOAT_EQ (f.view.getScale(), 0.475f);
    // The animated fit ends on a whole-pixel origin, while the same fit without animation keeps
    // 162.5.
    EXPECT_EQ (f.view.getOrigin(), juce::Point<float> (25.0f, 162.0f)); // whole pixels
}

TEST (DocumentView, AFittedPictureIsFittedAgainAfterAResizeUntilTheUserZoomsOrPans)
{
    Fixture f (1000, 800, 2000, 1000);
    f.view.fitInWindow (false);
    // The fit is worked out anew for the new shape: the picture becomes 570 x 285, with margins of
    // 15 across and 307.5 down.
    f.view.setSize (600, 900);
    EXPECT_FLOAT_EQ (f.view.getScale(), 0.285f); // 0.95 x 600 / 2000
    EXPECT_FLOAT_EQ (f.view.getOrigin().x, 15.0f);
    EXPECT_FLOAT_EQ (f.view.getOrigin().y, 307.5f);

    // Once zoomed, a resize only keeps the centre.
    f.view.zoomIn();
    const auto zoomed = f.view.getScale();
    // Taken after the zoom and before the resize, so the comparison shows the shift of the resize
    // alone: half of the 200 pixels gained in width, and nothing in height.
    const auto before = f.view.getOrigin();
    f.view.setSize (800, 900);
    EXPECT_EQ (f.view.getScale(), zoomed);
    EXPECT_EQ (f.view.getOrigin(), before + juce::Point<float> (100.0f, 0.0f));

    // A fit asked for before the view has a size holds once it has one.
    GenericAppDocument::resetLastViewSize();
    // This view has no size when the fit is requested, so the request must be remembered and
    // carried out by setSize().
    ClockedDocument early;
    early.setImage (f.picture);
    early.fitInWindow (false);
    early.setSize (1000, 800);
    EXPECT_FLOAT_EQ (early.getScale(), 0.475f);
    EXPECT_FLOAT_EQ (early.getOrigin().y, 162.5f);
    early.setImage (nullptr);

    // A single pixel fills its fitted square in the middle of the view.
    Fixture single (800, 600, 1, 1);
    single.view.fitInWindow (false);
    const auto r = single.view.getImageViewRect();
    // The pixel is drawn 570 wide, 0.95 of the view's height, from 115 to 684. As the right edge
    // is the last pixel covered, the middle is (115 + 684) / 2 = 399.5 and not 400; down the view
    // it is 299.5 in the same way.
    EXPECT_FLOAT_EQ ((r.left + r.right) / 2.0f, 399.5f);
    EXPECT_FLOAT_EQ ((r.top + r.bottom) / 2.0f, 299.5f);
    EXPECT_GT (r.right - r.left, 500.0f);
}

TEST (DocumentView, AResizeKeepsThePictureCentredAndTheFirstPictureRemovesThePlaceholder)
{
    GenericAppDocument::resetLastViewSize();
    // Constructed with true, the view becomes the current document and starts with a placeholder.
    GenericAppDocument view (true);
    EXPECT_EQ (GenericAppDocument::getCurrentDocument(), &view);
    EXPECT_TRUE (view.hasPlaceholder());
    view.setSize (800, 600);
    view.setScaleAndOrigin (1.0f, { 100.0f, 50.0f });
    view.setSize (1000, 500);
    // The origin moves by half the change in size: 100 + 200 / 2 = 200 and 50 - 100 / 2 = 0.
    EXPECT_EQ (view.getOrigin(), juce::Point<float> (200.0f, 0.0f));

    // The image starts fully transparent, so a pixel that still has alpha 0 after the paint was
    // not drawn on.
    juce::Image shot (juce::Image::ARGB, 800, 600, true);
    {
        juce::Graphics g (shot);
        view.paintEntireComponent (g, false);
    }
    EXPECT_EQ (shot.getPixelAt (400, 300).getAlpha(), 0); // nothing but the placeholder's outline area

    auto* picture = new SxImageRgbaBytes (4, 4);
    picture->fill (sx::makePixelWord (255, 200, 0, 0));
    view.setImage (picture);
    EXPECT_FALSE (view.hasPlaceholder());
    EXPECT_EQ (picture->getReferenceCount(), 2); // held while shown
    // Taking the picture away returns the view's reference, and the count of 1 left is the test's
    // own, dropped by the decRef() below.
    view.setImage (nullptr);
    EXPECT_EQ (picture->getReferenceCount(), 1);
    picture->decRef();
    GenericAppDocument::resetLastViewSize();
}

TEST (DocumentView, TheAfterPaintCallRunsOnceAtTheFirstPaintShowingAPicture)
{
    GenericAppDocument::resetLastViewSize();
    GenericAppDocument view (true);
    view.setSize (200, 100);
    int calls = 0;
    view.callAfterNextPicturePaint ([&calls] { ++calls; });
    auto paint = [&view] {
        juce::Image shot (juce::Image::ARGB, 200, 100, true);
        juce::Graphics g (shot);
        view.paintEntireComponent (g, false);
    };
    // A paint without a picture must not use up the pending call.
    paint(); // no picture yet
    EXPECT_EQ (calls, 0);

    auto* picture = new SxImageRgbaBytes (4, 4);
    picture->fill (sx::makePixelWord (255, 200, 0, 0));
    view.setImage (picture);
    // Two paints with the picture, and calls still ends at 1: the first one runs the callback and
    // drops it.
    paint();
    paint();
    EXPECT_EQ (calls, 1);
    view.setImage (nullptr);
    picture->decRef();
    GenericAppDocument::resetLastViewSize();
}

namespace
{
// Paints the view into a transparent image of its own size, so pixel coordinates in the result are
// view coordinates.
juce::Image paintedView (GenericAppDocument& view)
{
    juce::Image shot (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    juce::Graphics g (shot);
    view.paintEntireComponent (g, false);
    return shot;
}

int largestChannelDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // Stays 0 for an empty area, so a caller has to pass one that holds pixels for the result to
    // mean anything.
    int largest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            for (auto [u, v] : { std::pair { p.getRed(), q.getRed() },
                                 { p.getGreen(), q.getGreen() },
                                 { p.getBlue(), q.getBlue() },
                                 { p.getAlpha(), q.getAlpha() } })
                largest = std::max (largest, std::abs ((int) u - (int) v));
        }
    return largest;
}

/** Within one step per channel: the scaling truncates. */
testing::AssertionResult near (juce::Colour painted, juce::Colour expected)
{
    // The first channel that is off by more than one ends the check, and the failure message shows
    // both colours with their alpha.
    for (auto [u, v] : { std::pair { painted.getRed(), expected.getRed() },
                         { painted.getGreen(), expected.getGreen() },
                         { painted.getBlue(), expected.getBlue() },
                         { painted.getAlpha(), expected.getAlpha() } })
        if (std::abs ((int) u - (int) v) > 1)
            return testing::AssertionFailure()
                   << painted.toDisplayString (true) << " is not " << expected.toDisplayString (true);
    return testing::AssertionSuccess();
}
} // namespace

TEST (DocumentView, APictureShownSmallerLooksAsTheFrameworksScaledDrawAndShowsEveryChange)
{
    Fixture f (400, 300, 801, 601);
    for (int y = 0; y < 601; ++y)
        for (int x = 0; x < 801; ++x)
            f.picture->setPixel (sx::makePixelWord (255, (uint8_t) (x * 255 / 800), (uint8_t) (y * 255 / 600), 90), x,
                                 y);
    // The pixels were written straight into a picture already on show. Setting it again makes the
    // view take them up before the paint.
    f.view.setImage (f.picture);
    f.view.fitInWindow (false);
    const auto fitted = paintedView (f.view);

    // The framework's own scaled draw of the same picture into the same area.
    const auto r = f.view.getImageViewRect();
    // The view rectangle names its last pixels, while a juce rectangle takes a width and a height,
    // hence the added 1.
    const juce::Rectangle<float> area (r.left, r.top, r.right - r.left + 1.0f, r.bottom - r.top + 1.0f);
    juce::Image reference (juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g (reference);
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImage (f.view.getImageCopy(), area, juce::RectanglePlacement::stretchToFit);
    }
    // Leaves out a border of about two pixels, where the two ways of drawing may blend the
    // picture's edge differently.
    const auto inside = juce::Rectangle<int>::leftTopRightBottom ((int) r.left + 2, (int) r.top + 2, (int) r.right - 2,
                                                                  (int) r.bottom - 2);
    EXPECT_LE (largestChannelDifference (fitted, reference, inside), 3);

    // Panned by whole pixels, the same pixels move by exactly that much.
    f.view.setScaleAndOrigin (f.view.getScale(), f.view.getOrigin() + juce::Point<float> (7.0f, 5.0f));
    const auto panned = paintedView (f.view);
    int moved = 0;
    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            moved += fitted.getPixelAt (x, y) == panned.getPixelAt (x + 7, y + 5) ? 1 : 0;
    EXPECT_EQ (moved, inside.getWidth() * inside.getHeight());
    // Undoes the pan, so that r and the centre taken from it hold again. It also puts the view
    // back into the fitted state that the resize at the end depends on.
    f.view.fitInWindow (false);

    // New pixels, a changed region, the original shown and taken away: each paint shows what is current.
    const auto centre = juce::Point<int> ((int) (r.left + r.right) / 2, (int) (r.top + r.bottom) / 2);
    auto colourAtCentre = [&] {
        return paintedView (f.view).getPixelAt (centre.x, centre.y);
    };
    f.picture->fill (sx::makePixelWord (255, 0, 0, 255));
    f.view.setImage (f.picture);
    EXPECT_TRUE (near (colourAtCentre(), juce::Colour (0, 0, 255)));
    f.picture->fill (sx::makePixelWord (255, 0, 255, 0));
    // The rectangle is in picture pixels and contains the picture's centre (400, 300). The whole
    // picture is now green, but just this region is refreshed, so the view goes on showing blue
    // elsewhere.
    f.view.refreshImageRect ({ 300.0f, 200.0f, 500.0f, 400.0f });
    EXPECT_TRUE (near (colourAtCentre(), juce::Colour (0, 255, 0)));
    auto* original = new SxImageRgbaBytes (801, 601);
    original->fill (sx::makePixelWord (255, 255, 0, 0));
    f.view.setAlternateImage (original);
    EXPECT_TRUE (near (colourAtCentre(), juce::Colour (255, 0, 0)));
    // Without the alternate image the view returns to its own picture, with the refreshed green
    // still in the middle.
    f.view.setAlternateImage (nullptr);
    EXPECT_TRUE (near (colourAtCentre(), juce::Colour (0, 255, 0)));
    original->decRef();

    // A view resized while fitted shows the picture at its new size; outside
    // the refreshed region the picture is still the blue one.
    f.view.setSize (600, 450);
    const auto grown = f.view.getImageViewRect();
    EXPECT_GT (grown.right - grown.left, r.right - r.left + 50.0f);
    const auto larger = paintedView (f.view);
    // Three pixels in from the last corner, away from the blended edge and well outside the
    // refreshed region.
    EXPECT_TRUE (near (larger.getPixelAt ((int) grown.right - 3, (int) grown.bottom - 3), juce::Colour (0, 0, 255)));
    EXPECT_TRUE (near (larger.getPixelAt ((int) (grown.left + grown.right) / 2, (int) (grown.top + grown.bottom) / 2),
                       juce::Colour (0, 255, 0)));
}
