// The canvas through the stack's render pass: the layer pass hands up the
// image below, the finishing pass lays the picture over the paper (colour,
// film or none) and embosses the tiled surface texture; the same settings
// give the same bytes.
#include "core/SxPixelWord.h"
#include "core/SxPropertySet.h"
#include "effects/edges/CanvasKernels.h"
#include "effects/edges/TavrinCanvasEffect.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "layers/gpu/GPURunners.h"
#include "tests/core/KernelFixtures.h"
#include "tests/effects/EdgeTestPack.h"
#include "tests/support/RecordingLayerCallback.h"
#include "tests/support/Sanitizers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace sx::test;

namespace
{
uint32_t rgba (int r, int g, int b, int a)
{
    return sx::makePixelWord ((uint8_t) a, (uint8_t) r, (uint8_t) g, (uint8_t) b);
}

// Stands in for the stack's callback so that a test can change the render scale between two
// renders. The canvas itself reports to the separate recording callback.
class ScaleCallback : public LayerManagerCallback
{
public:
    float getRenderScale() override { return scale; }
    float scale = 1.0f;
};

// The values are drawn into a table first, so a pixel does not depend on the order in which
// greyPng asks for them. The generator's sequence is fixed by the C++ standard, and the plain
// remainder avoids library distributions, which may differ, so a seed gives the same picture on
// every platform.
juce::MemoryBlock noisePng (int w, int h, uint32_t seed)
{
    std::mt19937 rng (seed);
    std::vector<int> values ((size_t) (w * h));
    for (auto& v : values)
        v = (int) (rng() % 256);
    return greyPng (w, h, [&] (int x, int y) {
        return values[(size_t) (y * w + x)];
    });
}

// Holds a stack of two layers, the photo at index 0 and the canvas above it. The stack owns both
// layers; canvas is a plain pointer for setting fields and must be redirected when the layer is
// replaced.
class CanvasRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The first byte of a pixel is its alpha, so the loop below touches nothing else. Columns
        // 0 to 9 become clear and show the paper, and columns 10 to 30 hide it; the tests use x <
        // 10 to tell them apart.
        photo = randomImage (31, 17, 3);
        // Left third transparent, the rest opaque.
        for (int y = 0; y < photo->getHeight(); ++y)
            for (int x = 0; x < photo->getWidth(); ++x)
                photo->getLinePointer (y)[x * 4] = x < 10 ? 0 : 255;
        app.sourceImage = photo.get();
        callback.sourceImage = photo.get();

        auto* photoLayer = new StaticImageLayer();
        photoLayer->sourceImage = photo.get();
        stack.appendLayer (photoLayer);
        canvas = new TavrinCanvasEffect();
        canvas->setLayerCallback (&callback);
        stack.appendLayer (canvas);
        stack.setCallback (&scale);
        canvas->setSourceImage (photo.get(), false);
    }

    void TearDown() override
    {
        // The layers go while the photo is still alive. The photo is declared after the stack and
        // would otherwise be released first, leaving the photo layer with a pointer to a freed
        // image.
        stack.clearLayers (true, true);
        app.sourceImage = nullptr;
        removeTestPack (app);
    }

    // Marks the canvas dirty so that fields set directly take effect, then asks for a result of
    // its own: the last argument true makes the caller the owner, and adopt takes that reference
    // over. Results rendered with false are used as plain pointers and not released.
    SxRef<SxImageRgbaBytes> renderCopy()
    {
        canvas->setDirty (true);
        return SxRef<SxImageRgbaBytes>::adopt (stack.render (nullptr, false, true));
    }

    // The pictures differ in size and noise seed, so a film made from other pictures gives other
    // bytes. The surface texture is left out unless asked for, which lets most film tests run
    // without relief.
    void installFilmPack (const juce::StringPairArray& options = {}, bool withTexture = false)
    {
        std::vector<std::pair<juce::String, std::vector<PackPicture>>> groups = {
            { "Inside_Edge",
              { { "e0", noisePng (16, 12, 1) }, { "e1", noisePng (12, 16, 2) }, { "e2", noisePng (9, 9, 3) } } },
            { "Texture", { { "t0", noisePng (20, 20, 4) }, { "t1", noisePng (7, 5, 5) } } },
            { "Scratches",
              { { "s0", noisePng (10, 30, 6) }, { "s1", noisePng (30, 10, 7) }, { "s2", noisePng (8, 8, 8) } } },
        };
        if (withTexture)
            groups.push_back ({ "Paper_Texture_Maps", { { "Texture06_t", noisePng (8, 6, 9) } } });
        installTestPack (app, groups, options);
    }

    TestAppComponent app;
    RecordingLayerCallback callback;
    ScaleCallback scale;
    LayerManager stack;
    TavrinCanvasEffect* canvas = nullptr;
    SxRef<SxImageRgbaBytes> photo;
};

