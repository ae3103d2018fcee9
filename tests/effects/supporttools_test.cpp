// The ellipse, light and placement tools on the real support layers, driven
// through a document view: a moved focus ellipse sharpens the edge it lands
// on, a light dragged across turns the drop shadow to the other side, and a
// placement tool finds a support layer as the owner of its items.
#include "document/GenericAppDocument.h"
#include "core/SxShading.h"
#include "effects/support/DreamyEffect.h"
#include "effects/support/DropShadowLayerEffect.h"
#include "effects/support/GrainEffect.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"
#include "tests/tools/FunStuffToolFixture.h"
#include "tools/SxLayerFunStuffPlacementTool.h"
#include "tests/effects/SupportTestKit.h"
#include "tests/support/RecordingLayerCallback.h"
#include "tests/support/TestAppComponent.h"
#include "tools/SxEllipseTool.h"
#include "tools/SxLightTool.h"
#include "ui/kit/controls/SxSlider.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/layout/SxLayoutComponent.h"
#include "core/SxPropertySet.h"

#include <gtest/gtest.h>

using namespace sx::test;

namespace
{
// Builds a single-click event without modifier keys. p serves as the current position and also as
// the mouse-down position, so a tool that measured a drag from the event's own start would see no
// movement; it has to remember the press itself.
juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> p, bool dragged)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time (0),
                             p, juce::Time (0), 1, dragged);
}

// Sends a whole gesture in view coordinates: press, a step to the midpoint, a step to the end,
// release. Two steps instead of one also exercise a drag that continues from an earlier step.
void dragAcross (GenericAppDocument& view, juce::Point<float> from, juce::Point<float> to)
{
    view.mouseDown (eventAt (view, from, false));
    view.mouseDrag (eventAt (view, (from + to) / 2.0f, true));
    view.mouseDrag (eventAt (view, to, true));
    view.mouseUp (eventAt (view, to, true));
}

/** The document view showing picture at scale 3 from (10, 10), with tool current. */
struct ToolView
{
    ToolView (SxImageRgbaBytes* picture, SxTool* tool)
    {
        // The last view size is shared between views, so it is reset here and again at the end to
        // keep one test from influencing the next.
        GenericAppDocument::resetLastViewSize();
        view.setSize (900, 700);
        view.setImage (picture);
        view.setScaleAndOrigin (3.0f, { 10.0f, 10.0f });
        view.setCurrentTool (tool);
        // The tool learns about its document before it is made active, so activation already finds
        // a view with picture, scale and size set.
        tool->setDocument (&view);
        tool->setToolActive (true);
    }
    ~ToolView()
    {
        // May be null: the tests take the tool off the view before they delete the layer's
        // controls, and then there is nothing left to switch off.
        if (auto* tool = view.getCurrentTool())
            tool->setToolActive (false);
        view.setCurrentTool (nullptr);
        // The view lets go of the picture, which belongs to the test.
        view.setImage (nullptr);
        GenericAppDocument::resetLastViewSize();
    }
    // Turns an image position into the view coordinates that mouse events carry. The third
    // component is 1, so the shift of the origin is applied as well as the scale.
    juce::Point<float> toView (SxPoint p) const
    {
        const auto v = view.imageToViewPosition ({ p.x, p.y, 1.0f, 0.0f });
        return { v.x, v.y };
    }

    GenericAppDocument view { false };
};

// Points at the four bytes of one pixel, in the order alpha, red, green, blue. Rows follow each
// other without padding and the position is not checked, so the caller has to stay inside the
// picture.
const uint8_t* at (const SxImageRgbaBytes& image, int x, int y)
{
    return image.getPixels() + ((size_t) y * (size_t) image.getWidth() + (size_t) x) * 4;
}

/** Columns near x whose red lies strictly between the two sides' values. */
int edgeWidth (const SxImageRgbaBytes& image, int x, int y)
{
    int n = 0;
    // Looks at 41 columns, so x needs 20 columns on either side: for 50 that is 30 to 70, for 150
    // it is 130 to 170, which keeps the two edges apart.
    for (int i = x - 20; i <= x + 20; ++i)
    {
        const int r = at (image, i, y)[1];
        // A margin of 4 at both ends lets nearly black and nearly white count as untouched. A hard
        // edge gives 0, and blur raises the number.
        n += (r > 4 && r < 251) ? 1 : 0;
    }
    return n;
}

