// The support layer base: detail ellipses through the tool row and the
// stored keys, keys of the document, and the default result with its cache.
#include "core/SxComposite.h"
#include "core/SxPropertySet.h"
#include "core/SxShading.h"
#include "effects/support/DreamyEffect.h"
#include "effects/support/DropShadowLayerEffect.h"
#include "effects/support/GrainEffect.h"
#include "effects/support/SupportEffectLayerBase.h"
#include "tests/effects/SupportTestKit.h"
#include "tests/support/RecordingLayerCallback.h"
#include "tests/support/TestAppComponent.h"
#include "tools/SxEllipseTool.h"
#include "tools/SxLightTool.h"
#include "ui/kit/controls/SxLabelSlider.h"

#include <gtest/gtest.h>

#include <algorithm>

using sx::test::TestAppComponent;

namespace
{
// Both overrides return true, so createToolPanel gives this layer an ellipse tool and a light
// tool; the tool count of two checked further down rests on that.
struct ToolLayer : SupportEffectLayerBase
{
    bool usesEllipseTool() override { return true; }
    bool usesLightTool() override { return true; }
};

SxDetailEllipse ellipseAt (float x, float y, float rx, float ry)
{
    SxDetailEllipse e;
    e.center = { x, y };
    e.radiusX = rx;
    e.radiusY = ry;
    e.angle = 0.1;
    updateEllipseRotation (e);
    return e;
}
} // namespace

// One property set is written with a 2000 x 1000 photo as the source and read back with a 400 x
// 800 one. The stored document size lets the loader rescale, and because the two photos differ in
// proportions, x and y need separate factors.
TEST (SupportLayerBase, EllipsesSavedOverOnePhotoAndLoadedOverAnotherKeepRelativePlaceAndSize)
{
    TestAppComponent app;
    SxImageRgbaBytes wide (2000, 1000), tall (400, 800);
    app.sourceImage = &wide;

    SupportEffectLayerBase saved;
    saved.detailEllipses = { ellipseAt (500.0f, 250.0f, 200.0f, 100.0f), ellipseAt (1800.0f, 900.0f, 40.0f, 20.0f) };
    SxPropertySet set;
    saved.saveParameters (set, nullptr, 0);
    EXPECT_FLOAT_EQ (saved.detailEllipses[0].center.x, 500.0f); // the live list stays in photo pixels
    EXPECT_FLOAT_EQ (getFloatProperty (set, "docSize.x", 0), 2000.0f);

    // The swap has to come before loadParameters, which takes the target size from the photo
    // current at that moment. With the wide photo still set, the ellipses would come back
    // unscaled.
    app.sourceImage = &tall;
    SupportEffectLayerBase loaded;
    loaded.loadParameters (set, nullptr, 0);
    ASSERT_EQ (loaded.detailEllipses.size(), 2u);
    // Factors are 400 / 2000 = 0.2 across and 800 / 1000 = 0.8 down. The first ellipse goes from
    // centre (500, 250) to (100, 200), and its radii from 200 and 100 to 40 and 80.
    const float expected[2][4] = { { 100.0f, 200.0f, 40.0f, 80.0f }, { 360.0f, 720.0f, 8.0f, 16.0f } };
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& e = loaded.detailEllipses[i];
        EXPECT_NEAR (e.center.x, expected[i][0], 1e-3);
        EXPECT_NEAR (e.center.y, expected[i][1], 1e-3);
        EXPECT_NEAR (e.radiusX, expected[i][2], 1e-3);
        EXPECT_NEAR (e.radiusY, expected[i][3], 1e-3);
        // After loading, the first ellipse alone is selected.
        EXPECT_EQ (e.selected, i == 0);
    }
    EXPECT_NEAR (loaded.seed, saved.seed, 1e-5); // stored with six digits
    EXPECT_FLOAT_EQ (loaded.ellipseStrength, 0.35f);

    // A new photo empties the list.
    loaded.setSourceImage (&wide, false);
    EXPECT_TRUE (loaded.detailEllipses.empty());
}