bool sameBytes (const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight()
           && std::memcmp (a.getPixels(), b.getPixels(), a.getByteCount()) == 0;
}
} // namespace

TEST_F (CanvasRenderTest, TransparentPictureShowsThePaperAndOpaqueHidesIt)
{
    struct Case
    {
        int style;
        float strength;
        uint32_t paper;
    };
    // The strength becomes the paper's alpha: 0.5 x 255 is 127.5, cut to 127, and 7.0 counts as 1
    // and gives 255. Style 2 gives a clear paper whatever the colour.
    const Case cases[] = {
        { 0, 1.0f, rgba (10, 20, 30, 255) },
        { 0, 0.5f, rgba (10, 20, 30, 127) },
        { 0, 0.0f, rgba (10, 20, 30, 0) },   // transparent parts stay transparent
        { 0, 7.0f, rgba (10, 20, 30, 255) }, // strengths clamp
        { 2, 1.0f, 0 },                      // no fill
    };
    for (const auto& c : cases)
    {
        canvas->imageStyleMode = c.style;
        canvas->backgroundColor = rgba (10, 20, 30, 255);
        canvas->backgroundColorStrength = c.strength;
        canvas->ripBumpMaskFileName = "mint"; // not in any pack: no relief
        // A value of 5 is planted so that reading 0 after the render proves that the pass wrote
        // the key; the default of -1 would show that the key was gone.
        setIntProperty (stack.settings, "InsideEdge_Created", 5);

        auto* result = stack.render (nullptr, false, false);
        ASSERT_NE (result, nullptr);
        EXPECT_EQ (canvas->reliefMask, nullptr);
        EXPECT_EQ (stack.settings.getIntValue ("InsideEdge_Created", -1), 0);
        // The layer pass hands up the image below itself.
        EXPECT_EQ (canvas->getRenderedImage (*canvas->getLastRenderContext()), photo.get());
        // Differing pixels are counted and reported once, where a check on each of the 31 x 17
        // pixels could print 527 failures.
        int wrong = 0;
        for (int y = 0; y < photo->getHeight(); ++y)
            for (int x = 0; x < photo->getWidth(); ++x)
                wrong += result->getPixel (x, y) != (x < 10 ? c.paper : photo->getPixel (x, y));
        EXPECT_EQ (wrong, 0) << "style " << c.style << " strength " << c.strength;
        // The next row sets fields directly, which does not mark the canvas by itself here.
        canvas->setDirty (true);
    }
}

