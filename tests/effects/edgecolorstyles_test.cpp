// The outside edge's colour styles against a plain reference written from
// the style table, and the row-spread form against the pixel form.
#include "core/SxComposite.h"
#include "core/SxCpu.h"
#include "core/SxPixelWord.h"
#include "effects/edges/EdgeColorStyles.h"
#include "effects/edges/EdgeColorStylesAvx2.h"
#include "effects/edges/EdgeColorStylesAvx512.h"
#include "tests/core/KernelFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

using namespace sx::test;

namespace
{
using Pixel = std::array<int, 4>; // a, r, g, b

// Rounds t / 255 to the nearest whole number without a division, for t from 0 to 255 * 255. With t
// = 32640 (128 * 255) the shift gives 128, the sum 32896 and the result 128; t = 127 gives 0 and t
// = 128 gives 1.
int roundDiv255 (int t)
{
    return (t + ((t + 128) >> 8) + 128) >> 8;
}

// Lays v over u with weight a, the colours not premultiplied. v[0] is not read, so the caller
// chooses the weight: the mask, the source's alpha or their product. u keeps the share w that a
// leaves over. With a = 128 over an opaque u, w is 127 and the alpha 255.
Pixel overOnto (Pixel v, int a, Pixel u)
{
    // Hands back u whole, so colours under an alpha of 0 survive, and keeps a + w from being 0 in
    // the reciprocal below.
    if (a == 0)
        return u;
    if (a == 255)
        return { 255, v[1], v[2], v[3] };
    const int w = roundDiv255 (u[0] * (255 - a));
    Pixel out { a + w, 0, 0, 0 };
    // A float reciprocal followed by truncation is part of the expected result: rounding, or
    // dividing directly, could move a channel by one, and the pixels are compared exactly.
    const float reciprocal = 1.0f / (float) (a + w);
    for (int i = 1; i < 4; ++i)
        out[i] = (int) ((float) (v[i] * a + u[i] * w) * reciprocal);
    return out;
}

// One overlay pass: twice the product in the lower half of b, the same on inverted values in the
// upper half. b = 100 with k = 255 gives 200; b = 200 with k = 55 gives t = 86 (22000 / 255,
// floored) and so 169.
int overlayStep (int b, int k)
{
    // Slightly more than 1 / 255, so that a product which is an exact multiple of 255 is not
    // floored to one less: 51000 gives 200, not 199.
    const double scale = 16843010.0 / 4294967296.0;
    if (b < 128)
        return (int) std::floor (2.0 * b * k * scale);
    const int t = (int) std::floor (2.0 * (255 - b) * (255 - k) * scale);
    return t > 255 ? 0 : 255 - t;
}

// The expected pixel. Styles 0 to 2 change the source's colours and lay them by the source's own
// alpha over the colour; 3 and 4 lay a colour over the source by the mask; 5 to 9 lay changed
// colours by mask times source alpha. The colour's own alpha counts in style 2 alone.
Pixel reference (Pixel s, int m, Pixel c, int style)
{
    const float f = (float) m / 255.0f;
    const Pixel k { m, c[1], c[2], c[3] };
    Pixel d = s;
    Pixel v = s;
    auto clampByte = [] (int x) {
        return std::min (255, std::max (0, x));
    };
    switch (style)
    {
        case 0:
            for (int i = 1; i < 4; ++i)
            {
                // The mask fades the colour towards 255. With s = 200, c = 55 and m = 255, cc is
                // 55 and v is 255 - 14025 / 56 = 5. At mask 0 the same s gives 201, not 200,
                // because the divisor is cc + 1, which also keeps it from being 0.
                const int cc = clampByte ((int) std::floor (f * (float) c[i] + (1.0f - f) * 255.0f));
                v[i] = std::max (0, 255 - (255 - s[i]) * 255 / (cc + 1));
            }
            // An opaque source shows only v, a fully transparent one only k, which is the colour
            // at the mask's alpha.
            return overOnto (v, s[0], k);
        case 1:
            for (int i = 1; i < 4; ++i)
            {
                const int cc = clampByte ((int) std::floor (f * (float) c[i] + (1.0f - f) * 255.0f));
                // With s = 200 and cc = 55 this is 200 - 55 * (200 / 255) = 156.86, truncated to
                // 156. At cc = 255 nothing is taken away.
                const int t = (int) ((float) s[i] - (float) (255 - s[i]) * (1.0f - (float) cc / 255.0f));
                v[i] = t < 1 ? 0 : (t > 254 ? 255 : t);
            }
            return overOnto (v, s[0], k);
        case 2:
            for (int i = 1; i < 4; ++i)
            {
                // Here the mask fades the colour towards 127, overlay's middle, not 255. The three
                // passes feed each other and each one floors, so they can't be folded into one
                // formula.
                const int cc = clampByte ((int) std::floor (f * (float) c[i] + (1.0f - f) * 127.0f));
                v[i] = overlayStep (overlayStep (overlayStep (s[i], cc), cc), cc);
            }
            // Mask and colour alpha are multiplied: m = 128 with an alpha of 200 gives 100.
            return overOnto (v, s[0], { roundDiv255 (m * c[0]), c[1], c[2], c[3] });
        case 3:
            if (m == 0)
                return d;
            // Green's single multiply equals roundDiv255: 90 * 21 = 1890 gives 518626 / 65536 = 7
            // both ways. The 0 in the alpha place has no effect, as the weight is m.
            v = { 0, roundDiv255 (s[1] * c[1]), (257 * c[2] * s[2] + 32896) / 65536, roundDiv255 (s[3] * c[3]) };
            return overOnto (v, m, d);
        case 4:
            return m > 0 ? overOnto (c, m, d) : d;
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        {
            // Mean brightness from 0 to 1, read from s and not from v, so all three channels of
            // style 6 use one value.
            const float l = (float) (s[1] + s[2] + s[3]) / 765.0f;
            for (int i = 1; i < 4; ++i)
            {
                if (style == 5)
                    v[i] = 255 - s[i];
                if (style == 6)
                {
                    // Dark pixels are mostly inverted, bright ones mostly kept. For 200, 90, 17 l
                    // is about 0.401, and red becomes 55 * 0.599 + 200 * 0.401, truncated to 113.
                    const int t = (int) ((float) (255 - s[i]) * (1.0f - l) + (float) s[i] * l);
                    v[i] = t < 1 ? 0 : (t > 254 ? 255 : t);
                }
                if (style == 7)
                    v[i] = std::max (0, c[i] - s[i]);
                if (style == 8)
                    v[i] = 255 - clampByte (s[i] + c[i] - 255);
                // Channels at or below the colour's give 255; s = 200 with c = 55 gives 110.
                if (style == 9)
                    v[i] = 255 - clampByte (s[i] - c[i]);
            }
            // First the source goes over the colour, then the changed pixel over both. A source of
            // alpha 0 makes both weights 0, which leaves the colour at the mask's alpha.
            return overOnto (v, roundDiv255 (m * s[0]), overOnto (s, s[0], k));
        }
        default:
            return d;
    }
}

// Runs the pixel form on one pixel. dst starts as the source, so a style that writes nothing reads
// back as the source pixel.
Pixel run (Pixel s, int m, Pixel c, int style)
{
    uint8_t src[4] = { (uint8_t) s[0], (uint8_t) s[1], (uint8_t) s[2], (uint8_t) s[3] };
    uint8_t dst[4] = { src[0], src[1], src[2], src[3] };
    sx::edges::colorizePixel (
        dst, src, m, sx::makePixelWord ((uint8_t) c[0], (uint8_t) c[1], (uint8_t) c[2], (uint8_t) c[3]), style);
    return { dst[0], dst[1], dst[2], dst[3] };
}
} // namespace