TEST (SupportLayerBase, AddingStopsAtFourAndARemovalEnablesAddingAgain)
{
    TestAppComponent app;
    app.setHostKind (6); // kind 7 asks for 5 to 7: new ellipses are not turned
    // Odd sides give a middle pixel with whole coordinates, (50, 25), so the centre can be
    // compared exactly.
    SxImageRgbaBytes photo (101, 51);
    app.sourceImage = &photo;

    ToolLayer layer;
    layer.createToolPanel();
    // The tool and the buttons exist only once createToolPanel has run, and deleteControls takes
    // the tool away again. These pointers are not used after the panel is rebuilt below.
    auto* tool = layer.getEllipseTool();
    ASSERT_NE (tool, nullptr);
    ASSERT_NE (layer.getLightTool(), nullptr);
    auto* add = layer.getAddEllipseButton();
    auto* remove = layer.getRemoveEllipseButton();
    EXPECT_TRUE (add->isEnabled());
    EXPECT_FALSE (remove->isEnabled());
    EXPECT_FALSE (layer.getEllipseStrengthSlider()->isEnabled());

    // Hidden on purpose, so that the check after the loop proves adding an ellipse shows the
    // handles again.
    tool->handlesHidden = true;
    // Five requests against a limit of four. Calling controlChanged directly bypasses the disabled
    // button, so the layer itself has to refuse the fifth.
    for (int i = 0; i < 5; ++i)
        layer.controlChanged (add);
    ASSERT_EQ (layer.detailEllipses.size(), 4u);
    EXPECT_FALSE (add->isEnabled());
    EXPECT_TRUE (remove->isEnabled());
    EXPECT_TRUE (layer.getEllipseStrengthSlider()->isEnabled());
    EXPECT_FALSE (tool->handlesHidden);
    EXPECT_EQ (app.getActiveTool(), tool);
    // A reference into the list, valid only until the removal below changes it.
    const auto& last = layer.detailEllipses.back();
    EXPECT_TRUE (last.selected);
    EXPECT_EQ (last.center.x, 50.0f);
    EXPECT_EQ (last.center.y, 25.0f);
    EXPECT_EQ (last.radiusX, 20.0f);
    EXPECT_EQ (last.radiusY, 10.0f);
    EXPECT_EQ (last.angle, 0.0);
    EXPECT_EQ (last.innerFraction, 0.4);

    layer.controlChanged (remove);
    EXPECT_EQ (layer.detailEllipses.size(), 3u);
    EXPECT_TRUE (add->isEnabled());
    // The newest ellipse held the selection before the removal; afterwards it must have moved to
    // one that still exists, here the first.
    EXPECT_TRUE (layer.detailEllipses.front().selected);
    for (int i = 0; i < 3; ++i)
        layer.controlChanged (remove);
    EXPECT_TRUE (layer.detailEllipses.empty()); // forced: the last one goes too
    EXPECT_FALSE (remove->isEnabled());
    EXPECT_FALSE (layer.getEllipseStrengthSlider()->isEnabled());
    layer.createToolPanel(); // built again: one set of tools
    EXPECT_EQ (layer.getTools().size(), 2u);
    layer.deleteControls();
    EXPECT_EQ (layer.getEllipseTool(), nullptr);
}

