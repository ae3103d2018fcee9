// The ellipse and light tools in the product's real window
// (AppWindowHarness): a Soft Focus ellipse dragged onto another block keeps
// the edge under it sharp and blurs the one it left, and a Drop Shadow light
// dragged across the picture turns the shadow to the other side; its edit
// icon opens the call-out.
#include "app/PrismalPhotoAppComponent.h"
#include "core/SxShading.h"
#include "document/GenericAppDocument.h"
#include "effects/support/DreamyEffect.h"
#include "effects/support/DropShadowLayerEffect.h"
#include "layers/LayerManager.h"
#include "panels/layers/LayerController.h"
#include "tests/support/AppWindowHarness.h"
#include "tools/SxEllipseTool.h"
#include "tools/SxLightTool.h"
#include "ui/kit/base/SxLabel.h"
#include "ui/kit/controls/SxLabelSlider.h"
#include "ui/kit/controls/SxSlider.h"
#include "ui/kit/dialogs/SxCallOutBox.h"

#include <gtest/gtest.h>

namespace
{
using Harness = sx::test::AppWindowHarness;

/** Puts a new layer of className above the selection, as the add menu does. */
template <typename LayerType>
LayerType* addLayer (Harness& h, const char* className)
{
    auto* layer = dynamic_cast<LayerType*> (createLayerFromClassName (className));
    if (layer == nullptr)
        return nullptr;
    h.main().getLayerController()->addLayer (layer, -1);
    h.settle();
    return layer;
}

/** Clicks the tool's button where the window shows it; the settings area
    that shows layer tools may not be there, then the layer builds them. */
void pressToolButton (Harness& h, Layer& layer, const char* name, std::function<SxTool*()> tool)
{
    if (auto* button = dynamic_cast<juce::Button*> (h.find (name)); button != nullptr && button->isShowing())
    {
        h.click (*button, button->getLocalBounds().getCentre().toFloat());
    }
    else
    {
        if (tool() == nullptr)
            layer.createToolPanel();
        if (auto* t = tool())
            t->triggerClick();
    }
    h.settle();
}

/** A Soft Focus layer whose focus areas show the photo sharp in a strong blur. */
DreamyEffect* addStrongSoftFocus (Harness& h)
{
    auto* soft = addLayer<DreamyEffect> (h, "DreamyEffect");
    if (soft != nullptr)
    {
        soft->blurAmount = 0.7f;
        soft->layerOpacity = 1.0f;
        soft->ellipseStrength = 1.0f;
    }
    return soft;
}

juce::Point<float> viewPointOf (GenericAppDocument& view, SxPoint p)
{
    const auto v = view.imageToViewPosition ({ p.x, p.y, 1.0f, 0.0f });
    return { v.x, v.y };
}

/** The largest step between neighbouring pixels of row y within reach of
    x, over the three colour channels: high for a sharp edge, low for a soft one. */
int largestStep (const SxImageRgbaBytes& image, int x, int y, int reach)
{
    int best = 0;
    for (int i = std::max (1, x - reach); i <= std::min (image.getWidth() - 1, x + reach); ++i)
    {
        const auto a = image.getPixel (i - 1, y), b = image.getPixel (i, y);
        int step = 0;
        for (int shift : { 8, 16, 24 })
            step += std::abs ((int) ((a >> shift) & 255) - (int) ((b >> shift) & 255));
        best = std::max (best, step);
    }
    return best;
}
} // namespace

TEST (EllipseLightWindow, AFocusEllipseDraggedOntoAnotherBlockSharpensTheEdgeThere)
{
    Harness h (12, 8, 50);
    ASSERT_TRUE (h.isReady());
    auto& view = h.document();
    auto* soft = addStrongSoftFocus (h);
    ASSERT_NE (soft, nullptr);

    pressToolButton (h, *soft, "ellipseTool", [soft] { return soft->getEllipseTool(); });
    ASSERT_NE (soft->getEllipseTool(), nullptr);
    EXPECT_EQ (h.main().getActiveTool(), soft->getEllipseTool());
    auto* add = soft->getAddEllipseButton();
    ASSERT_NE (add, nullptr);
    add->triggerClick();
    h.settle();
    ASSERT_EQ (soft->detailEllipses.size(), 1u);

    // The new ellipse sits at the picture's centre, on the edge between
    // columns 5 and 6; the target is the edge between columns 9 and 10 two
    // rows up.
    const float w = (float) view.getImage()->getWidth(), hgt = (float) view.getImage()->getHeight();
    const juce::Point<int> left ((int) (w * 6.0f / 12.0f), (int) (hgt * 4.5f / 8.0f));
    const juce::Point<int> target ((int) (w * 10.0f / 12.0f), (int) (hgt * 2.5f / 8.0f));
    const int reach = (int) (w / 30.0f);
    auto sharpness = [&] (juce::Point<int> p) { return largestStep (*h.main().getRenderedPicture(), p.x, p.y, reach); };
    h.screenshot ("ellipse-1-added");
    const int leftBefore = sharpness (left), targetBefore = sharpness (target);
    EXPECT_GT (leftBefore, targetBefore);

    h.drag (view, viewPointOf (view, soft->detailEllipses[0].center),
            viewPointOf (view, { (float) target.x, (float) target.y }));
    h.settle();
    EXPECT_NEAR (soft->detailEllipses[0].center.x, (float) target.x, 1.0f);
    EXPECT_NEAR (soft->detailEllipses[0].center.y, (float) target.y, 1.0f);
    h.screenshot ("ellipse-2-moved");
    const int leftAfter = sharpness (left), targetAfter = sharpness (target);
    EXPECT_GT (targetAfter, leftAfter);
    EXPECT_GT (targetAfter, targetBefore);
    EXPECT_LT (leftAfter, leftBefore);
    h.main().setActiveTool (nullptr);
}

