/*
 * Resizes a placement by its handles, refits it to a changed frame, tests points and rectangles
 * against it and blends a mask through it. Corners are numbered top left, bottom left, top right,
 * bottom right in the placement's own frame. Corner drags, refitting and the rectangle test read
 * the stored corners, so these must be up to date beforehand; drawing refreshes them itself. Point
 * tests and drawing go the other way, taking a position back into the unit square, where 0 to 1 is
 * inside.
 */
#include "core/SxPlacementHandles.h"

#include "core/SxSegment.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct Vec
{
    double x, y;
};

// Widened before subtracting, so the difference is not rounded to float.
inline Vec operator- (SxPoint a, SxPoint b) noexcept { return { (double) a.x - b.x, (double) a.y - b.y }; }
inline double dot (Vec a, Vec b) noexcept { return a.x * b.x + a.y * b.y; }
inline SxPoint midpoint (SxPoint a, SxPoint b) noexcept { return { (a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f }; }

inline bool isUsableRect (const SxKernelRect& r) noexcept { return ! r.isUnset() && ! r.isAllZero(); }

// Keeps the sign of value and takes the magnitude of magnitude.
inline double withSignOf (double magnitude, double value) noexcept
{
    return value < 0.0 ? -std::abs (magnitude) : std::abs (magnitude);
}
} // namespace

void dragTransformHandle (SxTransform& t, int kind, SxPoint p, bool constrain, SxSize minimumSize) noexcept
{
    if (kind < 0 || kind > 7)
        return;

    const double s = std::sin (t.orientation), c = std::cos (t.orientation);
    // The placement's width and height axes in outer coordinates. At orientation 0 they are (1, 0)
    // and (0, 1); at a quarter turn (0, -1) and (1, 0).
    const Vec X { c, -s }, Y { s, c };
    const double w = t.size.width, h = t.size.height;
    const double mw = minimumSize.width, mh = minimumSize.height;
    double cx = t.center.x, cy = t.center.y;
    double nw = w, nh = h;

    if (kind < 4)
    {
        // Corner i lies diagonally across from 3 - i. The signs point from the centre to the
        // dragged corner along X and Y.
        static constexpr int opposite[4] = { 3, 2, 1, 0 };
        static constexpr double signX[4] = { -1, -1, 1, 1 };
        static constexpr double signY[4] = { -1, 1, -1, 1 };
        const Vec d = p - t.corners[opposite[kind]];
        const double sx = signX[kind], sy = signY[kind];
        // The vector from the fixed corner, measured along each axis, is the new size. A pointer
        // dragged past the fixed corner gives a negative length, which the minimum replaces.
        nw = std::max (sx * dot (d, X), mw);
        nh = std::max (sy * dot (d, Y), mh);

        const double aspect = w / h;
        if (constrain && std::isfinite (aspect) && aspect != 0.0)
        {
            // The side that is too short for the ratio grows, so neither falls below its minimum.
            // At aspect 2, a drag to 30 x 20 becomes 40 x 20 and one to 60 x 20 becomes 60 x 30.
            if (std::abs (nw) <= std::abs (aspect * nh))
                nw = withSignOf (aspect * nh, nw);
            else
                nh = withSignOf (nw / aspect, nh);
        }

        // Moving the centre by half the growth toward the dragged corner holds the opposite one
        // still: 100 to 140 wide moves it 20 along X.
        cx += sx * (nw - w) / 2.0 * X.x + sy * (nh - h) / 2.0 * Y.x;
        cy += sx * (nw - w) / 2.0 * X.y + sy * (nh - h) / 2.0 * Y.y;
    }
    else
    {
        const bool vertical = kind == 4 || kind == 5;
        const Vec axis = vertical ? Y : X;
        const double half = (vertical ? h : w) / 2.0;
        const double minimum = vertical ? mh : mw;
        // Edges 4 and 6 are dragged against their axis.
        const double toward = (kind == 4 || kind == 6) ? -1.0 : 1.0;
        // The middle of the edge that stays put, worked out from the centre and not from the
        // corners.
        const SxPoint fixed { (float) (t.center.x - toward * half * axis.x), (float) (t.center.y - toward * half * axis.y) };
        const double value = std::max (toward * dot (p - fixed, axis), minimum);
        const double old = vertical ? h : w;

        double dimension;
        // With an old size of 100 and the edge pulled out to 120, the constrained size is 140
        // about the same centre; the free size is 120 with the centre moved by 10.
        if (constrain)
        {
            // Both sides move: the far side mirrors the dragged one. Not below
            // the minimum, which a drag past the centre would otherwise give.
            dimension = std::max (2.0 * value - old, minimum);
        }
        else
        {
            dimension = value;
            cx += toward * (value - old) / 2.0 * axis.x;
            cy += toward * (value - old) / 2.0 * axis.y;
        }
        (vertical ? nh : nw) = dimension;
    }

    // Checked before the first write, so a bad pointer position or angle leaves t as it was.
    if (! std::isfinite (nw) || ! std::isfinite (nh) || ! std::isfinite (cx) || ! std::isfinite (cy))
        return;
    t.size = { (float) nw, (float) nh };
    t.center = { (float) cx, (float) cy };
}

