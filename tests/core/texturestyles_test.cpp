// The texture colour styles against a plain form of their formulas, over
// masks and alphas at both ends and the middle.
#include "core/SxCpu.h"
#include "core/SxPixelWord.h"
#include "core/SxTextureStyles.h"
#include "core/SxTextureStylesAvx2.h"
#include "core/SxTextureStylesAvx512.h"
#include "tests/core/TextureStyleReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using sx::test::textureStyleReference;
using Px = sx::test::TexturePx;

// Works on one row per setting and compares exactly, so one unit of rounding difference in a
// channel fails. Pixels are four ints with alpha in entry 0 and the three colour channels after
// it, the order in which makePixelWord takes them.
TEST (TextureStyles, EveryStyleMaskAndAlphaFollowsTheFormulas)
{
    const int masks[] = { 0, 128, 255 }, alphas[] = { 0, 128, 255 };
    const Px colours[] = { { 0, 200, 30, 90 }, { 0, 255, 255, 255 } };
    const Px photo[] = { { 0, 10, 128, 250 }, { 0, 255, 0, 77 }, { 0, 140, 141, 139 } };
    // Style 7 runs here as well, so the reference must answer for it too; the next test expects
    // that style to leave the picture as it was.
    for (int style = 0; style <= 7; ++style)
        for (float k : { 1.0f, 0.6f })
            for (const auto& colour : colours)
            {
                // One row: every mask value under every alpha under every photo colour.
                const int w = 3 * 3 * 3;
                SxImageRgbaBytes image (w, 1);
                SxImageAlphaByte mask (w, 1);
                std::vector<Px> before;
                for (int i = 0; i < w; ++i)
                {
                    // The index is read as three base-3 digits: photo lowest, then alpha, then
                    // mask. For i = 14 that gives photo 2 (140, 141, 139), alpha entry 4 % 3 = 1,
                    // which is 128, and mask entry 1, also 128. Changing the row width means
                    // changing these divisors with it.
                    Px p = photo[i % 3];
                    p[0] = alphas[(i / 3) % 3];
                    mask.getValues()[i] = (uint8_t) masks[i / 9];
                    image.setPixel (sx::makePixelWord ((uint8_t) p[0], (uint8_t) p[1], (uint8_t) p[2], (uint8_t) p[3]), i, 0);
                    // The style is applied in place, so the reference needs its own copy of what
                    // the pixel held.
                    before.push_back (p);
                }
                const uint32_t word = sx::makePixelWord (255, (uint8_t) colour[1], (uint8_t) colour[2], (uint8_t) colour[3]);
                applyTextureStyle (image, mask, style, k, word, 0.8f);
                for (int i = 0; i < w; ++i)
                {
                    const auto e = textureStyleReference (before[(size_t) i], style, masks[i / 9], k, colour, 0.8f);
                    // Reading raw bytes also fixes the layout: byte 0 of each pixel has to be
                    // alpha, and the rest follow in the order of the Px entries.
                    const uint8_t* got = image.getPixels() + (size_t) i * 4;
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ ((int) got[c], e[(size_t) c])
                            << "style " << style << " k " << k << " pixel " << i << " channel " << c;
                }
            }
}

