/*
 * Checks the shadows that lights cast under a picture, from the whole render down to the row
 * kernels. The early tests draw a disc and measure the alpha, centre of weight and colour of what
 * appears around it. The middle ones make a plan with planShadows and require the row-range,
 * copy-and-lay and shape-taking routes to give the same bytes as the plain route, on several
 * thread counts. The last ones compare the render with referenceOneLight and the AVX2 and AVX-512
 * kernels with shadowUnder, two slow versions written out here. Plans are made from the untouched
 * picture and then applied to copies of it, so both sides of a comparison start alike.
 */
#include "core/SxBlur.h"
#include "core/SxComposite.h"
#include "core/SxCpu.h"
#include "core/SxParallel.h"
#include "core/SxShading.h"
#include "core/SxShadowCasting.h"
#include "core/SxShadowCastingAvx2.h"
#include "core/SxShadowCastingAvx512.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// The disc sits in the middle of a 120 pixel square and spans 35 to 85, which leaves 34 or more
// clear pixels on each side for the shadow to fall on.
constexpr int size = 120, cx = 60, cy = 60;

// An opaque grey disc of radius 25 over transparency.
SxRef<SxImageRgbaBytes> makeDisc()
{
    auto image = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (size, size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 25 * 25)
                image->setPixel (sx::makePixelWord (255, 180, 160, 140), x, y);
    return image;
}

// Sums over the shadow pixels, weighted by alpha: sumX / weight and sumY / weight give the
// shadow's centre relative to the disc's. With no shadow at all the weight stays 0 and the
// quotient is NaN, which fails the comparisons made with it.
struct ShadowStats
{
    int maxAlpha = 0;
    double sumX = 0, sumY = 0, weight = 0;
    bool colourIsShadow = true;
};

ShadowStats statsOutsideDisc (const SxImageRgbaBytes& image, uint8_t r = 0, uint8_t g = 0, uint8_t b = 0)
{
    ShadowStats s;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // The limit is 26 while the disc has radius 25, so a narrow ring at the rim is left
            // out of the figures.
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 26 * 26)
                continue;
            const auto p = image.getPixel (x, y);
            const int a = sx::wordAlpha (p);
            if (a == 0)
                continue;
            s.maxAlpha = std::max (s.maxAlpha, a);
            s.sumX += a * (x - cx);
            s.sumY += a * (y - cy);
            s.weight += a;
            // One pixel of another colour clears the flag for good. Clear pixels were skipped
            // above, since their colour does not show.
            s.colourIsShadow &= sx::wordRed (p) == r && sx::wordGreen (p) == g && sx::wordBlue (p) == b;
        }
    return s;
}

// Compares whole pixel words, so a change of colour inside the disc counts as much as a change of
// alpha.
bool discUnchanged (const SxImageRgbaBytes& image)
{
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 25 * 25
                && image.getPixel (x, y) != sx::makePixelWord (255, 180, 160, 140))
                return false;
    return true;
}
} // namespace

TEST (Shadow, DefaultLightCastsSoftBlackShadowAwayFromTheLight)
{
    // The shadow is moved by minus the cosine and sine of the azimuth. At -0.375 turns both are
    // -0.707, so it goes right and down by equal amounts, which is why the two centre offsets must
    // agree within half a pixel.
    auto image = makeDisc();
    SxHeightField field (size, size, 1.0f);
    SxShading shading;
    // Raised so that part of the shadow clears the disc at full strength.
    shading.getLight (0)->shadowHeight = 60.0f;
    shading.prepareLights (image.get(), false);
    shading.renderShading (*image, nullptr, &field, nullptr, 1.0f, 1.0f, true);

    EXPECT_TRUE (discUnchanged (*image));
    const auto s = statsOutsideDisc (*image);
    // Strength 0.6 (k = 153) where the softened shadow is nearly solid.
    EXPECT_LE (s.maxAlpha, 153);
    EXPECT_GE (s.maxAlpha, 148);
    EXPECT_TRUE (s.colourIsShadow);
    // Light from azimuth -0.375 turns (up and left on screen): the shadow
    // falls down and to the right.
    EXPECT_GT (s.sumX / s.weight, 3.0);
    EXPECT_GT (s.sumY / s.weight, 3.0);
    EXPECT_NEAR (s.sumX / s.weight, s.sumY / s.weight, 0.5);
    // Soft: the far corners stay clear.
    EXPECT_EQ (sx::wordAlpha (image->getPixel (2, 2)), 0);
    EXPECT_EQ (sx::wordAlpha (image->getPixel (size - 2, 2)), 0);
}

TEST (Shadow, OverheadLightShadowsEvenlyAroundTheShape)
{
    auto image = makeDisc();
    SxShading shading;
    // At full elevation, with an upper modifier of 1, the slant is tan (0) = 0 and the shadow lies
    // right under the disc. What shows around it comes from the softening alone, so it must be
    // even on all sides.
    shading.getLight (0)->elevation = 1.0f;
    shading.getLight (0)->shadowColour = { 255, 20, 40, 60 };
    shading.renderShading (*image, nullptr, nullptr, nullptr, 1.0f, 1.0f, false);
    EXPECT_TRUE (discUnchanged (*image));
    const auto s = statsOutsideDisc (*image, 20, 40, 60);
    EXPECT_GT (s.maxAlpha, 0);
    EXPECT_TRUE (s.colourIsShadow);
    EXPECT_NEAR (s.sumX / s.weight, 0.0, 0.5);
    EXPECT_NEAR (s.sumY / s.weight, 0.0, 0.5);
    // Pixels 30 to the right and 30 to the left lie 5 beyond the rim, where an even shadow has the
    // same alpha.
    EXPECT_EQ (sx::wordAlpha (image->getPixel (cx + 30, cy)), sx::wordAlpha (image->getPixel (cx - 30, cy)));
}

