/*
 * Runs the colour filters and the mask blend on the GPU and holds the results against CPU
 * references, or against results known in advance such as identity and swapped lookups. Most
 * inputs are a grid of colours that covers the whole cube, with alpha varied to show whether it
 * survives. Filters are tested directly through the chain helpers, while the runners work on image
 * objects, so small helpers convert between byte vectors and images. Pixels are in alpha, red,
 * green, blue order throughout.
 */
#include "tests/gpu/GpuTestSupport.h"

#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "layers/gpu/GPUColourReference.h"
#include "layers/gpu/GPUImageColorConversion.h"
#include "layers/gpu/GPUImageMaskBlend.h"
#include "layers/gpu/GPUImageSaturateContrastGamma.h"
#include "layers/gpu/GPURunners.h"

#include <cstdlib>
#include <cstring>

using gputest::GpuTest;
using gputest::maxDifference;
using gputest::randomPixels;
using gputest::runChain;
using gputest::runFilter;
using Pixels = std::vector<uint8_t>;

namespace
{
// The caller owns the new image, and the tests hand it straight to SxRef::adopt. All of p is
// copied, so p must not hold more than w * h * 4 bytes.
SxImageRgbaBytes* imageOf (const Pixels& p, int w, int h)
{
    auto* image = new SxImageRgbaBytes (w, h);
    std::memcpy (image->getPixels(), p.data(), p.size());
    return image;
}

// Returns a copy, so the result stays as it was when a later run changes the image in place.
Pixels pixelsOf (const SxImageRgbaBytes& image)
{
    return Pixels (image.getPixels(), image.getPixels() + image.getByteCount());
}

// Every colour of a 17 × 17 × 17 grid (0, 16, ..., 240, 255), alpha varying.
Pixels colourGrid()
{
    Pixels p;
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b)
            {
                // Step 16 would give 256, which wraps to 0 in a byte, so it is held at 255 and the
                // grid includes full intensity.
                auto level = [] (int i) { return (uint8_t) std::min (255, i * 16); };
                p.insert (p.end(), { (uint8_t) ((r * 37 + g * 11 + b) & 255), level (r), level (g), level (b) });
            }
    return p;
}
} // namespace

//==============================================================================
TEST_F (GpuTest, LabConversionsMatchTheCpuFormulaAndRoundTrip)
{
    const auto grid = colourGrid();
    // The 17 * 17 * 17 = 4913 colours are laid out as 289 columns by 17 rows.
    const int w = 17 * 17, h = 17;

    GPUImageRGBToLabColorConversion toLab;
    GPUImageLabToRGBColorConversion toRgb;
    toLab.prepare();
    toRgb.prepare();
    EXPECT_EQ (toLab.getName(), "GPUImageRGBToLabColorConversion");

    // Each direction is checked alone first. The way back gets the GPU's own Lab bytes on both
    // sides of the comparison, so an error of the first step can't count against the second.
    const auto lab = runFilter (toLab, grid, w, h);
    EXPECT_LE (maxDifference (lab, sx::gpu::referenceRgbToLab (grid)), 1);
    EXPECT_LE (maxDifference (runFilter (toRgb, lab, w, h), sx::gpu::referenceLabToRgb (lab)), 1);

    // Through two 8-bit textures L, a and b have 256 steps each. Most colours
    // come back within a level; a channel near 0 beside strong others (deep
    // blues with no red) is a small difference of large terms and can move
    // by several levels.
    toLab.attachTarget (&toRgb);
    const auto back = runChain (toLab, toRgb, grid, w, h);
    ASSERT_EQ (back.size(), grid.size());
    int worst = 0;
    size_t beyondOne = 0;
    for (size_t i = 0; i < grid.size(); ++i)
    {
        const int d = std::abs ((int) back[i] - (int) grid[i]);
        worst = std::max (worst, d);
        // Counts bytes over all four channels. Of 19652 bytes, fewer than 1965 may be off by more
        // than one level.
        beyondOne += d > 1 ? 1 : 0;
        if (i % 4 == 0)
            EXPECT_EQ (back[i], grid[i]) << "alpha passes through";
    }
    EXPECT_LE (worst, 24);
    EXPECT_LT (beyondOne, grid.size() / 10);

    toLab.releaseResources();
    toRgb.releaseResources();
}