// Nothing is restored between the calls, since each is expected to leave the picture alone. The
// checks are EXPECT, so after one real failure the later ones fail as well; the first style
// printed is the one to look at.
TEST (TextureStyles, StrengthZeroStylesOutOfRangeAndOtherSizesChangeNothing)
{
    SxImageRgbaBytes image (5, 3);
    // 37 is odd, so the 60 bytes of a 5 by 3 picture all differ (byte 7 is 270 - 256 = 14) and a
    // moved or swapped pixel cannot go unnoticed.
    for (size_t i = 0; i < image.getByteCount(); ++i)
        image.getPixels()[i] = (uint8_t) (i * 37 + 11);
    const std::vector<uint8_t> original (image.getPixels(), image.getPixels() + image.getByteCount());
    // Both masks hold 15 values, so comparing the number of values would not tell them apart; the
    // refusal has to come from width and height.
    SxImageAlphaByte mask (5, 3), other (3, 5);
    // A zero mask is where the negative covers fully, as the end of this test shows, so a call
    // that wrongly went ahead would leave a visible change.
    std::fill (mask.getValues(), mask.getValues() + 15, (uint8_t) 0);
    std::fill (other.getValues(), other.getValues() + 15, (uint8_t) 0);
    // Captures by reference and so looks at the picture as it is at each call, not as it was when
    // the lambda was made.
    auto unchanged = [&] { return std::equal (original.begin(), original.end(), image.getPixels()); };
    const uint32_t colour = sx::makePixelWord (255, 9, 99, 199);
    for (int style = -1; style <= 8; ++style)
    {
        applyTextureStyle (image, mask, style, 0.0f, colour, 1.0f);
        EXPECT_TRUE (unchanged()) << style;
        // NaN fails every ordered comparison and passes through std::clamp unchanged, so a plain
        // test for k <= 0 would let it through to the arithmetic.
        applyTextureStyle (image, mask, style, std::nanf (""), colour, 1.0f);
        EXPECT_TRUE (unchanged()) << style;
        applyTextureStyle (image, other, style, 1.0f, colour, 1.0f);
        EXPECT_TRUE (unchanged()) << style;
    }
    // Here strength and mask size are both acceptable, so the style number alone must stop the
    // call; 7 is the first value past the last working style.
    for (int style : { -1, 7, 1000 })
    {
        applyTextureStyle (image, mask, style, 1.0f, colour, 1.0f);
        EXPECT_TRUE (unchanged()) << style;
    }
    // Full strength over a zero mask: the negative at full coverage, and alpha gone in Mask style.
    SxImageRgbaBytes one (1, 1);
    SxImageAlphaByte zero (1, 1);
    zero.getValues()[0] = 0;
    one.setPixel (sx::makePixelWord (255, 10, 20, 30), 0, 0);
    // Each colour channel becomes 255 minus itself, 10 to 245, 20 to 235 and 30 to 225, while
    // alpha stays 255.
    applyTextureStyle (one, zero, 2, 1.0f, colour, 1.0f);
    EXPECT_EQ (one.getPixel (0, 0), sx::makePixelWord (255, 245, 235, 225));
    // Runs on the pixel the negative just left, whose alpha is still 255, so the 0 expected below
    // can only come from this call.
    applyTextureStyle (one, zero, 0, 1.0f, colour, 1.0f);
    EXPECT_EQ (sx::wordAlpha (one.getPixel (0, 0)), 0);
}

TEST (TextureStyles, RandomPicturesMasksAndStrengthsFollowTheFormulas)
{
    // The fixed seed gives the same pictures on each run, so a failure can be repeated. Adding or
    // reordering draws changes all the cases after it.
    juce::Random random (31);
    for (int round = 0; round < 6; ++round)
    {
        // Sizes run from 1 by 1 to 53 by 29, so many rows end partway through a vector step.
        const int w = 1 + random.nextInt (53), h = 1 + random.nextInt (29);
        SxImageRgbaBytes image (w, h);
        SxImageAlphaByte mask (w, h);
        for (size_t i = 0; i < image.getByteCount(); ++i)
            image.getPixels()[i] = (uint8_t) random.nextInt (256);
        for (int i = 0; i < w * h; ++i)
            mask.getValues()[i] = (uint8_t) random.nextInt (256);
        const std::vector<uint8_t> before (image.getPixels(), image.getPixels() + image.getByteCount());
        const Px colour { 0, random.nextInt (256), random.nextInt (256), random.nextInt (256) };
        // nextFloat stays below 1, so full strength is not reached here; the tests with fixed
        // strengths cover that end.
        const float k = random.nextFloat(), colourStrength = random.nextFloat();
        for (int style = 0; style <= 6; ++style)
        {
            // The style overwrites its input, so each one starts again from the saved bytes;
            // without this the styles would pile up and the reference would be given the wrong
            // pixels.
            std::copy (before.begin(), before.end(), image.getPixels());
            applyTextureStyle (image, mask, style, k,
                               sx::makePixelWord (255, (uint8_t) colour[1], (uint8_t) colour[2], (uint8_t) colour[3]),
                               colourStrength);
            for (int i = 0; i < w * h; ++i)
            {
                const Px p { before[(size_t) i * 4], before[(size_t) i * 4 + 1], before[(size_t) i * 4 + 2],
                             before[(size_t) i * 4 + 3] };
                const auto e = textureStyleReference (p, style, mask.getValues()[i], k, colour, colourStrength);
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ ((int) image.getPixels()[(size_t) i * 4 + (size_t) c], e[(size_t) c])
                        << "style " << style << " pixel " << i << " channel " << c;
            }
        }
    }
}