TEST (Shadow, TwoLightsTwoShadows)
{
    auto image = makeDisc();
    SxShading shading;
    shading.getLight (0)->azimuth = 0.5f; // from the left: shadow to the right
    auto* second = new SxLight();
    second->azimuth = 0.0f;               // from the right: shadow to the left
    second->shadowStrength = 1.0f;
    shading.lights.add (second);
    shading.renderShading (*image, nullptr, nullptr, nullptr, 1.0f, 1.0f, true);

    EXPECT_TRUE (discUnchanged (*image));
    // 32 pixels from the centre is 7 beyond the rim, on the line along which both shadows move.
    const int right = sx::wordAlpha (image->getPixel (cx + 32, cy));
    const int left = sx::wordAlpha (image->getPixel (cx - 32, cy));
    EXPECT_GT (right, 0);
    EXPECT_GT (left, right); // the stronger shadow
    // A point 50 above the centre is out of reach of both shadows, as they move only sideways.
    EXPECT_EQ (sx::wordAlpha (image->getPixel (cx, cy - 50)), 0);
    EXPECT_LE (statsOutsideDisc (*image).maxAlpha, 255);
}

TEST (Shadow, ShadowsPutRowRangeByRowRangeEqualTheWholePut)
{
    // One light and two (the collected form), split into uneven row ranges,
    // some outside the shadows' reach and one past the picture.
    for (int lights : { 1, 2 })
    {
        auto image = makeDisc();
        SxShading shading;
        if (lights == 2)
        {
            auto* second = new SxLight();
            second->azimuth = 0.0f;
            shading.lights.add (second);
        }
        shading.prepareLights (image.get(), true);
        // The plan is made once from the untouched picture. Each range must work from that plan
        // alone and not from rows that an earlier range has already shadowed.
        const auto plan = sx::planShadows (*image, shading.lights, nullptr, nullptr, nullptr, 1.0f, 1.0f, false);
        SxImageRgbaBytes whole (*image), inRanges (*image);
        sx::putShadows (whole, plan, nullptr);
        // The ranges are half open and meet without gap or overlap, since a row done twice would
        // get its shadow twice. The last end, 200, lies past the 120 rows and has to be cut to the
        // height.
        for (auto [first, end] : { std::pair { 0, 1 }, { 1, 37 }, { 37, 38 }, { 38, 90 }, { 90, 200 } })
            sx::putShadowsOnRows (inRanges, plan, nullptr, first, end);
        EXPECT_EQ (0, std::memcmp (whole.getPixels(), inRanges.getPixels(), whole.getByteCount())) << lights;
        // Two pictures without any shadow would be equal too, so the result must also differ from
        // the original.
        EXPECT_NE (0, std::memcmp (whole.getPixels(), image->getPixels(), whole.getByteCount())) << lights;
    }
}