TEST_F (CanvasRenderTest, AKeptColourPaperIsFilledAgainAfterEveryOtherStyleAndFollowsThePictureBelow)
{
    installFilmPack();
    const uint32_t colour = rgba (10, 20, 30, 255);
    canvas->backgroundColor = colour;
    canvas->backgroundColorStrength = 1.0f;
    canvas->seed = 0.3f;
    canvas->ripBumpMaskFileName = "mint";
    // The transparent part shows the paper, the rest the picture below.
    auto check = [&] (int style, bool paperIsColour, uint32_t paper) {
        SCOPED_TRACE (style);
        auto* result = stack.render (nullptr, false, false);
        ASSERT_NE (result, nullptr);
        EXPECT_EQ (canvas->getRenderedImage (*canvas->getLastRenderContext()), photo.get());
        int wrong = 0;
        for (int y = 0; y < photo->getHeight(); ++y)
            for (int x = 0; x < photo->getWidth(); ++x)
                if (x >= 10)
                    wrong += result->getPixel (x, y) != photo->getPixel (x, y);
                else
                    wrong += (result->getPixel (x, y) == paper) != paperIsColour;
        EXPECT_EQ (wrong, 0);
    };
    // Style 0 comes back after the film and after no fill, so a paper kept from its first use must
    // not be taken as still valid.
    for (int style : { 0, 1, 0, 2, 0 })
    {
        canvas->imageStyleMode = style;
        canvas->setDirty (true);
        check (style, style != 1, style == 2 ? 0u : colour);
    }
    // Only the picture below changes: the paper stays, the picture follows.
    for (int y = 0; y < photo->getHeight(); ++y)
        for (int x = 10; x < photo->getWidth(); ++x)
            photo->getLinePointer (y)[x * 4 + 1] ^= 0x5a;
    // Only the photo layer is marked, not the canvas. The loop above changed one colour byte of
    // the opaque pixels and left alpha alone, so the clear columns stay clear. The XOR alters each
    // of those bytes, so an old picture cannot pass the check.
    stack.getLayer (0)->setDirty (true);
    check (0, true, colour);
}

TEST_F (CanvasRenderTest, FilmFromOneSeedGivesTheSameBytes)
{
    installFilmPack();
    canvas->imageStyleMode = 1;
    canvas->seed = 0.3f;
    canvas->backgroundColor = rgba (240, 230, 200, 255);
    canvas->ripBumpMaskFileName = "mint";
    for (bool fullSize : { false, true })
    {
        SCOPED_TRACE (fullSize);
        // The film must not depend on whether the pass releases its intermediate images, so all
        // steps run in both settings.
        stack.releaseIntermediates = fullSize;
        // Empty lists make the next render draw the film's records from the seed. Records left
        // from the round before would be used again and hide a fault in drawing them.
        canvas->textureList.clear();
        canvas->scratchList.clear();
        canvas->edgeList1.clear();
        canvas->edgeList2.clear();
        const auto first = renderCopy();
        EXPECT_GE (canvas->textureList.size(), 1u);
        EXPECT_LE (canvas->textureList.size(), 2u);
        EXPECT_GE (canvas->scratchList.size(), 1u);
        EXPECT_LE (canvas->scratchList.size(), 3u);
        EXPECT_GE (canvas->edgeList1.size(), 2u);
        EXPECT_LE (canvas->edgeList2.size(), 4u);
        EXPECT_GE (canvas->edge2CompositeMode, 2);
        EXPECT_LE (canvas->edge2CompositeMode, 8);
        // The film drew something over the base colour (the photo is clear there).
        EXPECT_NE (first->getPixel (0, 0), rgba (240, 230, 200, 255));

        // Kept lists and emptied lists with the same seed give the same film.
        const auto kept = renderCopy();
        EXPECT_TRUE (sameBytes (*first, *kept));
        canvas->textureList.clear();
        canvas->scratchList.clear();
        canvas->edgeList1.clear();
        canvas->edgeList2.clear();
        const auto redrawn = renderCopy();
        EXPECT_TRUE (sameBytes (*first, *redrawn));

        // A canvas restored from the stored settings renders the same bytes.
        SxPropertySet set;
        // Saved after a render, so the set holds the drawn lists along with the seed, and the
        // restored canvas starts with the same records.
        canvas->saveParameters (set, nullptr, 0);
        auto* other = new TavrinCanvasEffect();
        other->setLayerCallback (&callback);
        other->loadParameters (set, nullptr, 0);
        stack.replaceCanvasLayer (other, true);
        // The stack now holds the new layer, so the fixture's pointer must follow before
        // renderCopy or the next round uses it; the replaced canvas must not be touched again.
        canvas = other;
        const auto restored = renderCopy();
        EXPECT_TRUE (sameBytes (*first, *restored));
    }
}

