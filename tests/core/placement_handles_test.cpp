/*
 * Checks the geometry of a rectangle given by centre, size and orientation: dragging its handles,
 * testing points and rectangles against it, carrying it from one frame to another and drawing an
 * image through it into a mask. The geometry tests compare against values worked out by hand,
 * mostly in tables. Drawing is compared byte for byte with a slow reference that visits every
 * pixel, then against fixed values and limits. Corners are derived from the other fields, so
 * updateCorners has to run after those are set and before corners are read.
 */
#include "core/SxPlacementHandles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
SxTransform makeTransform (float cx, float cy, float w, float h, double angle = 0.0)
{
    SxTransform t;
    t.center = { cx, cy };
    t.size = { w, h };
    t.orientation = angle;
    t.updateCorners();
    return t;
}
} // namespace

TEST (PlacementHandles, DragTable)
{
    // The start rectangle spans x 40 to 60 and y 35 to 45. Handles 0 to 3 are corners, 4 to 7 the
    // top, bottom, left and right edges. Dragging corner 3 to (65, 50) gives 25 by 15;
    // constrained, the 2:1 ratio widens that to 30 by 15. Constraining an edge keeps the centre
    // instead, so the width grows on both sides, from 20 to 40.
    const struct { int kind; SxPoint to; bool constrain; float w, h, cx, cy; } rows[] = {
        { 3, { 65, 50 }, false, 25, 15, 52.5f, 42.5f },
        { 3, { 65, 50 }, true, 30, 15, 55, 42.5f },
        { 0, { 35, 30 }, false, 25, 15, 47.5f, 37.5f },     // corner 3 stays at (60, 45)
        { 7, { 70, 40 }, false, 30, 10, 55, 40 },
        { 7, { 70, 40 }, true, 40, 10, 50, 40 },
        { 4, { 50, 30 }, false, 20, 15, 50, 37.5f },        // bottom edge stays at 45
        { 5, { 50, 50 }, false, 20, 15, 50, 42.5f },
        { 6, { 30, 40 }, false, 30, 10, 45, 40 },
        { 3, { 0, 0 }, false, 1, 1, 40.5f, 35.5f },         // stops at the minimum
        { 7, { 0, 40 }, true, 1, 10, 50, 40 },              // symmetric drag past the centre: minimum
        { 8, { 70, 70 }, false, 20, 10, 50, 40 },           // no such handle
    };
    for (auto r : rows)
    {
        // The drag changes the transform in place, so each row needs a fresh one.
        auto t = makeTransform (50, 40, 20, 10);
        dragTransformHandle (t, r.kind, r.to, r.constrain, { 1, 1 });
        EXPECT_FLOAT_EQ (t.size.width, r.w) << r.kind << " " << r.constrain;
        EXPECT_FLOAT_EQ (t.size.height, r.h) << r.kind << " " << r.constrain;
        EXPECT_NEAR (t.center.x, r.cx, 1e-4f) << r.kind;
        EXPECT_NEAR (t.center.y, r.cy, 1e-4f) << r.kind;
    }

    // The fixed corner stays put after the drag.
    auto t = makeTransform (50, 40, 20, 10);
    dragTransformHandle (t, 3, { 65, 50 }, false, { 1, 1 });
    // Recomputed so that the check rests on the new centre and size.
    t.updateCorners();
    EXPECT_NEAR (t.corners[0].x, 40, 1e-4f);
    EXPECT_NEAR (t.corners[0].y, 35, 1e-4f);

    // Rotated: the opposite corner still stays where it was.
    auto r = makeTransform (50, 40, 20, 10, 0.6);
    // Copied before the drag changes r. Corner 1 is opposite corner 2, as 0 is opposite 3.
    const SxPoint fixed = r.corners[1];
    dragTransformHandle (r, 2, { r.corners[2].x + 3, r.corners[2].y - 4 }, false, { 1, 1 });
    r.updateCorners();
    EXPECT_NEAR (r.corners[1].x, fixed.x, 1e-3f);
    EXPECT_NEAR (r.corners[1].y, fixed.y, 1e-3f);

    auto z = makeTransform (50, 40, 20, 0); // zero height: constraint has no ratio
    dragTransformHandle (z, 3, { 65, 50 }, true, { 1, 1 });
    // The ratio would be 20 / 0, so only finite sizes are asked for, not particular ones.
    EXPECT_TRUE (std::isfinite (z.size.width) && std::isfinite (z.size.height));
}