/** Black, white from x 50 to 149, black again: edges at 50 and 150. */
SxImageRgbaBytes* twoEdgePhoto()
{
    // Returned with one reference for the caller to adopt. Just the red channel changes across the
    // edges, which is the channel edgeWidth reads.
    auto* photo = new SxImageRgbaBytes (200, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x)
            photo->setPixel (sx::makePixelWord (255, x >= 50 && x < 150 ? 255 : 0, 128, 40), x, y);
    return photo;
}

/** An opaque square of side / 4 in the middle of a clear picture. */
SxImageRgbaBytes* squareOnClear (int side)
{
    auto* image = new SxImageRgbaBytes (side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            // For side 96 the test is |x - 48| < 12, so columns 37 to 59 are inside: 23 of them,
            // symmetric about 48. That symmetry keeps the square from pulling the shadow's centre
            // to one side.
            const bool inside = std::abs (x - side / 2) < side / 8 && std::abs (y - side / 2) < side / 8;
            image->setPixel (inside ? sx::makePixelWord (255, 200, 150, 100) : sx::makePixelWord (0, 0, 0, 0), x, y);
        }
    return image;
}

/** The alpha-weighted centre of what the layer adds outside the square. */
juce::Point<double> shadowCentre (Layer& layer, SxImageRgbaBytes& below)
{
    // Expects a square picture, since the width serves for both directions. The result is an
    // offset from the middle, so its signs tell on which side the shadow falls; with nothing added
    // it is (0, 0).
    const auto result = renderOver (layer, below);
    const int side = below.getWidth();
    double sx = 0, sy = 0, total = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const size_t i = ((size_t) y * (size_t) side + (size_t) x) * 4;
            // Skips the opaque square, whose own alpha would outweigh the shadow.
            if (below.getPixels()[i] != 0)
                continue;
            sx += result[i] * (x - side / 2);
            sy += result[i] * (y - side / 2);
            total += result[i];
        }
    return total > 0 ? juce::Point<double> (sx / total, sy / total) : juce::Point<double>();
}
} // namespace

// The ellipse goes from the middle to one edge and then straight to the other. The second round
// therefore also shows that the edge it left is blurred again.
TEST (SupportTools, AFocusEllipseMovedOntoAnEdgeKeepsThatEdgeSharp)
{
    TestAppComponent app;
    auto photo = SxRef<SxImageRgbaBytes>::adopt (twoEdgePhoto());
    app.sourceImage = photo.get();
    RecordingLayerCallback callback;
    DreamyEffect layer;
    layer.setLayerCallback (&callback);
    layer.blurAmount = 0.5f;
    // Full ellipse strength, so the edge inside can be expected to stay practically hard.
    layer.ellipseStrength = 1.0f;
    layer.createToolPanel();
    auto* tool = layer.getEllipseTool();
    ASSERT_NE (tool, nullptr);
    ToolView view (photo.get(), tool);

    // controlChanged tells its actions apart by component name, so a bare component with this name
    // stands in for the button.
    juce::Component add ("addEllipseTool");
    layer.controlChanged (&add);
    ASSERT_EQ (layer.detailEllipses.size(), 1u);
    const auto start = layer.detailEllipses[0].center; // the picture's centre

    for (int edge : { 50, 150 })
    {
        // Cleared so that the dirty flag checked after the drag can be credited to the drag.
        layer.setDirty (false);
        // The press lands on the ellipse's current centre, which grabs it. Keeping start.y makes
        // the movement horizontal.
        dragAcross (view.view, view.toView (layer.detailEllipses[0].center),
                    view.toView ({ (float) edge, start.y }));
        EXPECT_NEAR (layer.detailEllipses[0].center.x, (float) edge, 0.01f);
        EXPECT_TRUE (layer.isDirty());

        // A fresh copy for each round, so a render cannot change the photo that the next one
        // starts from.
        SxImageRgbaBytes below (*photo);
        const auto result = renderOver (layer, below);
        SxImageRgbaBytes rendered (200, 80);
        // The plain bytes go back into an image so that edgeWidth can read them. The 200 by 80
        // size has to match the photo, or the copy would not fit.
        std::memcpy (rendered.getPixels(), result.data(), result.size());
        const int other = edge == 50 ? 150 : 50;
        // First a comparison with the blurred edge, then a fixed limit of 2 mixed columns out of
        // 41. The first alone would pass if both edges were blurred by different amounts.
        EXPECT_LT (edgeWidth (rendered, edge, 40), edgeWidth (rendered, other, 40)) << edge;
        EXPECT_LE (edgeWidth (rendered, edge, 40), 2) << edge;
    }
    // The tool comes from the layer's tool panel, so the view has to drop it before deleteControls
    // takes the panel down.
    view.view.setCurrentTool (nullptr);
    layer.deleteControls();
}

