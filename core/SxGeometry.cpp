/*
 * Does the float arithmetic behind moving points between picture sizes and bounding corner points.
 * Point scaling gets its per-axis factors from scaleFactorsBetweenSizes, and corner bounds pass
 * through truncateCoordinate before becoming whole numbers. The functions share no state and can
 * be called in any order.
 */
#include "core/SxGeometry.h"
#include "core/SxKernelRect.h"

#include <algorithm>
#include <cmath>

float distanceBetweenPoints (SxPoint a, SxPoint b) noexcept
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt (dx * dx + dy * dy);
}

void normalizeVector3 (float* v) noexcept
{
    const float k = 1.0f / std::sqrt (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] *= k;
    v[1] *= k;
    v[2] *= k;
}

bool scaleFactorsBetweenSizes (SxSize to, SxSize from, int kind, float& fx, float& fy) noexcept
{
    fx = fy = 1.0f;
    if (kind < 1 || kind > 4)
        return true;
    const float rx = to.width / from.width, ry = to.height / from.height;
    // A zero from side gives infinity, or NaN for 0 / 0; both end here with the factors still at
    // 1.
    if (! std::isfinite (rx) || ! std::isfinite (ry))
        return false;
    if (kind == 1)
    {
        fx = rx;
        fy = ry;
    }
    else
    {
        fx = fy = kind == 2 ? std::max (rx, ry) : std::min (rx, ry);
    }
    return true;
}

void scalePointBetweenSizes (SxPoint& p, SxSize to, SxSize from, int kind) noexcept
{
    float fx, fy;
    if (! scaleFactorsBetweenSizes (to, from, kind, fx, fy) || kind < 1 || kind > 4)
        return; // a zero "from" size has no meaningful mapping
    p.x *= fx;
    p.y *= fy;
    if (kind == 4)
    {
        // Centres the scaled image: 100 x 50 into 200 x 200 scales by 2 and moves y by (200 - 100)
        // / 2 = 50.
        p.x += (to.width - from.width * fx) * 0.5f;
        p.y += (to.height - from.height * fy) * 0.5f;
    }
}

void initPinchGestureState (SxPinchGesture& g, SxPoint a, SxPoint b) noexcept
{
    g.center = { (a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f };
    g.scale = 1.0f;
    g.target = nullptr;
}

int truncateCoordinate (double v) noexcept
{
    // NaN would pass through std::clamp and make the cast undefined.
    if (! (v == v))
        return 0;
    return (int) std::clamp (v, -1.0e9, 1.0e9);
}

SxKernelRect boundsOfCorners (const SxPoint (&c)[4]) noexcept
{
    int minX = truncateCoordinate (std::min (c[0].x, 50000.0f));
    int minY = truncateCoordinate (std::min (c[0].y, 50000.0f));
    int maxX = truncateCoordinate (std::max (c[0].x, 0.0f));
    int maxY = truncateCoordinate (std::max (c[0].y, 0.0f));
    for (int i = 1; i < 4; ++i)
    {
        if (c[i].x < (float) minX) minX = truncateCoordinate (c[i].x);
        if (c[i].x > (float) maxX) maxX = truncateCoordinate (c[i].x);
        if (c[i].y < (float) minY) minY = truncateCoordinate (c[i].y);
        if (c[i].y > (float) maxY) maxY = truncateCoordinate (c[i].y);
    }
    // Right and bottom are inclusive, so corners at 10 and 20 give 10 to 19.
    return { (float) minX, (float) minY, (float) (maxX - 1), (float) (maxY - 1) };
}