TEST (PlacementHandles, CoverageAndHits)
{
    const auto t = makeTransform (50, 40, 20, 10);
    // Soft coverage falls from 1 at the edge to 0 one unit outside, and the two axes multiply:
    // half a unit out on both gives 0.5 * 0.5 = 0.25. Hard coverage is 1 up to and including the
    // edge.
    const struct { float x, y, soft, hard; } rows[] = {
        { 50, 40, 1, 1 }, { 40, 35, 1, 1 }, { 60.5f, 40, 0.5f, 0 }, { 39.5f, 40, 0.5f, 0 },
        { 50, 45.5f, 0.5f, 0 }, { 61, 40, 0, 0 }, { 70, 40, 0, 0 }, { 60.5f, 45.5f, 0.25f, 0 },
    };
    for (auto r : rows)
    {
        EXPECT_NEAR (placementCoverageAt (t, true, r.x, r.y), r.soft, 1e-4f) << r.x << "," << r.y;
        EXPECT_EQ (placementCoverageAt (t, false, r.x, r.y), r.hard) << r.x << "," << r.y;
        // Any soft coverage counts as a hit, so the half-covered rim can be hit although its hard
        // coverage is 0.
        EXPECT_EQ (hitTestPlacement (t, { r.x, r.y }), r.soft > 0) << r.x << "," << r.y;
    }
    // Without a width there is no area, so even the centre misses.
    const auto z = makeTransform (50, 40, 0, 10);
    EXPECT_FALSE (hitTestPlacement (z, { 50, 40 }));
    EXPECT_EQ (placementCoverageAt (z, true, 50, 40), 0.0f);
}

TEST (PlacementHandles, IntersectsRect)
{
    const auto t = makeTransform (50, 40, 20, 10);
    // Corner tests alone would miss the bar: it holds no corner of the placement, and its own
    // corners lie above and below it.
    const struct { SxKernelRect r; bool hit; } rows[] = {
        { { 45, 38, 55, 42 }, true },      // wholly inside
        { { 30, 30, 42, 37 }, true },      // holds corner 0
        { { 200, 200, 300, 300 }, false }, // far away
        { { 45, 20, 47, 60 }, true },      // a bar across: only edges cross
        { { 0, 0, 100, 100 }, true },      // around it
    };
    for (auto& r : rows)
        EXPECT_EQ (placementIntersectsRect (t, r.r), r.hit) << r.r.left;
    const auto turned = makeTransform (50, 40, 60, 4, 0.785);
    EXPECT_TRUE (placementIntersectsRect (turned, { 49, 30, 51, 50 }));
    EXPECT_FALSE (placementIntersectsRect (turned, { 70, 0, 90, 10 }));
}

TEST (PlacementHandles, RefitWithSameFrame)
{
    SxPlacement p;
    p.center = { 30, 20 };
    p.size = { 16, 8 };
    p.updateCorners();
    const auto frame = makeTransform (50, 40, 100, 80);
    // The new frame comes first and the old one second.
    refitPlacementToFrame (p, frame, frame);
    EXPECT_NEAR (p.center.x, 30, 1e-3f);
    EXPECT_NEAR (p.center.y, 20, 1e-3f);
    EXPECT_NEAR (p.size.width, 16, 1e-3f);
    EXPECT_NEAR (p.size.height, 8, 1e-3f);
    EXPECT_NEAR (p.orientation, 0.0, 1e-6);

    // A frame stretched to twice its width doubles the placement's width.
    SxPlacement q;
    q.center = { 30, 20 };
    q.size = { 8, 16 }; // taller than wide: orientation from the top edge
    q.updateCorners();
    // Both frames start at x 0, so 30 of 100 becomes 60 of 200 and the width 8 becomes 16. The
    // heights are equal, so 16 stays 16.
    refitPlacementToFrame (q, makeTransform (100, 40, 200, 80), frame);
    EXPECT_NEAR (q.center.x, 60, 1e-3f);
    EXPECT_NEAR (q.size.width, 16, 1e-3f);
    EXPECT_NEAR (q.size.height, 16, 1e-3f);
    EXPECT_NEAR (q.orientation, 0.0, 1e-6);

    // A turned target turns the placement with it.
    SxPlacement r;
    r.center = { 50, 40 };
    r.size = { 20, 10 };
    r.updateCorners();
    // Both frames share their size and centre, and the placement sits on that centre, so only its
    // orientation changes.
    refitPlacementToFrame (r, makeTransform (50, 40, 100, 80, 0.4), frame);
    EXPECT_NEAR (r.orientation, 0.4, 1e-4);
    EXPECT_NEAR (r.size.width, 20, 1e-2f);

    SxPlacement s = r;
    refitPlacementToFrame (s, makeTransform (0, 0, 0, 0), frame); // degenerate: unchanged
    EXPECT_EQ (s.center.x, r.center.x);
}

