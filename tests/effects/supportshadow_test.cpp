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

TEST (DropShadow, TheEffectIsTheShadingOfTheImageBelowForEveryKindOfAlpha)
{
    // Against the shading run on a copy of the picture below: wholly clear,
    // wholly opaque, opaque with one clear pixel, half-clear, a shape; one
    // light and two.
    TestAppComponent app;
    auto shape = squareOnClear (48);
    auto withAlpha = [&] (int alpha) {
        SxImageRgbaBytes image (shape);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                image.setPixel ((image.getPixel (x, y) & ~0xffu) | (uint32_t) alpha, x, y);
        return image;
    };
    auto holed = withAlpha (255);
    holed.setPixel (sx::makePixelWord (0, 9, 9, 9), 30, 30);
    std::vector<SxImageRgbaBytes> pictures;
    pictures.push_back (withAlpha (0));
    pictures.push_back (withAlpha (255));
    pictures.push_back (SxImageRgbaBytes (holed));
    pictures.push_back (withAlpha (128));
    pictures.push_back (SxImageRgbaBytes (shape));
    // Each layer rendered over the picture before too: what it kept from
    // that shape must not leak into this one, nor a recoloured picture of
    // the same shape get the old colours.
    auto recoloured = [] (const SxImageRgbaBytes& image) {
        SxImageRgbaBytes copy (image);
        for (size_t i = 0; i < copy.getByteCount(); i += 4)
            copy.getPixels()[i + 2] = (uint8_t) (copy.getPixels()[i + 2] + 77);
        return copy;
    };
    for (int lights : { 1, 2 })
        for (size_t i = 0; i < pictures.size(); ++i)
        {
            auto& below = pictures[i];
            app.sourceImage = &below;
            DropShadowLayerEffect layer;
            if (lights == 2)
                layer.getShading()->lights.add (new SxLight (*layer.getShading()->getLight (0)));
            layer.getShading()->getLight (0)->azimuth = 0.3f;
            auto before = recoloured (pictures[(i + pictures.size() - 1) % pictures.size()]);
            renderOver (layer, before);
            auto sameShape = recoloured (below);
            renderOver (layer, sameShape);
            renderOver (layer, below);
            SxImageRgbaBytes expected (below);
            layer.getShading()->prepareLights (&expected, true);
            SxHeightField flat (48, 48, 1.0f);
            layer.getShading()->renderShading (expected, nullptr, &flat, nullptr, 1.0f, 1.0f, false);
            ASSERT_NE (layer.getEffectImage(), nullptr);
            EXPECT_EQ (bytesOf (*layer.getEffectImage()), bytesOf (expected)) << lights << " " << i;
        }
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
