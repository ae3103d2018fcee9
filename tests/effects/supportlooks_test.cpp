// Grain, Prismal and Black & White: what their renders depend on, the
// lookup by name from the pack, and the CPU lookup against the GPU runner.
#include "core/SxLookupGrading.h"
#include "core/SxPropertySet.h"
#include "core/SxResourcePack.h"
#include "effects/support/BlackWhiteEffect.h"
#include "effects/support/ColorFilter.h"
#include "effects/support/GrainEffect.h"
#include "layers/gpu/GPUColourReference.h"
#include "layers/gpu/GPURunners.h"
#include "tests/effects/EdgeTestPack.h"
#include "tests/effects/SupportTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace sx::test;

namespace
{
juce::MemoryBlock pngOfPixels (int w, int h, const std::vector<uint8_t>& argb)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto* p = argb.data() + ((size_t) y * (size_t) w + (size_t) x) * 4;
            image.setPixelAt (x, y, juce::Colour (p[1], p[2], p[3], p[0]));
        }
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** Both lookup sets: "LUT_1" the identity, "LUT_2" a negative, "Small" of the wrong size. */
void installLookupPack (TestAppComponent& app)
{
    const auto identity = sx::gpu::makeIdentityLookupImage();
    auto negative = identity;
    for (size_t i = 0; i < negative.size(); i += 4)
        for (size_t k = 1; k < 4; ++k)
            negative[i + k] = (uint8_t) (255 - negative[i + k]);
    const std::vector<PackPicture> set { { "LUT_1", pngOfPixels (512, 512, identity) },
                                         { "LUT_2", pngOfPixels (512, 512, negative) },
                                         { "Small", flatPng (64, 64, 128) } };
    installTestPack (app, { { "Ostlen_Generic", set }, { "Ostlen_BW", set } });
}

std::unique_ptr<GrainEffect> makeGrain (float seed, float size, int style)
{
    auto g = std::make_unique<GrainEffect>();
    g->seed = seed;
    g->grainSize = size;
    g->grainStyle = style;
    return g;
}
} // namespace

TEST (GrainLayer, TheGrainDependsOnlyOnSeedSizeAndStyle)
{
    TestAppComponent app;
    auto below = makeTestPhoto (40, 31);
    auto grainLayer = makeGrain (0.4321f, 0.6f, 0);
    auto& grain = *grainLayer;
    const auto tonal = renderOver (grain, below);
    EXPECT_NE (tonal, bytesOf (below));

    // After a save and load: the same bytes.
    SxPropertySet set;
    grain.saveParameters (set, nullptr, 0);
    GrainEffect reloaded;
    reloaded.loadParameters (set, nullptr, 0);
    EXPECT_EQ (renderOver (reloaded, below), tonal);

    // Stored seeds outside [0, 1) or not finite stay usable.
    for (auto text : { "1e30", "-4", "nan" })
    {
        SxPropertySet bad (set);
        bad.setValue ("seed", text);
        GrainEffect g;
        g.loadParameters (bad, nullptr, 0);
        EXPECT_GE (g.seed, 0.0f) << text;
        EXPECT_LT (g.seed, 1.0f) << text;
        EXPECT_EQ (renderOver (g, below).size(), tonal.size());
    }

    // "strength" changes nothing; another seed or size does.
    grain.strength = 0.1f;
    EXPECT_EQ (renderOver (grain, below), tonal);
    grain.seed = 0.9f;
    EXPECT_NE (renderOver (grain, below), tonal);

    // Any style other than 0 is colour.
    auto colour = makeGrain (0.4321f, 0.6f, 1), other = makeGrain (0.4321f, 0.6f, 2);
    const auto colourBytes = renderOver (*colour, below);
    EXPECT_NE (colourBytes, tonal);
    EXPECT_EQ (renderOver (*other, below), colourBytes);

    // Alpha stays.
    for (size_t i = 0; i < tonal.size(); i += 4)
        ASSERT_EQ (tonal[i], 255);

    // Thin pictures render.
    for (auto [w, h] : { std::pair { 1, 1 }, std::pair { 1, 7 }, std::pair { 9, 1 } })
    {
        auto thin = makeTestPhoto (w, h);
        for (int style : { 0, 1 })
        {
            auto g = makeGrain (0.25f, 0.3f, style);
            EXPECT_EQ (renderOver (*g, thin).size(), (size_t) w * (size_t) h * 4);
        }
    }
}