TEST (EllipseLightWindow, TheFocusBarKeepsItsControlsApartAndItsButtonsAddAndDeleteAFocusThatADragMoves)
{
    Harness h (12, 8, 50);
    ASSERT_TRUE (h.isReady());
    auto& view = h.document();
    auto* soft = addStrongSoftFocus (h);
    ASSERT_NE (soft, nullptr);
    h.main().requestRenderNow();
    h.settle();
    ASSERT_NE (h.main().getRenderedPicture(), nullptr);
    const SxImageRgbaBytes blurred (*h.main().getRenderedPicture());

    auto* toolButton = dynamic_cast<juce::Button*> (h.find ("ellipseTool"));
    ASSERT_NE (toolButton, nullptr);
    ASSERT_TRUE (toolButton->isShowing());
    h.click (*toolButton, toolButton->getLocalBounds().getCentre().toFloat());
    h.settle();
    auto* tool = soft->getEllipseTool();
    ASSERT_NE (tool, nullptr);
    ASSERT_EQ (h.main().getActiveTool(), tool);

    // The option bar as the tool's options place it, each control reached
    // by a press at its own centre (no slider laid across the bar).
    auto* add = soft->getAddEllipseButton();
    auto* remove = soft->getRemoveEllipseButton();
    auto* strength = soft->getEllipseStrengthSlider();
    ASSERT_TRUE (add != nullptr && remove != nullptr && strength != nullptr);
    ASSERT_TRUE (add->isShowing());
    EXPECT_EQ (add->getBounds(), juce::Rectangle<int> (52, 2, 52, 27));
    EXPECT_EQ (remove->getBounds(), juce::Rectangle<int> (167, 2, 50, 27));
    EXPECT_EQ (strength->getBounds(), juce::Rectangle<int> (212, -1, 190, 50));
    EXPECT_EQ (strength->getLabel()->getText(), "Focus:");
    auto& window = h.window();
    auto componentUnder = [&] (juce::Component& c) {
        return window.getComponentAt (window.getLocalPoint (&c, c.getLocalBounds().getCentre()));
    };
    for (auto* label : tool->getToolUIComponent()->getChildren())
        if (dynamic_cast<juce::Label*> (label) != nullptr)
        {
            EXPECT_EQ (componentUnder (*label), label) << label->getName();
            EXPECT_FALSE (label->getBounds().intersects (strength->getBounds())) << label->getName();
        }
    EXPECT_EQ (componentUnder (*add), add);
    EXPECT_EQ (componentUnder (*remove), remove);
    h.screenshot ("focus-1-bar");

    // Add Focus: a selected ellipse at the centre, drawn with its handles
    // (white discs) and rendered sharp.
    h.click (*add, add->getLocalBounds().getCentre().toFloat());
    h.settle();
    ASSERT_EQ (soft->detailEllipses.size(), 1u);
    const auto centre = viewPointOf (view, soft->detailEllipses[0].center).roundToInt();
    auto drawnAt = [&] (juce::Point<int> p) {
        return h.snapshotDocument().getPixelAt (p.x, p.y) == juce::Colours::white;
    };
    EXPECT_TRUE (drawnAt (centre));
    const auto& image = *view.getImage();
    const juce::Point<int> middle (image.getWidth() / 2, (int) (image.getHeight() * 4.5f / 8.0f));
    const int reach = image.getWidth() / 30;
    const int blurredStep = largestStep (blurred, middle.x, middle.y, reach);
    EXPECT_GT (largestStep (*h.main().getRenderedPicture(), middle.x, middle.y, reach), blurredStep + 20);
    h.screenshot ("focus-2-added");

    // A drag on it moves it and its sharp area.
    const juce::Point<float> target (image.getWidth() * 10.0f / 12.0f, image.getHeight() * 2.5f / 8.0f);
    h.drag (view, centre.toFloat(), viewPointOf (view, { target.x, target.y }));
    h.settle();
    EXPECT_NEAR (soft->detailEllipses[0].center.x, target.x, 1.0f);
    EXPECT_NEAR (soft->detailEllipses[0].center.y, target.y, 1.0f);
    EXPECT_FALSE (drawnAt (centre));
    EXPECT_LT (largestStep (*h.main().getRenderedPicture(), middle.x, middle.y, reach), blurredStep + 10);
    h.screenshot ("focus-3-moved");

    // Delete Focus: gone from the list, the view and the picture.
    const auto moved = viewPointOf (view, soft->detailEllipses[0].center).roundToInt();
    EXPECT_TRUE (drawnAt (moved));
    ASSERT_TRUE (remove->isEnabled());
    h.click (*remove, remove->getLocalBounds().getCentre().toFloat());
    h.settle();
    EXPECT_TRUE (soft->detailEllipses.empty());
    EXPECT_FALSE (drawnAt (moved));
    const auto& after = *h.main().getRenderedPicture();
    ASSERT_EQ (after.getByteCount(), blurred.getByteCount());
    EXPECT_EQ (std::memcmp (after.getPixels(), blurred.getPixels(), after.getByteCount()), 0);
    h.main().setActiveTool (nullptr);
}