TEST (TextureStyles, OneWalkFromASourceEqualsTheCopyAndThenTheStyle)
{
    std::mt19937 random (49);
    // Keeps the low 8 bits of each 32-bit draw.
    auto fill = [&] (uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            p[i] = (uint8_t) random();
    };
    const uint32_t colour = sx::makePixelWord (255, 40, 200, 90);
    // Odd sizes, every style (and one outside the range), a source of another
    // size and the picture as its own source.
    const std::array<std::array<int, 4>, 5> sizes { { { 1, 1, 1, 1 }, { 7, 5, 7, 5 }, { 33, 17, 33, 17 }, { 9, 6, 4, 11 }, { 5, 3, 5, 3 } } };
    // The 9 by 6 case has a 4 by 11 source, and there the single walk must treat a size mismatch
    // just as copyPixelsFrom does. In the self runs the source size plays no part.
    for (const auto& [w, h, sw, sh] : sizes)
        for (int style = 0; style <= 7; ++style)
            for (bool self : { false, true })
            {
                SxImageRgbaBytes source (sw, sh), fused (w, h), stepwise (w, h);
                SxImageAlphaByte mask (w, h);
                fill (source.getPixels(), source.getByteCount());
                fill (fused.getPixels(), fused.getByteCount());
                // Both destinations start with the same random bytes, so whatever a copy from a
                // source of another size leaves unwritten still compares equal.
                std::memcpy (stepwise.getPixels(), fused.getPixels(), fused.getByteCount());
                fill (mask.getValues(), (size_t) w * (size_t) h);
                const auto& from = self ? stepwise : source;
                // In the self runs this copies the picture onto itself, the stepwise counterpart
                // of passing fused as both source and destination below.
                stepwise.copyPixelsFrom (from);
                applyTextureStyle (stepwise, mask, style, 0.7f, colour, 0.6f);
                if (self)
                    applyTextureStyle (fused, fused, mask, style, 0.7f, colour, 0.6f);
                else
                    applyTextureStyle (source, fused, mask, style, 0.7f, colour, 0.6f);
                ASSERT_TRUE (std::equal (fused.getPixels(), fused.getPixels() + fused.getByteCount(), stepwise.getPixels()))
                    << w << "x" << h << " from " << sw << "x" << sh << " style " << style << " self " << self;
            }
}