TEST (Shadow, ShadowsUnderACopyEqualTheCopyThenThePutThenTheLay)
{
    // Shapes with soft edges (the blend), clear and opaque parts, odd widths
    // and one that the light reaches nowhere near; with and without the lay,
    // at full and part opacity. A picture whose alpha is not the plan's shape
    // is refused, as are plans of two lights.
    struct Case
    {
        int w, h;
        bool softEdge, farLight;
    };
    for (const Case c : { Case { 120, 120, false, false }, Case { 37, 29, true, false }, Case { 101, 64, true, false },
                          Case { 9, 7, false, false }, Case { 70, 50, true, true } })
    {
        SxImageRgbaBytes picture (c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
            {
                const double d = std::hypot (x - c.w * 0.45, y - c.h * 0.5) - std::min (c.w, c.h) * 0.3;
                // d is the distance outside the shape's rim. With a soft edge alpha falls by 80 a
                // pixel, so d = 1 gives 175, and the limit of 3 stops it at 15 before it could go
                // below 0 and wrap in the byte.
                const int alpha = d <= 0 ? 255 : c.softEdge && d < 3 ? (int) (255 - d * 80) : 0;
                picture.setPixel (sx::makePixelWord ((uint8_t) alpha, (uint8_t) (x * 7), (uint8_t) (y * 5), 90), x, y);
            }
        SxShading shading;
        shading.prepareLights (&picture, true);
        // A shadow height of 0 takes away the part of the shift that comes from the height, so the
        // shadow stays close to its shape.
        if (c.farLight)
            shading.lights[0]->shadowHeight = 0.0f;
        const auto plan = sx::planShadows (picture, shading.lights, nullptr, nullptr, nullptr, 1.0f, 1.0f, false);
        for (float opacity : { 1.0f, 0.6f })
            for (bool withLay : { true, false })
            {
                // The plain route in three steps: copy the picture, put the shadows under the
                // copy, then lay the result over another copy at the opacity. The single walk has
                // to match both pictures byte for byte.
                SxImageRgbaBytes expected (picture), laidExpected (picture);
                sx::putShadows (expected, plan, nullptr);
                sx::compositeOverWithOpacity (laidExpected, expected, nullptr, opacity);
                SxImageRgbaBytes image (c.w, c.h), laid (c.w, c.h);
                ASSERT_TRUE (sx::putShadowsUnderCopy (picture, plan, image, withLay ? &laid : nullptr, opacity));
                EXPECT_EQ (0, std::memcmp (image.getPixels(), expected.getPixels(), expected.getByteCount()))
                    << c.w << " x " << c.h;
                if (withLay)
                {
                    EXPECT_EQ (0, std::memcmp (laid.getPixels(), laidExpected.getPixels(), laid.getByteCount()))
                        << c.w << " x " << c.h << " opacity " << opacity;
                }
            }
        // One alpha changed anywhere, inside the light's reach or not: the
        // walk that goes on to take the shape takes what takeShape takes.
        for (auto [x, y] : { std::pair { 0, 0 }, { c.w / 2, c.h / 2 }, { c.w - 1, c.h - 1 } })
        {
            SxImageRgbaBytes changed (picture), image (c.w, c.h), laid (c.w, c.h);
            // Byte 0 of a pixel is its alpha, so this makes 255 into 254 or 0 into 1: the smallest
            // change there is must already be noticed.
            changed.getLinePointer (y)[x * 4] ^= 1;
            EXPECT_FALSE (sx::putShadowsUnderCopy (changed, plan, image, nullptr, 1.0f)) << x << "," << y;
            SxRef<SxImageAlphaByte> shape, expectedShape;
            SxMaskBlocks blocks, expectedBlocks;
            sx::TakenShape taken;
            // The refusal is combined with the work that would follow it: on a mismatch the walk
            // also delivers the new shape and its blocks. takeShape on the same picture gives the
            // expected answer.
            EXPECT_FALSE (sx::putShadowsUnderCopyOrTake (changed, plan, image, &laid, 1.0f, shape, blocks, taken));
            const auto check = sx::takeShape (changed, plan, expectedShape, expectedBlocks);
            ASSERT_TRUE (taken.done);
            EXPECT_EQ (taken.check.edges, check.edges);
            EXPECT_FALSE (taken.check.planned);
            // The comparison reads width x height bytes in one go, so it relies on the shape's
            // rows lying without gaps.
            EXPECT_EQ (0, std::memcmp (shape->values, expectedShape->values, (size_t) c.w * (size_t) c.h));
            EXPECT_EQ (blocks.wanted, expectedBlocks.wanted) << x << "," << y;
        }
        {
            SxImageRgbaBytes image (c.w, c.h), laid (c.w, c.h), expected (c.w, c.h);
            SxRef<SxImageAlphaByte> shape;
            SxMaskBlocks blocks;
            sx::TakenShape taken;
            // When the alpha does match the plan, the walk finishes the shadows and takes no
            // shape, so taken.done stays false.
            EXPECT_TRUE (sx::putShadowsUnderCopyOrTake (picture, plan, image, &laid, 1.0f, shape, blocks, taken));
            EXPECT_FALSE (taken.done);
            ASSERT_TRUE (sx::putShadowsUnderCopy (picture, plan, expected, nullptr, 1.0f));
            EXPECT_EQ (0, std::memcmp (image.getPixels(), expected.getPixels(), expected.getByteCount()));
        }
        SxImageRgbaBytes image (c.w, c.h);
        // The target may not be the source picture itself; such a call is turned down.
        EXPECT_FALSE (sx::putShadowsUnderCopy (picture, plan, picture, nullptr, 1.0f));
        // A copy of the first light is enough to make a plan of two, which this route refuses
        // although the shape still matches.
        shading.lights.add (new SxLight (*shading.lights[0]));
        const auto two = sx::planShadows (picture, shading.lights, nullptr, nullptr, nullptr, 1.0f, 1.0f, false);
        EXPECT_FALSE (sx::putShadowsUnderCopy (picture, two, image, nullptr, 1.0f));
    }
}

TEST (Shadow, TheWalkUnderACopyTakesAChangedShapeWhereverItChangesOnAnyThreadCount)
{
    // A picture tall enough for many strips, its alpha changed in one row
    // (the first, a strip's last or first, the middle, the last), in the last
    // rows alone, or made wholly opaque: the walk takes what takeShape takes,
    // whichever strips saw the change and whichever ended first.
    const int w = 640, h = 900;
    SxImageRgbaBytes picture (w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // d is the distance to the nearest border. Alpha is 0 up to d = 30, then 50 at 31 and
            // 250 at 35, and full from 36 on, so the picture has a wide clear margin and a short
            // soft edge.
            const int d = std::min ({ x, y, w - 1 - x, h - 1 - y });
            picture.setPixel (
                sx::makePixelWord ((uint8_t) std::clamp ((d - 30) * 50, 0, 255), (uint8_t) x, (uint8_t) y, 90), x, y);
        }
    SxShading shading;
    shading.prepareLights (&picture, true);
    const auto plan = sx::planShadows (picture, shading.lights, nullptr, nullptr, nullptr, 1.0f, 1.0f, false);
    struct Change
    {
        const char* name;
        int first, end;
    };
    for (const Change c :
         { Change { "first row", 0, 1 }, Change { "row 112", 112, 113 }, Change { "row 113", 113, 114 },
           Change { "middle row", 450, 451 }, Change { "last row", h - 1, h }, Change { "last rows", h - 20, h },
           Change { "all opaque", 0, h } })
    {
        SxImageRgbaBytes changed (picture);
        // A change of all rows sets each pixel to 255. Other changes touch every seventh pixel
        // with the low 8 bits of x * 3 + y. In row 0 the pixel at x = 0 keeps its 0, but the one
        // at x = 7 gets 21, so the row does differ.
        for (int y = c.first; y < c.end; ++y)
            for (int x = 0; x < w; x += c.end - c.first == h ? 1 : 7)
                changed.getLinePointer (y)[x * 4] = c.end - c.first == h ? 255 : (uint8_t) (x * 3 + y);
        SxRef<SxImageAlphaByte> expectedShape;
        SxMaskBlocks expectedBlocks;
        // Worked out once for each change, apart from the walk, so the results of all thread
        // counts are held against the same shape.
        const auto check = sx::takeShape (changed, plan, expectedShape, expectedBlocks);
        for (int threads : { 1, 2, 3, 4, 0 })
        {
            SxImageRgbaBytes image (w, h), laid (w, h);
            SxRef<SxImageAlphaByte> shape;
            SxMaskBlocks blocks;
            sx::TakenShape taken;
            sx::setStripThreadLimit (threads);
            const bool same = sx::putShadowsUnderCopyOrTake (changed, plan, image, &laid, 1.0f, shape, blocks, taken);
            // Set back to 0 before the checks: a failing ASSERT leaves the test at once, and the
            // limit would otherwise stay in force for the tests that follow.
            sx::setStripThreadLimit (0);
            ASSERT_FALSE (same) << c.name;
            ASSERT_TRUE (taken.done) << c.name;
            // The wholly opaque picture has no edges and the others do, so the answer joined from
            // all strips is checked both ways.
            EXPECT_EQ (taken.check.edges, check.edges) << c.name << " threads " << threads;
            EXPECT_FALSE (taken.check.planned);
            EXPECT_EQ (0, std::memcmp (shape->values, expectedShape->values, (size_t) w * (size_t) h))
                << c.name << " threads " << threads;
            EXPECT_EQ (blocks.wanted, expectedBlocks.wanted) << c.name << " threads " << threads;
        }
    }
}

TEST (Shadow, TakingTheShapeTellsItsEdgesAndWhetherItIsThePlans)
{
    // Widths on and off the sixteen-pixel step, up to several blocks; wholly
    // clear, wholly opaque, one clear or one part-clear pixel on opaque (at
    // the last column too), and a plan of the same shape against one of
    // another.
    for (int w : { 1, 15, 16, 33, 64, 77, 141, 200 })
    {
        const int h = 5;
        // Fills the picture with one alpha and, when x is not negative, gives a single pixel of
        // row 3 another. An x of -1 leaves the picture even.
        auto picture = [&] (int fill, int x, int alpha) {
            SxImageRgbaBytes p (w, h);
            for (int y = 0; y < h; ++y)
                for (int i = 0; i < w; ++i)
                    p.setPixel (sx::makePixelWord ((uint8_t) fill, (uint8_t) i, 40, 50), i, y);
            if (x >= 0)
                p.setPixel (sx::makePixelWord ((uint8_t) alpha, 1, 2, 3), x, 3);
            return p;
        };
        struct Case
        {
            int fill, x, alpha;
            bool edges;
        };
        // An even 0 or an even 255 has no edges. One deviating pixel makes edges, and so does an
        // even 90, because a part-clear pixel counts as an edge by itself.
        for (const Case c : { Case { 0, -1, 0, false }, Case { 255, -1, 0, false }, Case { 255, w - 1, 0, true },
                              Case { 255, w / 2, 128, true }, Case { 0, 0, 255, true }, Case { 90, -1, 0, true } })
        {
            const auto image = picture (c.fill, c.x, c.alpha);
            SxRef<SxImageAlphaByte> shape;
            SxMaskBlocks blocks;
            // An empty plan has no shape to agree with, so planned must come out false for every
            // picture here.
            const auto check = sx::takeShape (image, sx::ShadowPlan {}, shape, blocks);
            EXPECT_EQ (check.edges, c.edges) << w << " " << c.fill << " " << c.x;
            EXPECT_FALSE (check.planned);
            ASSERT_NE (shape.get(), nullptr);
            ASSERT_EQ (shape->width, w);
            // Rounded up, so the last block may be partly filled: width 33 gives 3 blocks, the
            // third with one pixel, and 16 gives exactly 1.
            ASSERT_EQ (blocks.blocksPerRow, (w + 15) / 16);
            for (int y = 0; y < h; ++y)
                for (int b = 0; b < blocks.blocksPerRow; ++b)
                {
                    // A block is marked when at least one of its pixels is less than opaque. The
                    // loop stops at the width, so the missing pixels of the last block do not
                    // count as clear.
                    bool below = false;
                    for (int x = b * 16; x < std::min (w, b * 16 + 16); ++x)
                    {
                        ASSERT_EQ (shape->getLinePointer (y)[x], sx::wordAlpha (image.getPixel (x, y)));
                        below |= sx::wordAlpha (image.getPixel (x, y)) != 255;
                    }
                    EXPECT_EQ (blocks.row (y)[b] != 0, below) << w << " block " << b << " row " << y;
                }
        }
        SxShading shading;
        // The hole is at w / 2 in one picture and at w - 1 in the other. At width 1 both are
        // column 0 and the pictures are the same, which is why planned is expected there.
        const auto image = picture (255, w / 2, 0), other = picture (255, w - 1, 0);
        const auto plan = sx::planShadows (image, shading.lights, nullptr, nullptr, nullptr, 1.0f, 1.0f, false);
        SxRef<SxImageAlphaByte> shape;
        SxMaskBlocks blocks;
        EXPECT_TRUE (sx::takeShape (image, plan, shape, blocks).planned) << w;
        EXPECT_EQ (sx::takeShape (other, plan, shape, blocks).planned, w == 1) << w;
    }
}

TEST (Shadow, SharpShadowsAreSupersampled)
{
    // The same light with and without supersampling. The two may differ at the edges, so only the
    // full strength and the centre, within 1.5 pixels, are compared.
    auto a = makeDisc(), b = makeDisc();
    SxShading shading;
    shading.getLight (0)->shadowRadius = 1.0f; // r = 3.85: projected at three times the size
    shading.getLight (0)->shadowHeight = 60.0f;
    shading.renderShading (*a, nullptr, nullptr, nullptr, 1.0f, 1.0f, true);
    shading.renderShading (*b, nullptr, nullptr, nullptr, 1.0f, 1.0f, false);
    EXPECT_TRUE (discUnchanged (*a));
    const auto sa = statsOutsideDisc (*a), sb = statsOutsideDisc (*b);
    EXPECT_EQ (sa.maxAlpha, 153); // sharp: the plateau reaches the full strength
    EXPECT_EQ (sb.maxAlpha, 153);
    EXPECT_NEAR (sa.sumX / sa.weight, sb.sumX / sb.weight, 1.5);
    EXPECT_NEAR (sa.sumY / sa.weight, sb.sumY / sb.weight, 1.5);

    // Above render scale 2 a sharp shadow is projected at twice the size.
    auto c = makeDisc();
    // The light is reused, so both fields are set anew. The radius becomes 0.1 x 0.85 + 3 = 3.085
    // before the render scale multiplies it.
    shading.getLight (0)->shadowRadius = 0.1f;  // r = 3.085 x 2.1
    shading.getLight (0)->shadowHeight = 25.0f; // x 2.1
    shading.renderShading (*c, nullptr, nullptr, nullptr, 2.1f, 1.0f, true);
    EXPECT_TRUE (discUnchanged (*c));
    const auto sc = statsOutsideDisc (*c);
    EXPECT_EQ (sc.maxAlpha, 153);
    EXPECT_GT (sc.sumX / sc.weight, 3.0);
}

TEST (Shadow, RectangleAndMaskLimitTheChange)
{
    auto image = makeDisc();
    SxShading shading;
    // Only rows up to 59 may change. The default light throws its shadow down and to the right, so
    // without the rectangle the rows below would receive a good part of it.
    SxKernelRect top { 0, 0, size - 1, 59 };
    shading.renderShading (*image, nullptr, nullptr, &top, 1.0f, 1.0f, true);
    for (int y = 60; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > 25 * 25)
            {
                ASSERT_EQ (image->getPixel (x, y), 0u) << x << "," << y;
            }
        }
    // The pixel at 27 right and 10 up is about 28.8 from the centre, so it lies outside the disc
    // but inside the rectangle, and it shows that a shadow was still drawn.
    EXPECT_GT (sx::wordAlpha (image->getPixel (cx + 27, cy - 10)), 0);

    // A given mask of 255 everywhere protects every pixel.
    auto other = makeDisc();
    SxImageAlphaByte full (size, size);
    std::fill (full.values, full.values + size * size, (uint8_t) 255);
    shading.renderShading (*other, &full, nullptr, nullptr, 1.0f, 1.0f, true);
    EXPECT_EQ (statsOutsideDisc (*other).maxAlpha, 0);
}