TEST (GrainLayer, AChangeBelowGetsTheSameGrainAsAFreshLayer)
{
    // The layer keeps its grain between renders: over a new picture below,
    // or after its own size changed, it gives a fresh layer's bytes.
    TestAppComponent app;
    for (int style : { 0, 1 })
    {
        auto kept = makeGrain (0.25f, 0.3f, style);
        auto first = makeTestPhoto (40, 31), second = makeTestPhoto (40, 31, 7);
        renderOver (*kept, first);
        EXPECT_EQ (renderOver (*kept, second), renderOver (*makeGrain (0.25f, 0.3f, style), second)) << style;
        kept->grainSize = 0.8f;
        EXPECT_EQ (renderOver (*kept, second), renderOver (*makeGrain (0.25f, 0.8f, style), second)) << style;
        auto larger = makeTestPhoto (50, 31, 7);
        EXPECT_EQ (renderOver (*kept, larger), renderOver (*makeGrain (0.25f, 0.8f, style), larger)) << style;
    }
}

TEST (LookupLayers, TheNamedLookupAtTheLayerOpacity)
{
    TestAppComponent app;
    installLookupPack (app);
    auto below = makeTestPhoto (33, 20);
    const auto src = bytesOf (below);

    ColorFilter prismal;
    EXPECT_EQ (prismal.imageFileName, "LUT_1");
    prismal.layerOpacity = 1.0f;
    EXPECT_LE (maxByteDifference (renderOver (prismal, below), src), 1); // identity

    prismal.imageFileName = "LUT_2";
    const auto negative = renderOver (prismal, below);
    EXPECT_GT (maxByteDifference (negative, src), 200);
    prismal.layerOpacity = 0.0f;
    EXPECT_EQ (renderOver (prismal, below), src);

    prismal.layerOpacity = 1.0f;
    for (auto name : { "Missing", "Small", "", "../LUT_2" })
    {
        prismal.imageFileName = name;
        EXPECT_EQ (renderOver (prismal, below), src) << name;
    }

    // A pick stores the name at its index; picks outside the set are ignored.
    prismal.loadUserContent (nullptr, 1);
    EXPECT_EQ (prismal.imageFileName, "LUT_2");
    prismal.loadUserContent (nullptr, 3);
    prismal.loadUserContent (nullptr, -1);
    EXPECT_EQ (prismal.imageFileName, "LUT_2");
    for (int i = 0; i < 20; ++i)
    {
        prismal.randomize();
        EXPECT_TRUE (prismal.imageFileName == "LUT_1" || prismal.imageFileName == "LUT_2"
                     || prismal.imageFileName == "Small");
    }

    // Black & White: tint 0 is the plain lookup; a tint recolours it first.
    BlackWhiteEffect bw;
    bw.imageFileName = "LUT_2";
    bw.colorTintStrength = 0.0f;
    EXPECT_EQ (renderOver (bw, below), negative);
    bw.colorTintStrength = 1.0f;
    bw.colorTint = sx::makePixelWord (255, 255, 0, 0);
    const auto tinted = renderOver (bw, below);
    EXPECT_NE (tinted, negative);
    // The kept tinted lookup follows every change of the tint.
    bw.colorTint = sx::makePixelWord (255, 0, 0, 255);
    const auto blue = renderOver (bw, below);
    EXPECT_NE (blue, tinted);
    BlackWhiteEffect fresh;
    fresh.imageFileName = "LUT_2";
    fresh.colorTintStrength = 1.0f;
    fresh.colorTint = bw.colorTint;
    EXPECT_EQ (renderOver (fresh, below), blue);
    bw.colorTint = sx::makePixelWord (255, 255, 0, 0);
    EXPECT_EQ (renderOver (bw, below), tinted);

    SxPropertySet set;
    bw.saveParameters (set, nullptr, 0);
    EXPECT_EQ (set.getIntValue ("colorTint.red"), 255);
    BlackWhiteEffect reloaded;
    reloaded.loadParameters (set, nullptr, 0);
    EXPECT_EQ (reloaded.colorTint, bw.colorTint);
    EXPECT_EQ (renderOver (reloaded, below), tinted);
    removeTestPack (app);
}