TEST (TextureStyles, EveryMaskAndAlphaPairOverOddRowsFollowsTheFormulas)
{
    // Each mask value over each alpha, in rows of 251 (no multiple of any
    // vector width), with colour channels at both ends and between.
    const int w = 251, n = 256 * 256, h = (n + w - 1) / w;
    SxImageRgbaBytes image (w, h);
    SxImageAlphaByte mask (w, h);
    std::vector<Px> before ((size_t) w * (size_t) h);
    const int channel[] = { 0, 255, 1, 254, 128, 77, 200 };
    for (int i = 0; i < w * h; ++i)
    {
        // 65536 pairs need 262 rows of 251, which is 65762 pixels, so the last 226 start the pairs
        // over. The low byte is the alpha and the high byte the mask: pair 1000 is alpha 232 under
        // mask 3.
        const int pair = i % n;
        // The three channels step every 1, 7 and 49 pixels, so together they repeat after 343,
        // which shares no factor with 256 and so keeps drifting against the alphas.
        Px p { pair & 255, channel[i % 7], channel[(i / 7) % 7], channel[(i / 49) % 7] };
        before[(size_t) i] = p;
        mask.getValues()[i] = (uint8_t) (pair >> 8);
    }
    // The reference reads this array and the code under test the word below; the three channels
    // must be kept equal in both.
    const Px colour { 0, 255, 3, 128 };
    const uint32_t word = sx::makePixelWord (255, 255, 3, 128);
    for (int style = 0; style <= 6; ++style)
        for (float k : { 1.0f, 0.37f })
        {
            for (int i = 0; i < w * h; ++i)
            {
                const auto& p = before[(size_t) i];
                // The temporary array lives until the end of the full statement, so its data
                // pointer is still good while memcpy reads it.
                std::memcpy (
                    image.getPixels() + (size_t) i * 4,
                    std::array<uint8_t, 4> { (uint8_t) p[0], (uint8_t) p[1], (uint8_t) p[2], (uint8_t) p[3] }.data(),
                    4);
            }
            applyTextureStyle (image, mask, style, k, word, 0.9f);
            for (int i = 0; i < w * h; ++i)
            {
                const auto e = textureStyleReference (before[(size_t) i], style, mask.getValues()[i], k, colour, 0.9f);
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ ((int) image.getPixels()[(size_t) i * 4 + (size_t) c], e[(size_t) c])
                        << "style " << style << " k " << k << " mask " << (int) mask.getValues()[i] << " alpha "
                        << before[(size_t) i][0] << " channel " << c;
            }
        }
}

TEST (TextureStyles, KeptTablesFollowEachChangeOfStyleAndStrength)
{
    // One kept table over a run of settings: every walk must give the bytes
    // of a walk with fresh tables, whichever setting the table was kept for.
    std::mt19937 random (77);
    const int w = 37, h = 9;
    SxImageRgbaBytes source (w, h), kept (w, h), fresh (w, h);
    SxImageAlphaByte mask (w, h);
    for (size_t i = 0; i < source.getByteCount(); ++i)
        source.getPixels()[i] = (uint8_t) random();
    for (int i = 0; i < w * h; ++i)
        mask.getValues()[i] = (uint8_t) random();
    const uint32_t colour = sx::makePixelWord (255, 250, 5, 130);
    // The order matters: a setting repeated, style changed alone, strength changed alone (0.5 to
    // 0.25 in style 0), then style 1, which skips the table check, a strength above 1, and finally
    // NaN and 0. A table kept under too narrow a key would show up as stale after one of these.
    const struct
    {
        int style;
        float k;
    } steps[] = { { 2, 0.5f }, { 2, 0.5f }, { 3, 0.5f }, { 0, 0.5f }, { 0, 0.25f },          { 6, 0.25f },
                  { 1, 0.9f }, { 4, 0.9f }, { 4, 1.5f }, { 5, 1.0f }, { 0, std::nanf ("") }, { 2, 0.0f } };
    TextureStyleTables tables;
    for (const auto& step : steps)
    {
        // The table itself (the walk reads it where the processor has no vector form).
        if (step.style != 1 && std::isfinite (step.k))
        {
            // The step with 1.5 asks for the table at 1.0. NaN never gets here, because clamp
            // would hand it back as it is.
            const float k = std::clamp (step.k, 0.0f, 1.0f);
            TextureStyleTables freshTables;
            const uint8_t* got = tables.pairsFor (step.style, k);
            ASSERT_TRUE (std::equal (got, got + 256 * 256, freshTables.pairsFor (step.style, k)))
                << "table of style " << step.style << " k " << step.k;
        }
        // The source is separate from both destinations, so each step starts from the same pixels
        // and only the tables differ between the two walks.
        applyTextureStyle (source, kept, mask, step.style, step.k, colour, 0.7f, tables);
        applyTextureStyle (source, fresh, mask, step.style, step.k, colour, 0.7f);
        ASSERT_TRUE (std::equal (kept.getPixels(), kept.getPixels() + kept.getByteCount(), fresh.getPixels()))
            << "style " << step.style << " k " << step.k;
    }
}