TEST (Shadow, NothingToDoAndBadInput)
{
    auto image = makeDisc();
    auto reference = makeDisc();
    SxShading none;
    none.lights.clear();
    none.renderShading (*image, nullptr, nullptr, nullptr, 1.0f, 1.0f, true);
    EXPECT_EQ (0, std::memcmp (image->getPixels(), reference->getPixels(), image->getByteCount()));

    SxShading shading;
    // A render scale that is not a number leaves each byte of the picture as it was.
    shading.renderShading (*image, nullptr, nullptr, nullptr, NAN, 1.0f, true);
    EXPECT_EQ (0, std::memcmp (image->getPixels(), reference->getPixels(), image->getByteCount()));

    // Garbage light values, a mask and height field of the wrong size, a
    // light straight overhead with zero radius: no crash, shape kept.
    auto* l = shading.getLight (0);
    l->elevation = 1.0e30f;
    l->shadowRadius = -50.0f;
    l->shadowStrength = 7.0f;
    l->azimuth = NAN;
    SxImageAlphaByte wrongMask (3, 3);
    SxHeightField wrongField (4, 4, 1.0f);
    shading.renderShading (*image, &wrongMask, &wrongField, nullptr, 1.0f, 1.0f, true);
    // Rendered again with a usable azimuth, so that the other odd values are also tried when the
    // direction itself is a proper number.
    l->azimuth = 0.25f;
    shading.renderShading (*image, &wrongMask, &wrongField, nullptr, 1.0f, 1.0f, true);
    EXPECT_TRUE (discUnchanged (*image));

    SxImageRgbaBytes empty;
    shading.renderShading (empty, nullptr, nullptr, nullptr, 1.0f, 1.0f, true);
    // A picture with no alpha has no shape to cast, so even the centre pixel stays 0 in all four
    // bytes.
    SxImageRgbaBytes transparent (30, 20);
    shading.renderShading (transparent, nullptr, nullptr, nullptr, 1.0f, 1.0f, true);
    EXPECT_EQ (transparent.getPixel (15, 10), 0u);
}

