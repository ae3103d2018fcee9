// Drop Shadow: the default shadow of a new layer, re-renders on light
// changes, a randomisation that keeps the light, and the offset against the
// render scale.
#include "core/SxPropertySet.h"
#include "core/SxShading.h"
#include "effects/support/DropShadowLayerEffect.h"
#include "tests/effects/SupportTestKit.h"
#include "tests/support/RecordingLayerCallback.h"
#include "tests/support/TestAppComponent.h"
#include "tools/SxLightTool.h"

#include <gtest/gtest.h>

using namespace sx::test;

namespace
{
/** An opaque square of side / 4 in the middle of a clear picture. */
SxImageRgbaBytes squareOnClear (int side)
{
    SxImageRgbaBytes image (side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const bool inside = std::abs (x - side / 2) < side / 8 && std::abs (y - side / 2) < side / 8;
            image.setPixel (inside ? sx::makePixelWord (255, 200, 150, 100) : sx::makePixelWord (0, 0, 0, 0), x, y);
        }
    return image;
}

/** The alpha-weighted centre of the shadow (alpha gained outside the square), relative to the picture's centre. */
std::pair<double, double> shadowCentre (const std::vector<uint8_t>& result, const SxImageRgbaBytes& below)
{
    const int side = below.getWidth();
    double sx = 0, sy = 0, total = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const size_t i = ((size_t) y * (size_t) side + (size_t) x) * 4;
            if (below.getPixels()[i] != 0)
                continue;
            const double a = result[i];
            sx += a * (x - side / 2);
            sy += a * (y - side / 2);
            total += a;
        }
    return total > 0 ? std::pair { sx / total, sy / total } : std::pair { 0.0, 0.0 };
}
} // namespace

TEST (DropShadow, ANewLayerCastsTheDefaultShadowOfTheOpaqueParts)
{
    TestAppComponent app;
    auto below = squareOnClear (96);
    app.sourceImage = &below;
    DropShadowLayerEffect layer;
    ASSERT_NE (layer.getShading(), nullptr);
    ASSERT_EQ (layer.getShading()->getNumLights(), 1);
    const auto* light = layer.getShading()->getLight (0);
    EXPECT_EQ (light->shadowStrength, 0.5f);
    EXPECT_EQ (light->shadowHeight, 5.0f);
    EXPECT_EQ (light->shadowRadius, 4.0f);
    EXPECT_EQ (layer.getShading()->ambientLight.alpha, 191);

    const auto result = renderOver (layer, below);
    ASSERT_EQ (result.size(), below.getByteCount());
    int shadowed = 0;
    for (size_t i = 0; i < result.size(); i += 4)
        shadowed += (below.getPixels()[i] == 0 && result[i] > 0) ? 1 : 0;
    EXPECT_GT (shadowed, 50);
    EXPECT_EQ (renderOver (layer, below), result); // same settings, same bytes

    // Randomising changes only the seed.
    const float seed = layer.seed;
    layer.randomize();
    EXPECT_NE (layer.seed, seed);
    EXPECT_EQ (layer.getShading()->getLight (0), light);
    EXPECT_EQ (renderOver (layer, below), result);

    // A reset brings the default light back after an edit.
    layer.getShading()->getLight (0)->shadowHeight = 20.0f;
    layer.initParameters();
    EXPECT_EQ (layer.getShading()->getLight (0)->shadowHeight, 5.0f);
}

TEST (DropShadow, TheLightToolHidesTheLightRowAndLightChangesReRender)
{
    TestAppComponent app;
    auto below = squareOnClear (64);
    app.sourceImage = &below;
    sx::test::RecordingLayerCallback callback;
    DropShadowLayerEffect layer;
    layer.setLayerCallback (&callback);
    layer.createToolPanel();
    ASSERT_NE (layer.getLightTool(), nullptr);
    EXPECT_FALSE (layer.getLightTool()->lightRowShown);
    EXPECT_EQ (layer.getEllipseTool(), nullptr);

    renderOver (layer, below);
    layer.setDirty (false);
    const int before = callback.parameterChanges;
    juce::Component add ("addLightButton"), remove ("removeLightButton");
    layer.controlChanged (&add);
    EXPECT_EQ (layer.getShading()->getNumLights(), 2);
    EXPECT_TRUE (layer.isDirty());
    EXPECT_GT (callback.parameterChanges, before);
    layer.setDirty (false);
    layer.controlChanged (&remove);
    EXPECT_EQ (layer.getShading()->getNumLights(), 1);
    EXPECT_TRUE (layer.isDirty());
    layer.deleteControls();
}

TEST (DropShadow, TheOffsetHalvesAtHalfTheRenderScale)
{
    TestAppComponent app;
    auto full = squareOnClear (160), half = squareOnClear (80);
    app.sourceImage = &full;
    DropShadowLayerEffect layer;
    layer.getShading()->getLight (0)->shadowHeight = 20.0f;
    const auto atFull = shadowCentre (renderOver (layer, full, 1.0f), full);
    const auto atHalf = shadowCentre (renderOver (layer, half, 0.5f), half);
    const double lengthFull = std::hypot (atFull.first, atFull.second);
    const double lengthHalf = std::hypot (atHalf.first, atHalf.second);
    EXPECT_GT (lengthFull, 3.0);
    EXPECT_NEAR (lengthHalf / lengthFull, 0.5, 0.1);
}