TEST (LookupLayers, TheCpuLookupStaysWithinOneOfTheRunner)
{
    TestAppComponent app;
    const auto identity = sx::gpu::makeIdentityLookupImage();
    auto lookup = makeTestPhoto (512, 512, 7); // an arbitrary grading
    for (int w : { 1, 37, 300 })
    {
        const int h = w == 1 ? 5 : 23;
        auto image = makeTestPhoto (w, h, w);
        auto cpu = SxImageRgbaBytes (image);
        sx::support::cpuLookup (cpu, lookup, 0.7f);
        // The CPU form is the plain reference itself.
        EXPECT_EQ (bytesOf (cpu), sx::gpu::referenceLookup (bytesOf (image), bytesOf (lookup), 0.7f));
        auto gpu = SxImageRgbaBytes (image);
        if (! runLookupTableFilter (gpu, lookup, 0.7f))
            continue; // no GPU context here
        EXPECT_LE (maxByteDifference (bytesOf (cpu), bytesOf (gpu)), 1) << w;
    }
    (void) identity;
}

TEST (LookupLayers, EveryRowLengthAndStrengthGivesTheReferenceBytes)
{
    // Random pixels, then the edges of the lookup (each channel 0 or 255, and
    // white beside the last blue steps, whose samples reach the last texel).
    juce::Random random (11);
    auto pixels = [&random] (int w, int h) {
        SxImageRgbaBytes image (w, h);
        for (size_t i = 0; i < image.getByteCount(); ++i)
            image.getPixels()[i] = (uint8_t) random.nextInt (256);
        const uint8_t edges[][3] = { { 0, 0, 0 },       { 255, 255, 255 }, { 255, 255, 251 }, { 255, 255, 254 },
                                     { 255, 0, 255 },   { 0, 255, 255 },   { 255, 255, 0 },   { 0, 0, 255 },
                                     { 255, 254, 170 }, { 85, 255, 1 } };
        for (size_t k = 0; k < std::size (edges) && (int) k < w * h; ++k)
            image.setPixel (sx::makePixelWord ((uint8_t) random.nextInt (256), edges[k][0], edges[k][1], edges[k][2]),
                            (int) k % w, (int) k / w);
        return image;
    };
    SxImageRgbaBytes noise (512, 512);
    for (size_t i = 0; i < noise.getByteCount(); ++i)
        noise.getPixels()[i] = (uint8_t) random.nextInt (256);
    // A grading close to the identity: neighbouring texels often equal, where the mixes tie.
    SxImageRgbaBytes near (512, 512);
    const auto identity = sx::gpu::makeIdentityLookupImage();
    for (size_t i = 0; i < near.getByteCount(); ++i)
        near.getPixels()[i] = (uint8_t) std::clamp ((int) identity[i] + random.nextInt (3) - 1, 0, 255);

    // Halves and quarters tie often; the others are arbitrary.
    const float strengths[] = { 0.0f, 1.0f, 0.5f, 0.25f, 0.75f, 0.4f, 0.6f, 0.123457f, 0.987654f };
    for (const auto* lookup : { &noise, &near })
        for (int w : { 1, 7, 8, 9, 17, 301 })
        {
            const auto image = pixels (w, 9);
            const auto src = bytesOf (image);
            for (float strength : strengths)
            {
                const auto expected = sx::gpu::referenceLookup (src, bytesOf (*lookup), strength);
                SxImageRgbaBytes inPlace (image);
                sx::support::cpuLookup (inPlace, *lookup, strength);
                EXPECT_EQ (bytesOf (inPlace), expected) << "width " << w << ", strength " << strength;
                std::vector<uint8_t> apart (src.size());
                for (int y = 0; y < image.getHeight(); ++y)
                    sx::lookupGradeRow (image.getLinePointer (y), apart.data() + (size_t) y * (size_t) w * 4, w,
                                        reinterpret_cast<const uint32_t*> (lookup->getPixels()), strength);
                EXPECT_EQ (apart, expected) << "width " << w << ", strength " << strength;
            }
        }
}