TEST_F (CanvasRenderTest, AFullSizePassGivesThePreviewBytesAndThePaperIsMadeAgainAfterIt)
{
    installFilmPack ({}, true);
    canvas->imageStyleMode = 1;
    canvas->seed = 0.6f;
    canvas->ripBumpMaskFileName = "Texture06_t";
    // The reference picture, made without releasing intermediates; both later passes are compared
    // with it.
    const auto preview = renderCopy();

    // The save's pass: its picture is the preview's, though it may finish on the paper itself.
    stack.releaseIntermediates = true;
    const auto full = renderCopy();
    EXPECT_TRUE (sameBytes (*preview, *full));

    // The next preview pass, nothing marked: the canvas still lays the picture over a paper.
    stack.releaseIntermediates = false;
    // Calls render directly because renderCopy would mark the canvas dirty and force the paper to
    // be made. The canvas has to notice without that mark that the full-size pass left it no paper
    // to reuse.
    const auto after = SxRef<SxImageRgbaBytes>::adopt (stack.render (nullptr, false, true));
    ASSERT_NE (after.get(), nullptr);
    EXPECT_TRUE (sameBytes (*preview, *after));
    ASSERT_NE (canvas->paperImage, nullptr);
}

TEST_F (CanvasRenderTest, SurfaceTextureIsTiledAtHalfTheRenderScaleAndEmbossed)
{
    juce::StringPairArray options;
    // The text pairs a texture name with a percentage: 200 becomes the factor 2.0 checked in the
    // loop. The 0 for Other must not become a factor of 0, which the end of the test checks.
    options.set ("Paper_Texture_Maps", "Texture06_t 200 Other 0");
    installFilmPack (options, true);
    canvas->imageStyleMode = 0;
    canvas->backgroundColor = rgba (128, 128, 128, 255);
    canvas->backgroundColorStrength = 1.0f;
    canvas->ripBumpMaskFileName = "Texture06_t";
    canvas->ripBumpMaskStrength = 0.6f;
    auto texture = SxRef<SxImageAlphaByte>::adopt (loadResourceAlphaByte ("Paper_Texture_Maps", "Texture06_t"));
    ASSERT_TRUE (texture);

    // Half the render scale gives tiling scales of 0.5, 0.25 and 0.15, so the last two fall below
    // 0.5, where the texture is shrunk before it is repeated.
    for (float s : { 1.0f, 0.5f, 0.3f })
    {
        SCOPED_TRACE (s);
        scale.scale = s;
        const auto result = renderCopy();
        EXPECT_EQ (canvas->reliefScale, 2.0f);
        ASSERT_NE (canvas->reliefMask, nullptr);
        SxImageAlphaByte tiled (photo->getWidth(), photo->getHeight());
        tileAlphaImageScaled (tiled, *texture, 0.0, 0.0, (double) s * 0.5);
        EXPECT_EQ (std::memcmp (tiled.values, canvas->reliefMask->values, (size_t) (tiled.width * tiled.height)), 0);

        // The picture over the grey paper, then the relief of depth 2 x 15 x 0.6.
        SxImageRgbaBytes expected (photo->getWidth(), photo->getHeight());
        // Built in the order of the finishing pass: paper, picture, relief. The relief comes last
        // because it shades the picture as well as the paper. Its depth here is 18, and its bump
        // scale is the render scale plus 1, so 2.0, 1.5 and 1.3.
        expected.fill (rgba (128, 128, 128, 255));
        expected.compositeOver (*photo);
        renderReliefOnCpu (expected, tiled, s + 1.0f, -45.0f, 55.0f, 2.0f * 15.0f * 0.6f, 1.0f, 1.0f);
        EXPECT_TRUE (sameBytes (*result, expected));
        if (s == 1.0f)
        {
            // At full size the texture keeps detail, so the paper shows relief.
            int changed = 0;
            // Row 5 of the clear columns started as flat grey, so a different value there can only
            // come from the relief.
            for (int x = 0; x < 10; ++x)
                changed += result->getPixel (x, 5) != rgba (128, 128, 128, 255);
            EXPECT_GT (changed, 0);
        }
    }

    // A texture without option data keeps the depth factor 1.
    canvas->ripBumpMaskFileName = "Other";
    renderCopy();
    EXPECT_EQ (canvas->reliefScale, 1.0f);
    EXPECT_EQ (canvas->reliefMask, nullptr);
}