namespace
{
// Pixel p with the softened shadow under it, step by step: m is its shape
// byte, b the blurred shape and k the strength.
uint32_t shadowUnder (uint32_t p, int m, int b, int k, const int sc[3])
{
    // Division by 255, rounded to the nearest, in whole numbers: for 255 x 153 = 39015 it gives
    // 153. The kernels must agree to the last bit, so an ordinary division that cuts off would not
    // serve here.
    auto div255 = [] (int t) { return (t + ((t + 128) >> 8) + 128) >> 8; };
    const int sigma = div255 (b * k), alpha = sx::wordAlpha (p);
    // Where the shape or the pixel is opaque nothing can show from beneath, so the pixel is
    // returned with its colour intact.
    if (m == 255 || alpha == 255)
        return p;
    // A clear pixel simply becomes the shadow. The steps below would divide by A, which is 0 here
    // whenever sigma is 0.
    if (alpha == 0)
        return sx::makePixelWord ((uint8_t) sigma, (uint8_t) sc[0], (uint8_t) sc[1], (uint8_t) sc[2]);
    const int pc[3] = { sx::wordRed (p), sx::wordGreen (p), sx::wordBlue (p) };
    // w is the part of the shadow that shows through the pixel. Alpha 128 over sigma 153 gives 127
    // x 153 / 255 = 76, so A = 204. A is at least alpha, which is not 0 at this point.
    const int w = div255 ((255 - alpha) * sigma), A = w + alpha;
    int c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = (int) ((float) (w * sc[i] + alpha * pc[i]) * (1.0f / (float) A));
    return sx::makePixelWord ((uint8_t) A, (uint8_t) c[0], (uint8_t) c[1], (uint8_t) c[2]);
}

// One light at image resolution, written out step by step.
void referenceOneLight (SxImageRgbaBytes& I, const SxHeightField& F, const SxLight& L)
{
    const int W = I.getWidth(), H = I.getHeight();
    const float pi = 3.141592f;
    // The shape is copied out first; it drives the casting and later keeps the shadow from showing
    // under opaque parts.
    SxImageAlphaByte M (W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            M.values[y * W + x] = sx::wordAlpha (I.getPixel (x, y));

    // Only the low 8 bits of the strength are kept: 0.8 gives 204, while a value of 7 would give
    // 1785 and wrap to 249.
    const int k = (int) (L.shadowStrength * 255) & 0xff;
    // The elevation is spread between the two modifiers, the lower one being at least 0.35. For
    // elevation 0 and an upper modifier of 1, e = 0.35 and d = tan (58.5 degrees), about 1.63. The
    // cap of 10 keeps a very low light from throwing the shadow endlessly far.
    const float lo = std::max (L.elevationLowerModifier, 0.35f);
    const float e = (L.elevationUpperModifier - lo) * L.elevation + lo;
    const float d = std::min (std::tan ((1 - e) * pi * 0.5f), 10.0f);
    const float phi = L.azimuth * pi * 2;
    const float h = L.shadowHeight, r = L.shadowRadius * 0.85f + 3.0f, G = 10 * 0.35f;

    SxImageAlphaByte S (W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            const int a = M.values[y * W + x];
            if (a == 0)
                continue;
            // Neighbours above and to the left, held inside the picture at row and column 0. A
            // neighbour that is clear is replaced by the pixel's own height, so heights outside
            // the shape never stretch a footprint.
            const int ux = std::max (x - 1, 0), uy = std::max (y - 1, 0);
            const float z[3] = { F.at (x, y), M.values[uy * W + ux] ? F.at (ux, uy) : F.at (x, y),
                                 M.values[uy * W + x] ? F.at (x, uy) : F.at (x, y) };
            float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
            for (float zz : z)
            {
                // The shift grows with the shadow height and with the field's height times G,
                // which is 3.5. The factors of 1 stand where a scale would go.
                const float px = x - std::cos (phi) * h * d * 1 - std::cos (phi) * d * G * 1 * zz;
                const float py = y - std::sin (phi) * h * d * 1 - std::sin (phi) * d * G * 1 * zz;
                minX = std::min (minX, px);
                maxX = std::max (maxX, px);
                minY = std::min (minY, py);
                maxY = std::max (maxY, py);
            }
            // The footprint is a box with an exclusive end: a single point at 10.3 covers column
            // 10 only. One that lies wholly past the right or bottom border still lands on the
            // last column or row, while one more than a pixel past the left or top covers nothing.
            const int x0 = std::clamp ((int) minX, 0, W - 1), y0 = std::clamp ((int) minY, 0, H - 1);
            const int x1 = (int) maxX < -1 ? 0 : std::min ((int) maxX + 1, W);
            const int y1 = (int) maxY < -1 ? 0 : std::min ((int) maxY + 1, H);
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx)
                    S.values[yy * W + xx] = (uint8_t) std::max<int> (S.values[yy * W + xx], a);
        }
    SxImageAlphaByte B (W, H);
    blurAlphaImage (S, B, nullptr, r);

    const int sc[3] = { L.shadowColour.red, L.shadowColour.green, L.shadowColour.blue };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            I.setPixel (shadowUnder (I.getPixel (x, y), M.values[y * W + x], B.values[y * W + x], k, sc), x, y);
}
} // namespace