TEST_F (GpuTest, SaturateContrastGammaFollowsItsAmounts)
{
    // Contrast and gamma are set as offsets from neutral and queued as 1 plus the amount, while
    // saturation is queued as given.
    GPUImageSaturateContrastGamma filter;
    filter.prepare();
    filter.setContrast (0.0f);
    filter.setGamma (0.0f);
    filter.setSaturation (1.0f);
    for (const auto& [name, value] : filter.getQueuedFloatUniforms())
        EXPECT_FLOAT_EQ (value, 1.0f) << name << ": contrast and gamma 0 queue 1";

    const auto grid = colourGrid();
    const int w = 17 * 17, h = 17;
    EXPECT_LE (maxDifference (runFilter (filter, grid, w, h), grid), 1) << "neutral settings";

    // The weights follow the byte order, so the first one belongs to alpha and is 0. The three for
    // red, green and blue add up to 1.
    filter.setLuminanceWeights (0.0f, 0.3f, 0.59f, 0.11f);
    filter.setSaturation (1.6f);
    filter.setContrast (0.3f);
    filter.setGamma (-0.2f);
    const auto gpu = runFilter (filter, grid, w, h);
    // The reference takes the queued values and not the set ones: contrast 0.3 becomes 1.3 and
    // gamma -0.2 becomes 0.8.
    EXPECT_LE (maxDifference (gpu, sx::gpu::referenceSaturateContrastGamma (grid, 1.6f, 1.3f, 0.8f, 0.3f, 0.59f, 0.11f)), 1);
    filter.releaseResources();
}

//==============================================================================
TEST_F (GpuTest, LookupToningIdentityAndStrength)
{
    const int w = 17 * 17, h = 17;
    const auto grid = colourGrid();
    const auto lookupPixels = sx::gpu::makeIdentityLookupImage();
    const auto lookup = SxRef<SxImageRgbaBytes>::adopt (imageOf (lookupPixels, 512, 512));

    // A lookup that swaps red and green, to see strength at work.
    auto swappedPixels = lookupPixels;
    // Bytes 1 and 2 are red and green; alpha in byte 0 is left alone.
    for (size_t i = 0; i < swappedPixels.size(); i += 4)
        std::swap (swappedPixels[i + 1], swappedPixels[i + 2]);
    const auto swapped = SxRef<SxImageRgbaBytes>::adopt (imageOf (swappedPixels, 512, 512));

    auto image = SxRef<SxImageRgbaBytes>::adopt (imageOf (grid, w, h));
    ASSERT_TRUE (runLookupTableFilter (*image, *swapped, 0.0f));
    EXPECT_EQ (pixelsOf (*image), grid) << "strength 0 returns the input";

    // Can go on with the same image, because strength 0 has just been shown to leave it equal to
    // the grid.
    ASSERT_TRUE (runLookupTableFilter (*image, *lookup, 1.0f));
    EXPECT_LE (maxDifference (pixelsOf (*image), grid), 1) << "the identity lookup";

    for (float strength : { 1.0f, 0.4f })
    {
        // Rebuilt for each strength, since the runner writes its result into the image and the
        // next run would otherwise start from toned colours.
        image = SxRef<SxImageRgbaBytes>::adopt (imageOf (grid, w, h));
        ASSERT_TRUE (runLookupTableFilter (*image, *swapped, strength));
        EXPECT_LE (maxDifference (pixelsOf (*image), sx::gpu::referenceLookup (grid, swappedPixels, strength)), 1)
            << "strength " << strength;
    }

    SxImageRgbaBytes wrongSize (64, 64);
    EXPECT_FALSE (runLookupTableFilter (*image, wrongSize, 1.0f));
}

TEST_F (GpuTest, LookupReadsOneTileAtTheBlueEnds)
{
    // Blue 0 and 255 sit exactly on a tile; a lookup whose other tiles are
    // wrong must not show through.
    auto lookupPixels = sx::gpu::makeIdentityLookupImage();
    // The lookup holds 64 tiles of 64 by 64, eight to a row, one per blue level. Red is cleared in
    // tiles 1 to 62; the first pixel of tile 9, for example, starts at (64 * 512 + 64) * 4 =
    // 131328, and its red is the byte after.
    for (int k = 1; k < 63; ++k)
        for (int row = 0; row < 64; ++row)
            for (int column = 0; column < 64; ++column)
                lookupPixels[(((size_t) (k / 8) * 64 + row) * 512 + (size_t) (k % 8) * 64 + column) * 4 + 1] = 0;
    const auto lookup = SxRef<SxImageRgbaBytes>::adopt (imageOf (lookupPixels, 512, 512));

    Pixels ends;
    // Blue alternates between 0 and 255 while red climbs from 0 to 252. Any share taken from a
    // neighbouring tile would pull red towards 0 and show up.
    for (int i = 0; i < 64; ++i)
        ends.insert (ends.end(), { 255, (uint8_t) (i * 4), (uint8_t) (255 - i * 4), (uint8_t) (i % 2 ? 255 : 0) });
    auto image = SxRef<SxImageRgbaBytes>::adopt (imageOf (ends, 64, 1));
    ASSERT_TRUE (runLookupTableFilter (*image, *lookup, 1.0f));
    EXPECT_LE (maxDifference (pixelsOf (*image), ends), 1);
}