TEST (EdgeColorStyles, EveryStyleMatchesTheTableOverOpaqueAndTransparentSources)
{
    const Pixel sources[] = { { 255, 200, 90, 17 }, { 0, 200, 90, 17 }, { 128, 3, 250, 128 }, { 255, 0, 255, 127 } };
    // The alphas differ (255, 0, 200) to exercise style 2; in the other styles they must make no
    // difference.
    const Pixel colours[] = { { 255, 55, 21, 9 }, { 0, 133, 141, 210 }, { 200, 255, 255, 255 } };
    for (int style = 0; style <= 10; ++style)
        for (int m : { 0, 128, 255 })
            for (auto& s : sources)
                for (auto& c : colours)
                    ASSERT_EQ (run (s, m, c, style), reference (s, m, c, style))
                        << "style " << style << " m " << m << " s " << s[0] << "," << s[1] << " c " << c[0];
}

TEST (EdgeColorStyles, KnownLooks)
{
    const Pixel opaque { 255, 200, 90, 17 }, transparent { 0, 200, 90, 17 }, colour { 255, 55, 21, 9 };
    // Colour at full mask paints the colour; at 0 leaves the pixel.
    EXPECT_EQ (run (opaque, 255, colour, 4), colour);
    EXPECT_EQ (run (opaque, 0, colour, 4), opaque);
    // Negative at full mask inverts an opaque source.
    EXPECT_EQ (run (opaque, 255, colour, 5), (Pixel { 255, 55, 165, 238 }));
    // Over a transparent source: the colour shows at the mask's alpha (styles
    // 0, 1, 4 to 9), multiply gives a dark product there, and screen with a
    // colour of alpha 0 stays transparent.
    for (int style : { 0, 1, 4, 5, 6, 7, 8, 9 })
        EXPECT_EQ (run (transparent, 128, colour, style), (Pixel { 128, 55, 21, 9 })) << style;
    // Mask 128 times colour alpha 0 is 0, and the source's alpha is 0 too, so nothing gives the
    // pixel any alpha.
    EXPECT_EQ (run (transparent, 128, { 0, 55, 21, 9 }, 2)[0], 0);
    const auto product = run (transparent, 128, colour, 3);
    EXPECT_EQ (product[0], 128);
    // Red is 200 * 55 / 255, about 43, so darker than the colour itself.
    EXPECT_LE (product[1], 55);
    // Unknown styles change nothing.
    EXPECT_EQ (run (opaque, 255, colour, 10), opaque);
    EXPECT_EQ (run (opaque, 255, colour, -1), opaque);
}