void refitPlacementToFrame (SxPlacement& placement, const SxTransform& target, const SxTransform& reference)
{
    if (target.isDegenerate() || reference.isDegenerate())
        return;

    // The corners are mapped singly because frames of different proportions can slant the
    // rectangle. What follows finds an upright rectangle in its own axes for the result.
    SxPoint M[4];
    for (int i = 0; i < 4; ++i)
    {
        float u = placement.corners[i].x, v = placement.corners[i].y;
        placementToLocal (reference, u, v);
        placementFromLocal (target, u, v);
        M[i] = { u, v };
    }

    const SxPoint c = midpoint (M[0], M[3]);
    // The distance from the bottom edge to the top one; the next line does the same for left and
    // right.
    const float height = distanceBetweenSegments ({ M[1], M[3] }, { M[0], M[2] });
    const float width = distanceBetweenSegments ({ M[1], M[0] }, { M[3], M[2] });
    const SxPoint top = midpoint (M[0], M[2]);
    // The way from the top edge's middle to the centre is the Y axis, (sin, cos) of the
    // orientation, hence x before y in atan2.
    float angle = std::atan2 (c.x - top.x, c.y - top.y);
    // The longer half-axis gives the steadier direction. The X axis is a quarter turn ahead in
    // this measure, so that is taken off: a centre straight right of the left edge gives pi/2 -
    // pi/2 = 0.
    if (height < width)
    {
        const SxPoint left = midpoint (M[1], M[0]);
        angle = std::atan2 (c.x - left.x, c.y - left.y) - 1.5707964f;
    }

    if (! std::isfinite (c.x) || ! std::isfinite (c.y) || ! std::isfinite (angle))
        return;
    placement.center = c;
    placement.size = { width, height };
    placement.orientation = angle;
    placement.updateCorners();
}

float placementCoverageAt (const SxTransform& t, bool soft, float x, float y) noexcept
{
    float u = x, v = y;
    placementToLocal (t, u, v);
    const float inside = (u >= 0.0f && u < 1.0f && v >= 0.0f && v < 1.0f) ? 1.0f : 0.0f;
    if (! soft)
        return inside;

    // How far a unit coordinate lies beyond its edge, in pixels and at most 1: 1.005 at a width of
    // 100 is half a pixel.
    auto gap = [] (float f, float extent)
    {
        if (f > 1.0f)
            return std::min ((f - 1.0f) * extent, 1.0f);
        if (f < 0.0f)
            return std::min (-f * extent, 1.0f);
        return 0.0f;
    };
    const double gx = gap (u, t.size.width), gy = gap (v, t.size.height);
    // The two axes multiply, so half a pixel out on both leaves a coverage of 0.25 at a corner.
    const double c = (1.0 - gx) * (1.0 - gy);
    return c < 1.0 ? (float) c : inside;
}

bool hitTestPlacement (const SxTransform& t, SxPoint point) noexcept
{
    // A point less than a pixel outside an edge therefore still counts as a hit.
    return placementCoverageAt (t, true, point.x, point.y) != 0.0f;
}