TEST (LookupLayers, TheLaidOutTableGivesTheReferenceBytesForEveryChannelValue)
{
    // Each channel through all 256 values, so every cell edge of the cube, with
    // the other two on and beside cell edges; rows not a multiple of eight long.
    juce::Random random (23);
    const uint8_t others[] = { 0, 1, 84, 85, 86, 127, 169, 170, 171, 254, 255 };
    std::vector<uint8_t> src;
    for (size_t channel = 1; channel <= 3; ++channel)
        for (uint8_t u : others)
            for (uint8_t w : others)
                for (int v = 0; v < 256; ++v)
                {
                    uint8_t p[4] = { (uint8_t) random.nextInt (256), u, w, u };
                    p[channel] = (uint8_t) v;
                    p[channel == 3 ? 1 : 3] = w;
                    src.insert (src.end(), p, p + 4);
                }
    const int w = 301, h = (int) (src.size() / 4 + w - 1) / w;
    while (src.size() < (size_t) w * (size_t) h * 4)
        src.push_back ((uint8_t) random.nextInt (256));
    SxImageRgbaBytes image (w, h);
    std::copy (src.begin(), src.end(), image.getPixels());

    SxImageRgbaBytes noise (512, 512);
    for (size_t i = 0; i < noise.getByteCount(); ++i)
        noise.getPixels()[i] = (uint8_t) random.nextInt (256);
    SxImageRgbaBytes near (512, 512); // neighbouring texels often equal: the mixes tie
    const auto identity = sx::gpu::makeIdentityLookupImage();
    for (size_t i = 0; i < near.getByteCount(); ++i)
        near.getPixels()[i] = (uint8_t) std::clamp ((int) identity[i] + random.nextInt (3) - 1, 0, 255);
    // Grey lookups (each texel's three channels alike) get a table of their own; one
    // texel off grey, read by the black pixels, must not.
    auto greyOf = [] (const SxImageRgbaBytes& from) {
        SxImageRgbaBytes grey (from);
        for (size_t i = 0; i < grey.getByteCount(); i += 4)
            grey.getPixels()[i + 2] = grey.getPixels()[i + 3] = grey.getPixels()[i + 1];
        return grey;
    };
    const SxImageRgbaBytes greyNoise = greyOf (noise), greyNear = greyOf (near);
    SxImageRgbaBytes nearlyGrey (greyNear);
    nearlyGrey.getPixels()[3] ^= 1;

    const std::pair<const SxImageRgbaBytes*, bool> lookups[] = {
        { &noise, false }, { &near, false }, { &greyNoise, true }, { &greyNear, true }, { &nearlyGrey, false }
    };
    for (const auto& [lookup, grey] : lookups)
    {
        sx::LookupGradingTable table;
        table.layOut (reinterpret_cast<const uint32_t*> (lookup->getPixels()));
        EXPECT_TRUE (table.isEmpty() || table.isGrey() == grey);
        for (float strength : { 1.0f, 0.0f, 0.5f, 0.25f, 0.6f, 0.123457f, 0.987654f })
        {
            const auto expected = sx::gpu::referenceLookup (src, bytesOf (*lookup), strength);
            SxImageRgbaBytes toned (w, h);
            sx::support::SupportKernels::standard().applyLookup (image, toned, *lookup, &table, strength);
            EXPECT_EQ (bytesOf (toned), expected) << "strength " << strength;
            // In place, and single rows of every length up to two of the widest steps.
            SxImageRgbaBytes inPlace (image);
            for (int y = 0; y < h; ++y)
                sx::lookupGradeRow (inPlace.getLinePointer (y), inPlace.getLinePointer (y), w,
                                    reinterpret_cast<const uint32_t*> (lookup->getPixels()), table, strength);
            EXPECT_EQ (bytesOf (inPlace), expected) << "strength " << strength;
            for (int count = 1; count <= 33; ++count)
            {
                std::vector<uint8_t> row ((size_t) count * 4);
                sx::lookupGradeRow (image.getPixels(), row.data(), count,
                                    reinterpret_cast<const uint32_t*> (lookup->getPixels()), table, strength);
                EXPECT_TRUE (std::equal (row.begin(), row.end(), expected.begin())) << count << ", " << strength;
            }
        }
    }
}