namespace
{
// Renders one picture with renderShading and an equal one with the reference, then counts the
// pixels that differ. The size decides how many row strips the render uses; azimuth and elevation
// decide where the shadow falls.
void expectMatchesReference (int W, int H, float azimuth, float elevation)
{
    // A soft-edged shape with a sloping height field and a coloured shadow.
    SxImageRgbaBytes a (W, H), b (W, H);
    SxHeightField field (W, H, 0.0f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            const float q = std::hypot ((x - W * 0.45f) / (W * 0.25f), (y - H * 0.45f) / (H * 0.2f));
            const int alpha = std::clamp ((int) ((1.2f - q) * 600.0f), 0, 255);
            const auto p = sx::makePixelWord ((uint8_t) alpha, (uint8_t) (x * 2), 90, (uint8_t) (y * 3));
            a.setPixel (p, x, y);
            b.setPixel (p, x, y);
            // The heights slope from left to right and jump by up to 4 between neighbours, so
            // footprints grow to boxes instead of single pixels.
            field.values[y * W + x] = (float) x / W * 3.0f + (float) ((x * 7 + y * 13) % 5);
        }
    SxShading shading;
    auto* l = shading.getLight (0);
    l->azimuth = azimuth;
    l->elevation = elevation;
    l->shadowColour = { 255, 30, 10, 200 };
    l->shadowStrength = 0.8f;
    l->shadowHeight = 6.0f;
    // A radius of 6 gives r = 8.1, soft enough to be projected at image resolution. The reference
    // works only there, so a sharp shadow, which is supersampled, could not be compared with it.
    l->shadowRadius = 6.0f;
    shading.renderShading (a, nullptr, &field, nullptr, 1.0f, 1.0f, true);
    referenceOneLight (b, field, *l);
    // The colour of a fully transparent pixel is not compared: the render
    // leaves it alone outside the shadow's reach.
    int differ = 0, shadowed = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            const auto pa = a.getPixel (x, y), pb = b.getPixel (x, y);
            differ += sx::wordAlpha (pa) != sx::wordAlpha (pb) || (sx::wordAlpha (pa) != 0 && pa != pb);
            // Counts all pixels that are not clear, the shape included, so that two blank pictures
            // do not pass as equal.
            shadowed += sx::wordAlpha (pa) != 0;
        }
    EXPECT_EQ (differ, 0) << W << "x" << H << " azimuth " << azimuth;
    EXPECT_GT (shadowed, W * H / 10);
}
} // namespace