TEST_F (CanvasRenderTest, TinyImagesRenderInEveryStyle)
{
    juce::StringPairArray options;
    options.set ("Paper_Texture_Maps", "Texture06_t 150");
    installFilmPack (options, true);
    canvas->ripBumpMaskFileName = "Texture06_t";
    canvas->ripBumpMaskStrength = 1.0f;
    for (auto [w, h] : { std::pair { 1, 1 }, { 1, 7 }, { 9, 1 } })
    {
        auto tiny = randomImage (w, h, (uint32_t) (w * 10 + h));
        // The layer keeps a plain pointer, so the small picture must live until the round's
        // renders are done. The canvas is not told of the new size; the mask width checked below
        // shows that it follows the picture it is given.
        static_cast<StaticImageLayer*> (stack.getLayer (0))->sourceImage = tiny.get();
        for (int style : { 0, 1, 2 })
        {
            canvas->imageStyleMode = style;
            canvas->edgeList1.clear();
            canvas->edgeList2.clear();
            const auto result = renderCopy();
            ASSERT_TRUE (result) << w << "x" << h << " style " << style;
            EXPECT_EQ (result->getWidth(), w);
            EXPECT_EQ (result->getHeight(), h);
            ASSERT_NE (canvas->reliefMask, nullptr);
            EXPECT_EQ (canvas->reliefMask->width, w);
        }
    }
    // The last small picture died with its round, so the layer must point at the photo again
    // before TearDown.
    static_cast<StaticImageLayer*> (stack.getLayer (0))->sourceImage = photo.get();
}

TEST (CanvasRelief, EveryColumnEqualsItsOwnThreeColumnSlice)
{
    // A pixel's shade reads only its own height differences, so a column of
    // a wide render must equal the middle of a three-column render (the
    // pixel-by-pixel path) while the long side, which sets the depth, stays.
    const int w = 61, h = 131;
    auto image = randomImage (w, h, 21);
    auto heights = randomMask (w, h, 22);
    // The relief works in place, so a copy is shaded and the untouched image stays as the source
    // for the slices.
    auto wide = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (image.get()));
    renderReliefOnCpu (*wide, *heights, 2.5f, -45.0f, 55.0f, 30.0f, 0.8f, 1.4f);
    // The outermost columns are left out, because a slice needs a neighbour on both sides.
    for (int x = 1; x < w - 1; ++x)
    {
        // The random content does not matter; the loop below overwrites all three columns with x -
        // 1, x and x + 1, in the picture and in the heights alike.
        auto slice = randomImage (3, h, 1);
        SxImageAlphaByte sliceHeights (3, h);
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < 3; ++i)
            {
                slice->setPixel (image->getPixel (x - 1 + i, y), i, y);
                sliceHeights.getLinePointer (y)[i] = heights->getLinePointer (y)[x - 1 + i];
            }
        renderReliefOnCpu (*slice, sliceHeights, 2.5f, -45.0f, 55.0f, 30.0f, 0.8f, 1.4f);
        for (int y = 0; y < h; ++y)
            ASSERT_EQ (slice->getPixel (1, y), wide->getPixel (x, y)) << x << "," << y;
    }
}