TEST (LookupLayers, ALargePictureTonesThroughTheTableOfItsCurrentLookup)
{
    // Large enough for the layer to lay out a table; each new tint must lay out anew.
    TestAppComponent app;
    installLookupPack (app);
    auto below = makeTestPhoto (520, 512, 9);
    BlackWhiteEffect bw;
    bw.imageFileName = "LUT_2";
    bw.colorTintStrength = 0.8f;
    for (uint32_t tint : { sx::makePixelWord (255, 255, 0, 0), sx::makePixelWord (255, 0, 0, 255),
                           sx::makePixelWord (255, 0, 255, 0), sx::makePixelWord (255, 255, 0, 0) })
    {
        bw.colorTint = tint;
        const auto toned = renderOver (bw, below);
        BlackWhiteEffect fresh;
        fresh.imageFileName = "LUT_2";
        fresh.colorTintStrength = 0.8f;
        fresh.colorTint = tint;
        EXPECT_EQ (toned, renderOver (fresh, below)) << std::hex << tint;
        // The plain form, through a small picture's rows of the same lookup.
        SxImageRgbaBytes corner (16, 4);
        for (int y = 0; y < 4; ++y)
            std::copy_n (below.getLinePointer (y), 64, corner.getLinePointer (y));
        const auto plain = renderOver (fresh, corner);
        for (int y = 0; y < 4; ++y)
            EXPECT_TRUE (std::equal (plain.begin() + y * 64, plain.begin() + (y + 1) * 64,
                                     toned.begin() + (size_t) y * 520 * 4))
                << y;
    }
}

namespace
{
/** Notes the pixels of every lookup handed to the toning step. */
struct LookupWatch : sx::support::SupportKernels
{
    void applyLookup (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, const SxImageRgbaBytes& lookup,
                      const sx::LookupGradingTable* table, float strength) override
    {
        lookups.push_back (lookup.getPixels());
        SupportKernels::applyLookup (source, image, lookup, table, strength);
    }
    std::vector<const uint8_t*> lookups;
};
} // namespace

TEST (LookupLayers, AChangeBelowTonesThroughTheKeptLookup)
{
    TestAppComponent app;
    installLookupPack (app);
    auto first = makeTestPhoto (24, 17), second = makeTestPhoto (24, 17, 5);
    ColorFilter prismal;
    BlackWhiteEffect bw;
    bw.colorTintStrength = 0.6f;
    for (ColorFilter* layer : { &prismal, static_cast<ColorFilter*> (&bw) })
    {
        LookupWatch watch;
        layer->kernels = &watch;
        layer->imageFileName = "LUT_2";
        renderOver (*layer, first);
        renderOver (*layer, second);
        layer->layerOpacity = 0.5f;
        renderOver (*layer, second);
        ASSERT_EQ (watch.lookups.size(), 3u);
        // Neither the image below nor the opacity decodes or tints the lookup anew.
        EXPECT_EQ (watch.lookups[1], watch.lookups[0]) << layer->getDisplayName();
        EXPECT_EQ (watch.lookups[2], watch.lookups[0]) << layer->getDisplayName();
        layer->kernels = &sx::support::SupportKernels::standard();
    }
    // A change of the tint does.
    LookupWatch watch;
    bw.kernels = &watch;
    renderOver (bw, second);
    bw.colorTintStrength = 0.7f;
    renderOver (bw, second);
    ASSERT_EQ (watch.lookups.size(), 2u);
    EXPECT_NE (watch.lookups[1], watch.lookups[0]);
    // At no tint strength, where the tint leaves every texel as it is, a new colour tints nothing.
    bw.colorTintStrength = 0.0f;
    const auto plain = renderOver (bw, second);
    bw.colorTint = sx::makePixelWord (255, 0, 0, 255);
    EXPECT_EQ (renderOver (bw, second), plain);
    ASSERT_EQ (watch.lookups.size(), 4u);
    EXPECT_EQ (watch.lookups[3], watch.lookups[2]);
    bw.kernels = &sx::support::SupportKernels::standard();
    removeTestPack (app);
}