TEST (SupportTools, ALightDraggedAcrossTurnsTheShadowToTheOtherSide)
{
    TestAppComponent app (900, 700);
    auto picture = SxRef<SxImageRgbaBytes>::adopt (squareOnClear (96));
    app.sourceImage = picture.get();
    RecordingLayerCallback callback;
    DropShadowLayerEffect layer;
    layer.setLayerCallback (&callback);
    // Raised so that the shadow falls clearly beside the square and its centre can be measured.
    layer.getShading()->getLight (0)->shadowHeight = 12.0f;
    layer.createToolPanel();
    auto* tool = layer.getLightTool();
    ASSERT_NE (tool, nullptr);
    ToolView view (picture.get(), tool);

    SxImageRgbaBytes below (*picture);
    const auto first = shadowCentre (layer, below);
    // A shadow right under the square would give offsets around 0, and the sign comparison after
    // the drag would mean nothing.
    ASSERT_GT (first.getDistanceFromOrigin(), 2.0);

    // Across the picture's centre to the mirrored place.
    const auto r = view.view.getImageViewRect();
    const juce::Point<float> centre ((r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f);
    const auto from = tool->lightToViewPoint (*layer.getShading()->getLight (0));
    const int before = callback.parameterChanges;
    // Reflects the light through the picture's centre: with the centre at (154, 154), a light at
    // (100, 120) would go to (208, 188). Both axes change side.
    dragAcross (view.view, from, centre * 2.0f - from);
    EXPECT_GT (callback.parameterChanges, before);
    EXPECT_TRUE (layer.isDirty());

    // Restores the input in case the first render wrote into it, so both centres are measured over
    // the same picture.
    below.copyPixelsFrom (*picture);
    const auto second = shadowCentre (layer, below);
    // A negative product means that the two offsets have opposite signs, and it also rules out an
    // offset of exactly 0.
    EXPECT_LT (first.x * second.x, 0.0) << first.toString() << " then " << second.toString();
    EXPECT_LT (first.y * second.y, 0.0) << first.toString() << " then " << second.toString();

    // The edit icon opens the call-out; the drop shadow has no light row.
    const auto light = tool->lightToViewPoint (*layer.getShading()->getLight (0));
    const auto edit = SxLightTool::getLightHandleRect (light, SxLightTool::Handle::edit).getCentre();
    // A press and a release at one point, without a drag between them, is what counts as a click
    // on the handle.
    view.view.mouseDown (eventAt (view.view, edit, false));
    view.view.mouseUp (eventAt (view.view, edit, false));
    ASSERT_NE (tool->getCallOut(), nullptr);
    ASSERT_FALSE (tool->getControls().empty());
    EXPECT_EQ (tool->getControls()[0]->getName(), "shadowColorStrengthSlider");
    EXPECT_EQ (tool->getControlsComponent()->getHeight(), 135);

    // Randomised or undone while open: the call-out lets go of the old lights.
    layer.randomize();
    SxPropertySet saved;
    // Saved after randomize, so the load puts back the same values; the call-out has to close
    // anyway.
    layer.saveParameters (saved, nullptr, 0);
    layer.loadParameters (saved, nullptr, 0);
    EXPECT_EQ (tool->getCallOut(), nullptr);
    // Lets messages posted while the call-out closed run while the tool and the layer still exist.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    view.view.setCurrentTool (nullptr);
    layer.deleteControls();
}

namespace
{
// Gives the placement tool a panel to talk to; selecting or deleting a layer through it has no
// effect, so the stack stays as the test built it.
struct NoPanel : LayerSelectionPanel
{
    void selectLayer (Layer*, bool) override {}
    void deleteLayer (Layer*) override {}
    void controlChanged (juce::Component*) override {}
};
} // namespace

// Two tools are involved: layerTool searches the stack for owners, while the fixture's own tool
// performs the drag with grain as its callback.
TEST (SupportTools, APlacementToolOverASupportLayerRendersItOnTheFinalChangeOnly)
{
    FunToolFixture<SxFunStuffPlacementTool> f;
    RecordingLayerCallback callback;
    callback.sourceImage = f.picture;
    auto* grain = new GrainEffect();
    grain->setLayerCallback (&callback);
    grain->setSourceImage (f.picture, false);

    // The stack-wide tool finds owners by their interface: a support layer's
    // items (none of its own; one here) are among them.
    LayerManager stack;
    auto* photoLayer = new StaticImageLayer();
    photoLayer->sourceImage = f.picture;
    stack.appendLayer (photoLayer);
    stack.appendLayer (grain);
    // A reference into the layer itself, so item is valid just as long as grain is.
    auto& item = grain->placementItem;
    item.center = f.imageAt ({ 400, 300 });
    item.size = { 100, 80 };
    // The corners are worked out from centre and size, so this has to follow both assignments.
    item.updateCorners();
    SxLayerFunStuffPlacementTool layerTool ("layerPlacementTool", {}, {}, {});
    NoPanel panel;
    layerTool.layerManager = &stack;
    layerTool.layerController = &panel;
    // Checked before the item is added, so the match below is due to that one entry and not to
    // something the stack offered already.
    EXPECT_TRUE (layerTool.getAllItems().empty());
    grain->placedItems.push_back (&item);
    EXPECT_EQ (layerTool.getAllItems(), std::vector<SxFunItem*> { &item });
    // The owner comes back as a pointer to the interface. Converting grain the same way compares
    // like with like, as a base's address can differ from that of the whole object.
    EXPECT_EQ (layerTool.getOwnerOfItem (&item), static_cast<SxFunStuffPlacementToolCallback*> (grain));

    // A drag: the steps render nothing, the release renders the layer anew.
    f.tool.callback = grain;
    f.tool.setToolActive (true);
    f.tool.selectFunItem (&item);
    // Starts clean, so the flag can be checked during the drag and once more after the release.
    grain->setDirty (false);
    const float startX = item.center.x;
    f.down ({ 400, 300 });
    f.drag ({ 420, 300 });
    f.drag ({ 440, 300 });
    EXPECT_FALSE (grain->isDirty());
    f.up ({ 440, 300 });
    // 40 view pixels move the item by 40 image pixels, as the fixture shows the picture at scale
    // 1.
    EXPECT_NEAR (item.center.x, startX + 40.0f, 1e-3f);
    EXPECT_TRUE (grain->isDirty());

    // The item's reset button: the whole picture, turned back, selected, one undo step.
    renderOver (*grain, *f.picture);
    // Both values are moved away from what the reset should leave, so the checks below cannot pass
    // by chance.
    item.orientation = 0.3;
    item.selected = false;
    const int undoSteps = callback.parameterChanges;
    grain->setDirty (false);
    static_cast<SxFunStuffPlacementToolCallback*> (grain)->resetItem (&item);
    // The picture is 800 by 600, so covering it means a centre at half of each, 400 and 300, and a
    // size equal to the whole.
    EXPECT_FLOAT_EQ (item.center.x, 400.0f);
    EXPECT_FLOAT_EQ (item.center.y, 300.0f);
    EXPECT_FLOAT_EQ (item.size.width, 800.0f);
    EXPECT_FLOAT_EQ (item.size.height, 600.0f);
    EXPECT_EQ (item.orientation, 0.0);
    EXPECT_TRUE (item.selected);
    EXPECT_EQ (callback.parameterChanges, undoSteps + 1);
    EXPECT_TRUE (grain->isDirty());
    EXPECT_TRUE (grain->wantsLiveRender());
    // Comes last because item lies inside grain, and grain belongs to the stack that is being
    // emptied.
    stack.clearLayers (true, true);
}