TEST (EdgeColorStyles, RowsOverThreadsEqualThePixelForm)
{
    // Random masks, and masks mostly zero as an edge's are: runs of zeros of
    // every length, some reaching a row's end, between a few set values.
    for (auto [w, h] : { std::pair { 1, 1 }, std::pair { 37, 129 }, std::pair { 300, 71 } })
        for (int style = 0; style <= 9; ++style)
            for (bool mostlyZero : { false, true })
            {
                auto source = randomImage (w, h, (uint32_t) (style * 11 + w));
                auto mask = randomMask (w, h, (uint32_t) (style + h));
                // Row y keeps one pixel in y % 23 + 2, from every second one to one in 24, which
                // makes zero runs of 1 to 23. The y * 7 shifts where they start from row to row.
                if (mostlyZero)
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            if ((x + y * 7) % (y % 23 + 2) != 0)
                                mask->getLinePointer (y)[x] = 0;
                const uint32_t colour = sx::makePixelWord (201, 55, 130, 9);
                // The destination's old bytes do not matter: each row is copied first.
                SxImageRgbaBytes plain (*source);
                auto fast = randomImage (w, h, (uint32_t) (style + 5));
                ASSERT_TRUE (sx::edges::colorizeThroughMask (*fast, *source, *mask, colour, style));
                // plain began as a copy of the source, so the pixel form has the same start as the
                // copied rows.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        sx::edges::colorizePixel (plain.getLinePointer (y) + x * 4, source->getLinePointer (y) + x * 4,
                                                  mask->getLinePointer (y)[x], colour, style);
                ASSERT_EQ (std::memcmp (fast->getPixels(), plain.getPixels(), plain.getByteCount()), 0)
                    << style << (mostlyZero ? " mostly zero" : "");
            }
    // An unknown style or a buffer of another size writes nothing.
    auto source = randomImage (5, 4, 1);
    auto mask = randomMask (5, 4, 2);
    // other differs from the mask and output by one column only, so the width alone has to be
    // refused.
    auto untouched = randomImage (5, 4, 3), other = randomImage (4, 4, 4);
    const SxImageRgbaBytes before (*untouched);
    EXPECT_FALSE (sx::edges::colorizeThroughMask (*untouched, *source, *mask, 0xff00ff00u, 10));
    EXPECT_FALSE (sx::edges::colorizeThroughMask (*untouched, *other, *mask, 0xff00ff00u, 0));
    EXPECT_EQ (std::memcmp (untouched->getPixels(), before.getPixels(), before.getByteCount()), 0);
}