TEST (SupportLayerBase, KeysAndTheLightReset)
{
    TestAppComponent app;
    sx::test::RecordingLayerCallback callback;
    ToolLayer layer;
    layer.setLayerCallback (&callback);
    layer.createToolPanel();

    // The result is false although the ellipse tool is the active one afterwards, so the return
    // value says nothing about the active tool.
    EXPECT_FALSE (layer.keyPressed (juce::KeyPress ('D')));
    EXPECT_EQ (app.getActiveTool(), layer.getEllipseTool());
    // Building the panel may already have reported changes, so the bracket keys are counted from
    // here: one report for each of the two presses.
    const int before = callback.parameterChanges;
    EXPECT_TRUE (layer.keyPressed (juce::KeyPress ('[')));
    EXPECT_TRUE (layer.keyPressed (juce::KeyPress (']')));
    EXPECT_EQ (callback.parameterChanges, before + 2);
    EXPECT_FALSE (layer.keyPressed (juce::KeyPress ('x')));

    layer.getLightTool()->addLight();
    ASSERT_EQ (layer.getShading()->getNumLights(), 2);
    // A bare component with nothing but this name is enough, so the layer recognises the reset
    // button by name and not by a stored pointer.
    juce::Component reset ("resetLightButton");
    layer.controlChanged (&reset);
    ASSERT_EQ (layer.getShading()->getNumLights(), 1);
    const auto* light = layer.getShading()->getLight (0);
    EXPECT_EQ (light->shadowHeight, 5.0f);
    EXPECT_EQ (light->elevationLowerModifier, 0.0f);
    EXPECT_EQ (layer.getShading()->ambientLight.alpha, 191);
    // The reset drops a light the tool may have been pointing at, so the tool must end up on the
    // one that remains.
    EXPECT_EQ (layer.getLightTool()->getCurrentLight(), light);

    // A randomisation hands the new shading to the light tool.
    layer.randomize();
    EXPECT_EQ (layer.getLightTool()->getShading(), layer.getShading());
    // The light is fetched anew because randomize may have replaced the shading that the earlier
    // pointer came from. The modifier is 0.3 here but 0 after a reset.
    EXPECT_EQ (layer.getShading()->getLight (0)->elevationLowerModifier, 0.3f);
}

TEST (SupportLayerBase, DefaultResultAndItsCache)
{
    TestAppComponent app;
    auto below = sx::test::makeTestPhoto (17, 9);
    const auto belowBytes = sx::test::bytesOf (below);

    GrainEffect grain;
    grain.layerOpacity = 0.0f;
    EXPECT_EQ (sx::test::renderOver (grain, below), belowBytes);
    grain.layerOpacity = 1.0f;
    EXPECT_NE (sx::test::renderOver (grain, below), belowBytes);
    // Opacity is still 1 here, so the unchanged bytes come from the last argument and not from a
    // transparent layer.
    EXPECT_EQ (sx::test::renderOver (grain, below, 1.0f, true), belowBytes); // own output: no effect drawn

    // A full-size pass releases the effect image; a size change renders anew.
    LayerRenderContext context;
    context.current = &below;
    context.rectangle = SxKernelRect::ofSize (17, 9);
    context.releaseIntermediates = true;
    grain.getRenderedImage (context);
    EXPECT_EQ (grain.getEffectImage(), nullptr);
    // Nothing marks the layer dirty before this render. The new size must be noticed from the
    // context, or the result would keep its 17 x 9 dimensions.
    auto other = sx::test::makeTestPhoto (5, 4);
    context.current = &other;
    context.rectangle = SxKernelRect::ofSize (5, 4);
    context.releaseIntermediates = false;
    auto* out = grain.getRenderedImage (context);
    ASSERT_NE (out, nullptr);
    EXPECT_EQ (out->getWidth(), 5);
    ASSERT_NE (grain.getEffectImage(), nullptr);
    EXPECT_EQ (grain.getEffectImage()->getHeight(), 4);
}