bool placementIntersectsRect (const SxTransform& t, const SxKernelRect& r) noexcept
{
    const SxPoint* c = t.corners;
    if (isUsableRect (r))
        for (int i : { 0, 2, 1, 3 })
            if (c[i].x >= r.left && c[i].x <= r.right && c[i].y >= r.top && c[i].y <= r.bottom)
                return true;

    // Covers a rectangle lying wholly within the placement, where no placement corner is inside it
    // and no sides cross.
    const SxPoint rc[4] = { { r.left, r.top }, { r.left, r.bottom }, { r.right, r.top }, { r.right, r.bottom } };
    if (std::all_of (std::begin (rc), std::end (rc), [&] (SxPoint p) { return placementCoverageAt (t, true, p.x, p.y) != 0.0f; }))
        return true;

    // The corner numbers run down the left side and then down the right, so the outline goes 0, 1,
    // 3, 2; plain number order would cross itself.
    const SxSegment sides[4] = { { c[0], c[1] }, { c[1], c[3] }, { c[3], c[2] }, { c[2], c[0] } };
    const SxSegment rectSides[4] = { { rc[0], rc[2] }, { rc[2], rc[3] }, { rc[3], rc[1] }, { rc[1], rc[0] } };
    std::vector<SxPoint> crossings;
    for (auto& a : sides)
        for (auto& b : rectSides)
        {
            SxPoint p;
            if (segmentsIntersect (a, b, p))
                crossings.push_back (p);
        }
    if (crossings.empty() || crossings.size() > 4)
        return false;

    SxKernelRect box;
    for (auto p : crossings)
    {
        box.left = std::min (box.left, p.x);
        box.top = std::min (box.top, p.y);
        box.right = std::max (box.right, p.x);
        box.bottom = std::max (box.bottom, p.y);
    }
    return isUsableRect (box);
}

void drawPlacementIntoMask (SxTransform& t, SxImageAlphaByte& dst, const SxImageAlphaByte& src,
                            const SxKernelRect* rect, bool bilinear, float opacity)
{
    // Runs ahead of the checks, so the corners are refreshed even when nothing is drawn.
    t.updateCorners();
    if (dst.values == nullptr || dst.width <= 0 || dst.height <= 0
        || src.values == nullptr || src.width <= 0 || src.height <= 0 || t.isDegenerate())
        return;

    if (! (opacity > 0.0f))
        return; // nothing to add (also NaN)
    opacity = std::min (opacity, 1.0f);

    const SxKernelRect whole = SxKernelRect::ofSize (dst.width, dst.height);
    SxKernelRect region = getPlacementBounds (t);
    if (isUsableRect (region))
    {
        // The widening keeps rounding in the bounds from losing edge pixels. The unit-square test
        // below still decides which pixels are drawn.
        region.left -= 2;
        region.top -= 2;
        region.right += 2;
        region.bottom += 2;
    }
    clipRectToBounds (region, whole);
    if (rect != nullptr && isUsableRect (*rect))
    {
        clipRectToBounds (region, *rect);
        clipRectToBounds (region, whole); // a rect outside the mask must not lead outside it
    }

    const int sw = src.width, sh = src.height;
    const int x0 = std::max (0, (int) region.left);
    int xEnd = x0;
    // The right bound is inclusive. An empty region leaves xEnd at x0, so the row buffers are
    // empty too.
    while (xEnd < dst.width && (float) xEnd <= region.right)
        ++xEnd;
    std::vector<float> us ((size_t) std::max (0, xEnd - x0)), vs (us.size());
    for (int y = std::max (0, (int) region.top); y < dst.height && (float) y <= region.bottom; ++y)
    {
        uint8_t* row = dst.getLinePointer (y);
        placementRowToLocal (t, x0, y, xEnd - x0, us.data(), vs.data());
        for (int x = x0; x < xEnd; ++x)
        {
            const float u = us[(size_t) (x - x0)], v = vs[(size_t) (x - x0)];
            // Written as a negation so that NaN coordinates are skipped as well.
            if (! (u >= 0.0f && u < 1.0f && v >= 0.0f && v < 1.0f))
                continue;
            const float sx = u * (float) sw, sy = v * (float) sh;

            int value;
            if (! bilinear)
            {
                // u < 1 can still round up to the full width.
                const int ix = std::min ((int) sx, sw - 1), iy = std::min ((int) sy, sh - 1);
                value = src.values[(size_t) iy * (size_t) sw + (size_t) ix];
            }
            else
            {
                value = placedBilinearSample (src, sx, sy);
            }

            // Opacity is below 1 here, so the product stays in a byte: 200 at 0.5 adds as 100.
            if (opacity != 1.0f)
                value = ((int) ((float) value * opacity)) & 0xff;

            const int d = row[x];
            // The value fills its share of what is left up to 255: 100 onto 100 gives 100 + 15500
            // / 255 = 160. 0 changes nothing and 255 gives 255, so the sum cannot overflow.
            row[x] = (uint8_t) (d + (value * (255 - d)) / 255);
        }
    }
}