namespace
{
// Straight from the definition over the whole destination.
void referenceDraw (const SxTransform& t, SxImageAlphaByte& dst, const SxImageAlphaByte& src, bool bilinear, float opacity)
{
    for (int y = 0; y < dst.height; ++y)
        for (int x = 0; x < dst.width; ++x)
        {
            // placementToLocal replaces u and v with the position across the placement, 0 to 1
            // inside it.
            float u = (float) x, v = (float) y;
            placementToLocal (t, u, v);
            // Leaving out 1 keeps sx below the source width and sy below its height, so the
            // indices stay inside the source.
            if (u < 0 || u >= 1 || v < 0 || v >= 1)
                continue;
            const float sx = u * src.width, sy = v * src.height;
            int value;
            if (! bilinear)
                value = src.values[(int) sy * src.width + (int) sx];
            else
            {
                // On the last row or column the neighbour is the pixel itself, which avoids a read
                // past the end.
                const int y0 = std::clamp ((int) sy, 0, src.height - 1), y1 = y0 < src.height - 1 ? y0 + 1 : y0;
                const int x0 = (int) sx, x1 = x0 < src.width - 1 ? x0 + 1 : x0;
                // Fractions are in 256ths. At sx 2.25 fx is 64, and values 100 and 200 give (19200
                // + 12800 + 127) >> 8 = 125. Each row is cut to a byte before the rows are mixed,
                // and that order matters for an exact match.
                const int fx = (int) ((sx - x0) * 256), fy = (int) ((sy - y0) * 256);
                auto s = [&] (int xx, int yy) { return (int) src.values[yy * src.width + xx]; };
                const int top = ((s (x0, y0) * (256 - fx) + s (x1, y0) * fx + 127) >> 8) & 0xff;
                const int bottom = ((s (x0, y1) * (256 - fx) + s (x1, y1) * fx + 127) >> 8) & 0xff;
                value = (top * (256 - fy) + bottom * fy + 127) >> 8;
            }
            if (opacity != 1.0f)
                value = ((int) (value * opacity)) & 0xff;
            const int d = dst.values[y * dst.width + x];
            // Moves d toward 255 by value's share of what is left, so drawing never darkens the
            // mask.
            dst.values[y * dst.width + x] = (uint8_t) (d + value * (255 - d) / 255);
        }
}
} // namespace

TEST (PlacementHandles, DrawIntoMaskMatchesReference)
{
    SxImageAlphaByte src (13, 7);
    for (int i = 0; i < 13 * 7; ++i)
        src.values[i] = (uint8_t) ((i * 37) % 256);

    for (bool bilinear : { false, true })
        for (float opacity : { 1.0f, 0.6f })
        {
            auto t = makeTransform (31, 22, 40, 19, 0.52);
            SxImageAlphaByte a (64, 48), b (64, 48);
            // The background varies too, so the blend with existing values is tested as well as
            // the sampling.
            for (int i = 0; i < 64 * 48; ++i)
                a.values[i] = b.values[i] = (uint8_t) (i % 90);
            drawPlacementIntoMask (t, a, src, nullptr, bilinear, opacity);
            referenceDraw (t, b, src, bilinear, opacity);
            EXPECT_EQ (0, std::memcmp (a.values, b.values, 64 * 48)) << bilinear << " " << opacity;
        }
}

TEST (PlacementHandles, DrawIntoMaskValuesAndLimits)
{
    SxImageAlphaByte opaque (4, 4);
    std::fill (opaque.values, opaque.values + 16, (uint8_t) 255);
    // At half opacity 255 becomes 127, and 128 + 127 * 127 / 255 = 191 in whole numbers.
    for (auto [opacity, expected] : { std::pair { 1.0f, 255 }, std::pair { 0.5f, 191 } })
    {
        auto t = makeTransform (10, 10, 8, 8);
        SxImageAlphaByte dst (20, 20);
        std::fill (dst.values, dst.values + 400, (uint8_t) 128);
        drawPlacementIntoMask (t, dst, opaque, nullptr, false, opacity);
        EXPECT_EQ (dst.values[10 * 20 + 10], expected);
        // The placement spans 6 to 14 on both axes, so this pixel must stay as it was.
        EXPECT_EQ (dst.values[1 * 20 + 1], 128);
    }

    // The rectangle limits the drawing, even one outside the mask.
    auto t = makeTransform (10, 10, 8, 8);
    SxImageAlphaByte dst (20, 20);
    // The right edge is inclusive: column 9 is drawn and column 10 is not, though the placement
    // reaches past it.
    SxKernelRect left { 0, 0, 9, 19 };
    drawPlacementIntoMask (t, dst, opaque, &left, false, 1.0f);
    EXPECT_EQ (dst.values[10 * 20 + 9], 255);
    EXPECT_EQ (dst.values[10 * 20 + 10], 0);
    SxKernelRect outside { -50, -50, -40, -40 };
    drawPlacementIntoMask (t, dst, opaque, &outside, true, 1.0f);

    // Empty masks, zero-size and far-away placements draw nothing.
    SxImageAlphaByte empty;
    drawPlacementIntoMask (t, empty, opaque, nullptr, true, 1.0f);
    drawPlacementIntoMask (t, dst, empty, nullptr, true, 1.0f);
    auto zero = makeTransform (10, 10, 0, 0);
    // Shared by the next three calls and checked once after them.
    SxImageAlphaByte clean (20, 20);
    drawPlacementIntoMask (zero, clean, opaque, nullptr, true, 1.0f);
    // Floats near 1.0e8 are 8 apart, so half the width of 5 is lost when added to the centre.
    auto far = makeTransform (1.0e8f, -1.0e8f, 5, 5);
    drawPlacementIntoMask (far, clean, opaque, nullptr, true, 1.0f);
    // This placement does lie on the mask, so the NaN opacity alone must stop the drawing.
    // Converting a NaN to int is undefined in C++.
    drawPlacementIntoMask (t, clean, opaque, nullptr, true, NAN);
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ (clean.values[i], 0);
}