TEST (Shadow, OneLightMatchesStepByStepReference)
{
    expectMatchesReference (90, 70, 0.1f, 0.3f);
    // Tall enough for several row strips; shadows falling up, down and sideways.
    for (float azimuth : { 0.1f, 0.25f, 0.75f, 0.5f })
        expectMatchesReference (300, 900, azimuth, 0.2f);
}

namespace
{
// A soft-edged blob over transparency, clear in column 0, placed off centre so
// long shadows run off the edges.
SxImageRgbaBytes makeBlob (int W, int H)
{
    // x starts at 1, so column 0 keeps the zero alpha of a new image. The height field test relies
    // on that when it changes the heights there.
    SxImageRgbaBytes image (W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 1; x < W; ++x)
        {
            const float q = std::hypot ((x - W * 0.6f) / (W * 0.3f), (y - H * 0.35f) / (H * 0.25f));
            const int alpha = std::clamp ((int) ((1.1f - q) * 400.0f), 0, 255);
            image.setPixel (sx::makePixelWord ((uint8_t) alpha, (uint8_t) (x * 3), 70, (uint8_t) (y * 5)), x, y);
        }
    return image;
}
} // namespace

// A field of one height casts every pixel by one displacement; the shadows
// must equal those cast where the rows hold differing heights that no
// footprint reads (column 0 is clear).
TEST (Shadow, OneHeightFieldCastsAsAFieldOfManyHeights)
{
    // By the reference's steps the shift is d x (height + 3.5 x z) at scale 1. The case with z =
    // -3 and height 20 is thus left with 20 - 10.5 = 9.5, a field that shortens the shadow instead
    // of lengthening it.
    struct Case
    {
        int W, H;
        float azimuth, elevation, height, radius, scale, z;
        bool two;
    };
    const Case cases[] = {
        { 61, 47, 0.1f, 0.3f, 6.0f, 1.0f, 1.0f, 1.0f, false },   // supersampled three times
        { 77, 53, 0.6f, 0.2f, 4.0f, 0.1f, 2.1f, 1.0f, false },   // twice
        { 64, 64, 0.35f, 0.5f, 3.0f, 9.0f, 1.0f, 2.5f, false },  // at image resolution
        { 33, 90, 0.6f, 0.0f, 60.0f, 1.0f, 1.0f, 1.0f, false },  // onto the last column and row
        { 50, 41, 0.25f, 0.1f, 20.0f, 1.0f, 1.0f, -3.0f, false },
        { 71, 59, 0.45f, 0.4f, 5.0f, 1.0f, 1.0f, 0.0f, true },   // two lights
    };
    for (const auto& c : cases)
    {
        SxShading shading;
        shading.getLight (0)->azimuth = c.azimuth;
        shading.getLight (0)->elevation = c.elevation;
        shading.getLight (0)->shadowHeight = c.height;
        shading.getLight (0)->shadowRadius = c.radius;
        shading.getLight (0)->shadowColour = { 255, 40, 20, 160 };
        if (c.two)
        {
            auto* l = new SxLight();
            shading.lights.add (l);
            l->azimuth = 0.9f;
            l->shadowHeight = 30.0f;
            l->shadowRadius = 0.5f;
        }
        // Both fields hold the same height, but mixed gets another one in column 0 of each row. No
        // row of it is even, so it cannot be cast by a single displacement, though the shadows
        // must come out the same.
        SxHeightField flat (c.W, c.H, c.z), mixed (c.W, c.H, c.z);
        for (int y = 0; y < c.H; ++y)
            mixed.values[y * c.W] = c.z + 1.0f + (float) (y % 3);
        auto a = makeBlob (c.W, c.H), b = makeBlob (c.W, c.H);
        // The pictures are not made anew between the passes: the second casts from what the first
        // has left, for both fields alike.
        for (bool supersample : { true, false })
        {
            sx::castShadows (a, shading.lights, nullptr, &flat, nullptr, c.scale, 1.0f, supersample);
            sx::castShadows (b, shading.lights, nullptr, &mixed, nullptr, c.scale, 1.0f, supersample);
            EXPECT_EQ (std::memcmp (a.getPixels(), b.getPixels(), (size_t) c.W * c.H * 4), 0)
                << c.W << "x" << c.H << " azimuth " << c.azimuth << " supersample " << supersample;
        }
        const auto plain = makeBlob (c.W, c.H);
        // Counts pixels whose alpha has grown against a fresh blob. More than a fiftieth of the
        // picture must have, or the two would be equal merely because no shadow was drawn.
        int shadowed = 0;
        for (int y = 0; y < c.H; ++y)
            for (int x = 0; x < c.W; ++x)
                shadowed += sx::wordAlpha (a.getPixel (x, y)) > sx::wordAlpha (plain.getPixel (x, y));
        EXPECT_GT (shadowed, c.W * c.H / 50) << c.W << "x" << c.H << " azimuth " << c.azimuth;
    }
}