TEST (CanvasRelief, AKeptLightingTableFollowsEveryTermItReads)
{
    struct Case
    {
        int w, h;
        float bumpScale, depth, light, shadow;
    };
    // Each row changes one term of the one before (the size only through the depth it scales).
    const Case cases[] = { { 61, 37, 2.5f, 30.0f, 0.8f, 1.4f }, { 61, 37, 2.5f, 30.0f, 0.8f, 1.4f },
                           { 61, 37, 1.5f, 30.0f, 0.8f, 1.4f }, { 61, 37, 1.5f, 12.0f, 0.8f, 1.4f },
                           { 61, 37, 1.5f, 12.0f, 1.3f, 1.4f }, { 61, 37, 1.5f, 12.0f, 1.3f, 0.6f },
                           { 2100, 3, 1.5f, 12.0f, 1.3f, 0.6f }, { 5, 3, 1.5f, 0.0f, 1.3f, 0.6f } };
    // One table goes through all rows and the check after them. The first two rows are equal, so
    // the second can reuse it; after that a table kept too long gives wrong bytes for the changed
    // term.
    ReliefWeights kept;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.w << "x" << c.h << " scale " << c.bumpScale << " depth " << c.depth);
        auto image = randomImage (c.w, c.h, 31);
        auto heights = randomMask (c.w, c.h, 32);
        // The copy is shaded without a kept table and gives the expected bytes, whatever the rows
        // before left in kept.
        auto fresh = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (image.get()));
        renderReliefOnCpu (*fresh, *heights, c.bumpScale, -45.0f, 55.0f, c.depth, c.light, c.shadow);
        renderReliefOnCpu (*image, *heights, c.bumpScale, -45.0f, 55.0f, c.depth, c.light, c.shadow, kept);
        ASSERT_EQ (firstDifference (*image, *fresh), "");
    }
    // At depth 0 (the surface texture at strength 0) no channel moves, and
    // the kept table says so.
    auto image = randomImage (40, 30, 33);
    const SxImageRgbaBytes before (*image);
    // The kept table still comes from the last row, with other size, bump scale and light, so the
    // flag is checked on a table carried over and not on a new one.
    renderReliefOnCpu (*image, *randomMask (40, 30, 34), 2.3f, -45.0f, 55.0f, 0.0f, 1.0f, 1.0f, kept);
    EXPECT_EQ (firstDifference (*image, before), "");
    EXPECT_FALSE (kept.movesChannels);
}

TEST (CanvasRelief, CpuFormIsWithinTwoLevelsOfTheGpuRunner)
{
#ifdef PRISMAL_TEST_UNDER_ASAN
    // After this process has run the software rasteriser, LeakSanitizer's exit
    // scan reads a bogus dynamic-TLS range of the main thread and crashes
    // ("Tracer caught signal 11") though nothing leaked; the plain build runs it.
    GTEST_SKIP() << "the GPU runner's comparison is not run under AddressSanitizer";
#endif
    struct Case
    {
        float bumpScale, depth, light, shadow;
    };
    const Case cases[] = {
        { 1.5f, 9.0f, 1.0f, 1.0f }, { 3.0f, 45.0f, 1.0f, 1.0f }, { 1.2f, 0.0f, 1.0f, 1.0f }, { 2.0f, 20.0f, 0.5f, 2.0f }
    };
    for (const auto& c : cases)
    {
        auto image = randomImage (203, 131, 11);
        auto heights = randomMask (203, 131, 12);
        // Both forms work in place, so each needs its own copy of the same start picture.
        auto onGpu = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (image.get()));
        if (! renderBumpMapRelief (*onGpu, heights.get(), c.bumpScale, -45.0f, 55.0f, c.depth, c.light, c.shadow))
            GTEST_SKIP() << "no GPU context";
        renderReliefOnCpu (*image, *heights, c.bumpScale, -45.0f, 55.0f, c.depth, c.light, c.shadow);
        int worst = 0;
        // Goes through all bytes, alpha included. A difference of up to 2 is accepted because the
        // GPU and the CPU may round differently; the worst one is kept so that a failure shows how
        // far off it is.
        for (size_t i = 0; i < image->getByteCount(); ++i)
            worst = std::max (worst, std::abs ((int) image->getPixels()[i] - (int) onGpu->getPixels()[i]));
        EXPECT_LE (worst, 2) << "scale " << c.bumpScale << " depth " << c.depth;
    }
    // Sets the shared context's use count back, so that this test's GPU calls do not carry over
    // into tests that run later in the process.
    resetSharedGLContextUseCount();
}