TEST (EdgeColorStyles, SixteenPixelOverFormEqualsTheEightPixelForm)
{
    if (! sx::cpuHasAvx512Vbmi())
        GTEST_SKIP() << "no AVX-512 here";
    std::mt19937 rng (41);
    // Each pixel stands alone, so the eight-pixel form over the row padded to
    // its step gives every pixel; the wide form's masked end must write
    // nothing past count. Masks of every value, random, mostly zero, none
    // and full; pixels random or of alpha 0 and 255 with extreme channels.
    constexpr uint8_t untouched = 0xab;
    const int colours[][3] = { { 0, 0, 0 }, { 255, 255, 255 }, { 201, 55, 130 } };
    // The two styles whose weight over the source is the mask alone.
    for (int style : { 3, 4 })
        for (const auto& colour : colours)
            for (int width : { 0, 1, 7, 15, 16, 17, 31, 33, 100, 256, 1301 })
                for (int maskKind = 0; maskKind < 5; ++maskKind)
                    for (bool extreme : { false, true })
                        for (int offset : { 0, 1, 3 })
                        {
                            // Rounds up to the eight-pixel step: width 17 gives 24, width 0 stays
                            // 0.
                            const int padded = (width + 7) / 8 * 8;
                            std::vector<uint8_t> mask ((size_t) (offset + padded)), row ((size_t) padded * 4);
                            for (int i = 0; i < padded; ++i)
                                mask[(size_t) (offset + i)] = maskKind == 0   ? (uint8_t) i
                                                              : maskKind == 1 ? (uint8_t) rng()
                                                              : maskKind == 2 ? (uint8_t) (i % 19 == 0 ? rng() : 0)
                                                              : maskKind == 3 ? 0
                                                                              : 255;
                            for (size_t k = 0; k < row.size(); ++k)
                                row[k] = ! extreme ? (uint8_t) rng() : rng() % 2 == 0 ? 0 : 255;
                            const uint8_t* m = mask.data() + offset;
                            // The 64 extra bytes hold sixteen pixels. A full last step at width 17
                            // would run 15 pixels, or 60 bytes, past the row and still land inside
                            // this guard.
                            std::vector<uint8_t> expected (row), got ((size_t) (offset + width * 4 + 64), untouched);
                            // Only width pixels are copied, not the padding, so everything behind
                            // them still holds the guard value.
                            std::copy (row.begin(), row.begin() + width * 4, got.begin() + offset);
                            ASSERT_EQ (sx::edges::detail::colorizeOverAvx2 (style, expected.data(), m, padded, colour),
                                       padded);
                            ASSERT_EQ (
                                sx::edges::detail::colorizeOverAvx512 (style, got.data() + offset, m, width, colour),
                                width);
                            const auto where = testing::Message() << "style " << style << " width " << width << " mask "
                                                                  << maskKind << " offset " << offset;
                            EXPECT_TRUE (
                                std::equal (expected.begin(), expected.begin() + width * 4, got.begin() + offset))
                                << where;
                            EXPECT_TRUE (std::all_of (got.begin() + offset + width * 4, got.end(),
                                                      [] (uint8_t v) {
                                                          return v == untouched;
                                                      }))
                                << where << " wrote past the row";
                        }
}