TEST (SupportLayerBase, AnAreaPassDrawsInsideTheAreaAndKeepsTheImageBelowOutsideIt)
{
    TestAppComponent app;
    auto below = sx::test::makeTestPhoto (23, 14);
    GrainEffect grain;
    grain.layerOpacity = 1.0f;
    const auto whole = sx::test::renderOver (grain, below);

    LayerRenderContext context;
    context.current = context.base = &below;
    // The right and bottom edges are inclusive: 0 to 22 covers all 23 columns and 0 to 6 covers
    // seven rows.
    context.rectangle = { 0.0f, 0.0f, 22.0f, 6.0f }; // the top seven rows
    // The layer has just rendered this same picture in full. Without the mark it could hand back
    // that kept result, and the area would not be tested.
    grain.setDirty (true);
    const auto* out = grain.getRenderedImage (context);
    ASSERT_NE (out, nullptr);
    // A row is 23 * 4 = 92 bytes, so the area ends at byte 7 * 92 = 644.
    const size_t rowBytes = 23 * 4, split = 7 * rowBytes;
    const auto bytes = sx::test::bytesOf (*out), belowBytes = sx::test::bytesOf (below);
    EXPECT_TRUE (std::equal (bytes.begin(), bytes.begin() + (long) split, whole.begin()));
    EXPECT_TRUE (std::equal (bytes.begin() + (long) split, bytes.end(), belowBytes.begin() + (long) split));
    // Guards the check above: if grain left the lower rows unchanged even in a full pass, their
    // matching the image below would prove nothing.
    EXPECT_FALSE (std::equal (whole.begin() + (long) split, whole.end(), belowBytes.begin() + (long) split));
}

TEST (SupportLayerBase, ALaidResultIsTheEffectImageOverTheImageBelowAndAnOpacityChangeLaysItAgain)
{
    TestAppComponent app;
    // A photo with a clear cut-out and soft edges: the shadow and the
    // alpha-weighted blur both have something to do.
    auto below = sx::test::makeTestPhoto (45, 31);
    // The cut-out spans x 14 to 30 and y 9 to 21, and only the first byte of a pixel, its alpha,
    // is changed. Columns 14 and 15 become clear; from 16 on alpha is x * 9, so 144 there and 252
    // at 28, while 29 and 30 wrap to 5 and 14.
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 45; ++x)
            if (std::abs (x - 22) < 9 && std::abs (y - 15) < 7)
                below.getLinePointer (y)[x * 4] = (uint8_t) (x < 16 ? 0 : x * 9);
    GrainEffect grain;
    DreamyEffect soft;
    soft.blurAmount = 0.4f;
    DropShadowLayerEffect shadow;
    struct Case
    {
        SupportEffectLayerBase* layer;
        float share; // of the layer opacity the effect image is laid with
    };
    // The expected picture is built from the layer's own effect image, so this tests the laying
    // step and not the look of the effect. For the soft layer at opacity 0.35 the image is laid
    // with 0.35 * 0.75 = 0.2625.
    for (const auto& c : { Case { &grain, 1.0f }, Case { &soft, 0.75f }, Case { &shadow, 1.0f } })
    {
        auto& layer = *c.layer;
        for (float opacity : { 1.0f, 0.35f })
        {
            layer.layerOpacity = opacity;
            const auto result = sx::test::renderOver (layer, below);
            ASSERT_NE (layer.getEffectImage(), nullptr);
            SxImageRgbaBytes expected (below);
            sx::compositeOverWithOpacity (expected, *layer.getEffectImage(), nullptr, opacity * c.share);
            EXPECT_EQ (result, sx::test::bytesOf (expected)) << layer.getDisplayName() << " " << opacity;
            // An empty effect image would satisfy the comparison above, so the result must also
            // differ from the image below.
            EXPECT_NE (result, sx::test::bytesOf (below)) << layer.getDisplayName();
        }
        // A new opacity alone asks for the result without a render.
        layer.layerOpacity = 0.6f;
        LayerRenderContext context;
        context.current = context.base = &below;
        context.scale = 1.0f;
        context.rectangle = SxKernelRect::ofSize (45, 31);
        // No setDirty precedes this call, so the layer has to notice the new opacity itself. The
        // soft layer is now laid with 0.6 * 0.75 = 0.45.
        const auto* again = layer.getRenderedImage (context);
        ASSERT_NE (again, nullptr);
        SxImageRgbaBytes expected (below);
        sx::compositeOverWithOpacity (expected, *layer.getEffectImage(), nullptr, 0.6f * c.share);
        EXPECT_EQ (sx::test::bytesOf (*again), sx::test::bytesOf (expected)) << layer.getDisplayName();
    }
}