// The row kernels against the plain steps: every alpha beside shapes of 0,
// 255 and random bytes, clear and opaque runs, strengths 0 to 255, counts
// below, at and off both vector widths, pointers off their alignment.
TEST (Shadow, RowKernelsPutTheShadowUnderAsThePlainSteps)
{
    if (! sx::cpuHasAvx2())
        GTEST_SKIP() << "no AVX2 here";
    const bool wide = sx::cpuHasAvx512Vbmi();
    // A fixed seed gives the same bytes on every run, so a failure can be repeated from the values
    // named in its message.
    std::mt19937 random (47);
    const int counts[] = { 0, 1, 15, 16, 17, 31, 33, 100, 1301 };
    for (int count : counts)
        for (int fill = 0; fill < 4; ++fill)
            for (int k : { 0, 1, 200, 255 })
                for (int offset : { 0, 1, 3 })
                {
                    const int sc[3] = { (int) (random() % 256), (int) (random() % 256), (int) (random() % 256) };
                    // The colour as the kernels take it: bytes 1 to 3 hold red, green and blue,
                    // and byte 0, where a pixel has its alpha, stays 0.
                    const uint32_t word = ((uint32_t) sc[0] << 8) | ((uint32_t) sc[1] << 16) | ((uint32_t) sc[2] << 24);
                    // Bytes one past the row on each side, and offset bytes before it.
                    std::vector<uint8_t> pixels ((size_t) (count + 2) * 4 + 3), shape ((size_t) count + 5),
                        blurred ((size_t) count + 5);
                    for (auto& v : pixels)
                        v = (uint8_t) (random() % 256);
                    // The row starts 4 + offset bytes in. Offsets 1 and 3 put the pixels off their
                    // four-byte boundary, so a kernel that loads or stores aligned would be
                    // caught.
                    uint8_t* in = pixels.data() + 4 + offset;
                    for (int x = 0; x < count; ++x)
                    {
                        // Fill 0 runs through all alphas in turn, fill 1 alternates five clear and
                        // five opaque pixels, and the others are random.
                        const int alpha = fill == 0 ? x % 256 : fill == 1 ? (x / 5 % 2) * 255 : (int) (random() % 256);
                        in[(size_t) x * 4] = (uint8_t) alpha;
                        // For fills 0 and 1 the shape is opaque for three pixels in nine;
                        // elsewhere it is 0 at odd places and the pixel's alpha at even ones. Fill
                        // 3 uses the alpha throughout, so there the differs flag must stay false.
                        const int mixed = x / 3 % 3 == 0 ? 255 : x % 2 ? 0 : alpha;
                        shape[(size_t) (x + offset)] =
                            (uint8_t) (fill == 3 ? alpha : fill == 2 ? (int) (random() % 256) : mixed);
                        blurred[(size_t) (x + offset)] = (uint8_t) (x % 7 == 0 ? 255 : random() % 256);
                    }
                    const uint8_t* m = shape.data() + offset;
                    const uint8_t* b = blurred.data() + offset;
                    std::vector<uint32_t> plain ((size_t) count);
                    bool plainDiffers = false;
                    for (int x = 0; x < count; ++x)
                    {
                        uint32_t p;
                        // Copied rather than read through a pointer, because the bytes may lie at
                        // an address that is not aligned for a uint32_t.
                        std::memcpy (&p, in + (size_t) x * 4, 4);
                        plain[(size_t) x] = shadowUnder (p, m[x], b[x], k, sc);
                        plainDiffers |= in[(size_t) x * 4] != m[x];
                    }
                    // Returns an empty string on a match, or else names the first wrong pixel, so
                    // the ASSERT prints both values.
                    auto equalsPlain = [&] (const uint8_t* out, int n) {
                        for (int x = 0; x < n; ++x)
                        {
                            uint32_t p;
                            std::memcpy (&p, out + (size_t) x * 4, 4);
                            if (p != plain[(size_t) x])
                                return "pixel " + std::to_string (x) + " is " + std::to_string (p) + ", not "
                                       + std::to_string (plain[(size_t) x]);
                        }
                        return std::string();
                    };
                    const auto where = "count " + std::to_string (count) + " fill " + std::to_string (fill) + " k "
                                       + std::to_string (k) + " offset " + std::to_string (offset);

                    std::vector<uint8_t> eight (pixels.size(), 7);
                    bool eightDiffers = false;
                    const int done = sx::detail::shadowUnderRowAvx2 (in, m, b, k, word, eight.data() + 4 + offset,
                                                                     count, eightDiffers);
                    // The AVX2 kernel does whole groups of eight and returns how many pixels it
                    // did: 32 of 33, 8 of 15, none of 1. The rest is left to its caller, so only
                    // the finished part is compared.
                    ASSERT_EQ (done, count / 8 * 8) << where;
                    ASSERT_EQ (equalsPlain (eight.data() + 4 + offset, done), "") << where;
                    if (! wide)
                        continue;
                    std::vector<uint8_t> sixteen (pixels.size(), 7);
                    bool sixteenDiffers = false;
                    // The AVX-512 kernel finishes the row itself, odd remainder included, and so
                    // has to return the full count, also when that is 0.
                    ASSERT_EQ (sx::detail::shadowUnderRowAvx512 (in, m, b, k, word, sixteen.data() + 4 + offset, count,
                                                                 sixteenDiffers),
                               count)
                        << where;
                    ASSERT_EQ (equalsPlain (sixteen.data() + 4 + offset, count), "") << where;
                    // The flag tells whether some alpha in the row differs from the shape byte
                    // beside it, the remainder included.
                    EXPECT_EQ (sixteenDiffers, plainDiffers) << where;
                    // The output was filled with 7 beforehand, so a byte outside the row with
                    // another value shows a store that went too far. This matters most for the
                    // last, partly filled vector.
                    const auto untouched = [] (uint8_t v) { return v == 7; };
                    EXPECT_TRUE (std::all_of (sixteen.begin(), sixteen.begin() + 4 + offset, untouched))
                        << "written before the row, " << where;
                    const auto past = sixteen.begin() + 4 + offset + (size_t) count * 4;
                    EXPECT_TRUE (std::all_of (past, sixteen.end(), untouched)) << "written past the row, " << where;
                }
}