TEST (EdgeColorStyles, ColouredRowsLaidOntoTheSourceEqualTheKeptPictureLaidAfter)
{
    // Every style, opacities that copy, skip and scale, rectangles whole,
    // inside, partly outside and inverted; the source's alpha mixed, with
    // clear and opaque pixels where the lay skips or copies.
    const SxKernelRect areas[] = { SxKernelRect::ofSize (500, 500),
                                   { 3.0f, 2.0f, 30.0f, 9.0f },
                                   { -5.0f, 4.0f, 8.0f, 400.0f },
                                   { 9.0f, 9.0f, 2.0f, 2.0f } };
    for (auto [w, h] : { std::pair { 1, 1 }, std::pair { 37, 29 }, std::pair { 300, 71 } })
        for (int style = 0; style <= 9; ++style)
            for (const auto& area : areas)
                for (float opacity : { 1.0f, 0.5f, 0.0f })
                {
                    auto source = randomImage (w, h, (uint32_t) (style * 13 + w));
                    // Pixels 0, 6, 12 and so on get alpha 0, pixels 3, 9, 15 alpha 255; the rest
                    // stay random. The alpha is the first of the four bytes.
                    for (int i = 0; i < w * h; i += 3)
                        source->getPixels()[(size_t) i * 4] = (uint8_t) (i % 2 == 0 ? 0 : 255);
                    auto mask = randomMask (w, h, (uint32_t) (style + 3 * h));
                    const uint32_t colour = sx::makePixelWord (201, 55, 130, 9);
                    SxImageRgbaBytes kept (w, h);
                    ASSERT_TRUE (sx::edges::colorizeThroughMask (kept, *source, *mask, colour, style));
                    auto fused = randomImage (w, h, (uint32_t) (style + 7));
                    // Both outputs start from the same random bytes, so the comparison of whole
                    // buffers also catches a write outside the rectangle.
                    SxImageRgbaBytes steps (*fused);
                    auto clipped = area;
                    clipRectToBounds (clipped, SxKernelRect::ofSize (w, h));
                    const auto span = kernelSpan (clipped, w, h);
                    // The span's last row is inclusive. The empty test is needed for the inverted
                    // rectangle and for those that miss the 1x1 image.
                    for (int y = span.y0; ! span.empty() && y <= span.y1; ++y)
                        sx::compositeRowOverOnto (steps.getLinePointer (y) + span.x0 * 4,
                                                  source->getLinePointer (y) + span.x0 * 4,
                                                  kept.getLinePointer (y) + span.x0 * 4, span.width(), opacity);
                    ASSERT_TRUE (
                        sx::edges::colorizeThroughMaskOnto (*fused, *source, *mask, colour, style, area, opacity));
                    ASSERT_EQ (std::memcmp (fused->getPixels(), steps.getPixels(), steps.getByteCount()), 0)
                        << w << "x" << h << " style " << style << " opacity " << opacity;
                }
    // An unknown style, a buffer of another size or the source as the output write nothing.
    auto source = randomImage (5, 4, 1);
    auto mask = randomMask (5, 4, 2);
    auto untouched = randomImage (5, 4, 3), other = randomImage (4, 4, 4);
    const SxImageRgbaBytes before (*untouched);
    const auto whole = SxKernelRect::ofSize (5, 4);
    EXPECT_FALSE (sx::edges::colorizeThroughMaskOnto (*untouched, *source, *mask, 0xff00ff00u, 10, whole, 1.0f));
    EXPECT_FALSE (sx::edges::colorizeThroughMaskOnto (*untouched, *other, *mask, 0xff00ff00u, 0, whole, 1.0f));
    // Output and source are one buffer here; the final comparison covers all three refusals
    // together.
    EXPECT_FALSE (sx::edges::colorizeThroughMaskOnto (*untouched, *untouched, *mask, 0xff00ff00u, 0, whole, 1.0f));
    EXPECT_EQ (std::memcmp (untouched->getPixels(), before.getPixels(), before.getByteCount()), 0);
}