TEST (TextureStyles, SixteenPixelBodiesGiveTheEightPixelOnesBytes)
{
    // The AVX2 rows are called without a check of their own, since a processor with AVX-512 has
    // AVX2 too.
    if (! sx::cpuHasAvx512Vbmi())
        GTEST_SKIP() << "no AVX-512";
    // Every mask value over every alpha in a shuffled order, colour channels
    // at both ends and between; widths about both steps and the whole table,
    // from unaligned bytes, onto another row and in place.
    const int n = 256 * 256;
    std::vector<int> order ((size_t) n);
    for (int i = 0; i < n; ++i)
        order[(size_t) i] = i;
    // Unshuffled, 256 neighbours would share one mask value. Shuffled, the lanes of one vector
    // hold unrelated pairs, so a lane that picked up its neighbour's mask would show, even at
    // small widths.
    std::shuffle (order.begin(), order.end(), std::mt19937 (17));
    const int channel[] = { 0, 255, 1, 254, 128, 77, 200 };
    std::vector<uint8_t> src ((size_t) n * 4 + 4), mask ((size_t) n + 4);
    for (int i = 0; i < n; ++i)
    {
        const int pair = order[(size_t) i];
        const uint8_t p[4] = { (uint8_t) (pair & 255), (uint8_t) channel[i % 7], (uint8_t) channel[(i / 7) % 7],
                               (uint8_t) channel[(i / 49) % 7] };
        // Pixels start at byte 1 and mask values at byte 3, so neither is aligned; the 4 extra
        // bytes in each buffer make room for the offset.
        std::memcpy (src.data() + 1 + (size_t) i * 4, p, 4);
        mask[(size_t) i + 3] = (uint8_t) (pair >> 8);
    }
    const float target[4] = { 229.0f, 255.0f, 3.0f, 128.0f };
    const int colour[3] = { 255, 3, 128 };
    for (int w : { 0, 1, 15, 16, 17, 31, 33, 100, 1301, n })
        for (int style = 1; style <= 6; ++style)
            for (float k : { 0.0f, 0.003f, 0.37f, 1.0f })
                for (bool inPlace : { false, true })
                {
                    SCOPED_TRACE (testing::Message()
                                  << "width " << w << " style " << style << " k " << k << (inPlace ? " in place" : ""));
                    // Onto another row, both outputs start as 0x5A so that untouched bytes can be
                    // recognised. In place, each routine gets its own copy of the source, or the
                    // second would read what the first had written.
                    std::vector<uint8_t> wide (src.size(), 0x5A), narrow (wide);
                    if (inPlace)
                        wide = narrow = src;
                    const uint8_t* from16 = inPlace ? wide.data() + 1 : src.data() + 1;
                    const uint8_t* from8 = inPlace ? narrow.data() + 1 : src.data() + 1;
                    const uint8_t* m = mask.data() + 3;
                    const int done = style == 1
                                         ? sx::detail::tintRowAvx512 (wide.data() + 1, from16, m, w, k, target)
                                         : sx::detail::coverRowAvx512 (wide.data() + 1, from16, m, w, style, k, colour);
                    const int done8 = style == 1
                                          ? sx::detail::tintRowAvx2 (narrow.data() + 1, from8, m, w, k, target)
                                          : sx::detail::coverRowAvx2 (narrow.data() + 1, from8, m, w, style, k, colour);
                    // Each body handles whole steps only and returns how many pixels it did. At
                    // width 31 that is 16 here and 24 for the narrower one; at 15 it is 0 and 8.
                    ASSERT_EQ (done, w - w % 16);
                    ASSERT_EQ (done8, w - w % 8);
                    // The 1 is the offset of the first pixel. The narrower body never stops
                    // earlier than the wider one, so its bytes are valid up to this point, and
                    // byte 0, ahead of the row, is compared as well.
                    const auto doneBytes = (std::ptrdiff_t) done * 4 + 1;
                    ASSERT_TRUE (std::equal (wide.begin(), wide.begin() + doneBytes, narrow.begin()));
                    // What it leaves is as it was.
                    const auto& before = inPlace ? src : std::vector<uint8_t> (src.size(), 0x5A);
                    // Runs to the end of the buffer, so it catches writes into the unfinished
                    // pixels, such as the last 15 at width 31, as well as writes past the row.
                    ASSERT_TRUE (std::equal (wide.begin() + doneBytes, wide.end(), before.begin() + doneBytes));
                }
}