TEST_F (GpuTest, LookupIntoAnotherImageEqualsTheInPlaceLookupOverOneTileAndSeveral)
{
    const auto lookupPixels = sx::gpu::makeIdentityLookupImage();
    auto swappedPixels = lookupPixels;
    // This time bytes 1 and 3 change places, red with blue.
    for (size_t i = 0; i < swappedPixels.size(); i += 4)
        std::swap (swappedPixels[i + 1], swappedPixels[i + 3]);
    const auto swapped = SxRef<SxImageRgbaBytes>::adopt (imageOf (swappedPixels, 512, 512));
    // 2300 columns take two tiles of the lookup runner.
    for (auto [w, h] : { std::pair { 37, 11 }, { 2300, 3 } })
    {
        const auto pixels = randomPixels (w, h, 71);
        const auto source = SxRef<SxImageRgbaBytes>::adopt (imageOf (pixels, w, h));
        const auto inPlace = SxRef<SxImageRgbaBytes>::adopt (imageOf (pixels, w, h));
        SxImageRgbaBytes destination (w, h);
        ASSERT_TRUE (runLookupTableFilter (*inPlace, *swapped, 0.7f));
        ASSERT_TRUE (runLookupTableFilter (*source, destination, *swapped, 0.7f));
        EXPECT_EQ (pixelsOf (destination), pixelsOf (*inPlace)) << w;
        // The two-image form must leave its source alone. The check after it shows that the lookup
        // did change something, so the two results are not equal just because neither run had an
        // effect.
        EXPECT_EQ (pixelsOf (*source), pixels) << w;
        EXPECT_NE (pixelsOf (destination), pixels) << w;
    }
    SxImageRgbaBytes source (8, 8), smaller (4, 8);
    // A destination of another size is refused instead of being filled in part.
    EXPECT_FALSE (runLookupTableFilter (source, smaller, *swapped, 1.0f));
}

//==============================================================================
TEST_F (GpuTest, MaskBlendAtWhiteBlackAndWithoutInputs)
{
    const int w = 23, h = 9;
    const auto base = randomPixels (w, h, 61);
    const auto other = randomPixels (w, h, 62);
    auto source = SxRef<SxImageRgbaBytes>::adopt (imageOf (other, w, h));
    SxImageAlphaByte mask (w, h);

    GPUImageMaskBlend filter;
    filter.prepare();
    EXPECT_EQ (runFilter (filter, base, w, h), base) << "no source and no mask: the input passes";

    // The mask says how much of the input is kept: mask / 255 times strength goes to the input and
    // the rest to the source. Strength 0 therefore shows the source whatever the mask holds.
    filter.setSourceImage (source.get());
    filter.setStrength (1.0f);
    filter.setMaskImage (&mask);
    EXPECT_EQ (runFilter (filter, base, w, h), other) << "mask 0: the source, alpha included";

    // Changes the mask after it was handed to the filter, so the filter has to pick up the current
    // values on each run.
    std::memset (mask.getValues(), 255, (size_t) w * h);
    EXPECT_EQ (runFilter (filter, base, w, h), base) << "mask 255 at strength 1: the input";

    filter.setStrength (0.0f);
    EXPECT_EQ (runFilter (filter, base, w, h), other) << "strength 0: the source everywhere";

    // A middle value mixes all four channels.
    std::memset (mask.getValues(), 51, (size_t) w * h);
    filter.setStrength (1.0f);
    const auto mixed = runFilter (filter, base, w, h);
    for (size_t i = 0; i < mixed.size(); ++i)
    {
        // 51 / 255 = 0.2 of the input is kept, so t = 0.8 is the source's share. An input of 200
        // over a source of 100 gives 200 * 0.2 + 100 * 0.8 = 120.
        const double t = 1.0 - 0.2;
        EXPECT_NEAR (mixed[i], base[i] * (1.0 - t) + other[i] * t, 1.0) << i;
    }

    filter.releaseResources();

    auto image = SxRef<SxImageRgbaBytes>::adopt (imageOf (base, w, h));
    // A missing source or mask counts as success and must leave the image untouched, which the
    // comparison after both calls confirms.
    EXPECT_TRUE (runMaskBlendFilter (*image, nullptr, &mask, 1.0f));
    EXPECT_TRUE (runMaskBlendFilter (*image, source.get(), nullptr, 1.0f));
    EXPECT_EQ (pixelsOf (*image), base);
}