TEST (EllipseLightWindow, ALightDraggedAcrossTurnsTheShadowAndItsEditIconOpensTheCallout)
{
    Harness h (12, 8, 50);
    ASSERT_TRUE (h.isReady());
    auto& view = h.document();
    auto* shadow = addLayer<DropShadowLayerEffect> (h, "DropShadowLayerEffect");
    ASSERT_NE (shadow, nullptr);
    shadow->getShading()->getLight (0)->shadowHeight = 15.0f;
    pressToolButton (h, *shadow, "lightTool", [shadow] { return shadow->getLightTool(); });
    auto* tool = shadow->getLightTool();
    ASSERT_NE (tool, nullptr);
    ASSERT_EQ (h.main().getActiveTool(), tool);
    h.main().requestRenderNow();
    h.settle();

    ASSERT_NE (shadow->getEffectImage(), nullptr);
    const SxImageRgbaBytes before (*shadow->getEffectImage());
    h.screenshot ("light-1-added");

    const auto r = view.getImageViewRect();
    const juce::Point<float> centre ((r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f);
    const auto from = tool->lightToViewPoint (*shadow->getShading()->getLight (0));
    const float azimuth = shadow->getShading()->getLight (0)->azimuth;
    h.drag (view, from, centre * 2.0f - from);
    h.settle();
    EXPECT_NE (shadow->getShading()->getLight (0)->azimuth, azimuth);
    h.screenshot ("light-2-moved");

    // Where the shadow went and where it left: the alpha-weighted centres,
    // from the picture's centre, of the alpha the layer's picture gained and
    // lost (the torn edge of the photo is the same in both and cancels).
    const auto& after = *shadow->getEffectImage();
    ASSERT_EQ (after.getWidth(), before.getWidth());
    ASSERT_EQ (after.getHeight(), before.getHeight());
    juce::Point<double> gained, lost;
    double gainedTotal = 0, lostTotal = 0;
    for (int y = 0; y < after.getHeight(); ++y)
        for (int x = 0; x < after.getWidth(); ++x)
        {
            const int d = (int) (after.getPixel (x, y) & 255) - (int) (before.getPixel (x, y) & 255);
            const juce::Point<double> offset (x - after.getWidth() / 2, y - after.getHeight() / 2);
            if (d > 0)
            {
                gained += offset * (double) d;
                gainedTotal += d;
            }
            else if (d < 0)
            {
                lost -= offset * (double) d;
                lostTotal -= d;
            }
        }
    ASSERT_GT (gainedTotal, 0.0);
    ASSERT_GT (lostTotal, 0.0);
    gained /= gainedTotal;
    lost /= lostTotal;
    EXPECT_LT (gained.x * lost.x, 0.0) << "gained " << gained.toString() << ", lost " << lost.toString();
    EXPECT_LT (gained.y * lost.y, 0.0) << "gained " << gained.toString() << ", lost " << lost.toString();

    const auto p = tool->lightToViewPoint (*shadow->getShading()->getLight (0));
    h.click (view, SxLightTool::getLightHandleRect (p, SxLightTool::Handle::edit).getCentre());
    h.settle();
    auto* box = tool->getCallOut();
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isShowing());
    ASSERT_FALSE (tool->getControls().empty());
    EXPECT_EQ (tool->getControls()[0]->getName(), "shadowColorStrengthSlider");
    h.screenshot ("light-3-callout");

    // A click beside it closes it.
    h.click (view, { 5.0f, 5.0f });
    h.settle();
    EXPECT_EQ (tool->getCallOut(), nullptr);
    h.main().setActiveTool (nullptr);
}
