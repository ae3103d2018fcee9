/*
 * Turns a rotated ellipse into a soft 8-bit mask and answers geometry questions about it. A pixel
 * is moved into the ellipse's own axes and its distance scaled so that the rim lies at 1; the part
 * beyond the inner fraction then goes through a smooth curve, an optional inversion and a dither.
 * Hit testing uses the same distance, while handles and bounds apply the rotation the other way.
 * All this relies on the cached rotation terms and inverse radii, which the whole-mask renderer
 * refreshes itself and the row renderer does not.
 */
#include "core/SxEllipse.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
inline bool isFiniteValue (double v) noexcept { return std::isfinite (v); }

double usableInnerFraction (double f) noexcept
{
    // Negated so that NaN, which fails every comparison, also becomes 0.
    if (! (f >= 0.0))
        return 0.0;
    return std::min (f, 0.999999); // 1 would divide by zero
}

// t in 0..1: 0 inside the inner core, 1 on the rim and beyond.
float falloffAt (const SxDetailEllipse& e, float px, float py, double inner) noexcept
{
    if (! isEllipseUsable (e))
        return 1.0f;
    double dx = (double) (px - e.center.x), dy = (double) (py - e.center.y);
    if (e.angle != 0.0)
    {
        // Turns the offset back by the angle. turned() applies the opposite rotation, so both must
        // keep the same sign convention.
        const double rx = e.cosAngle * dx + e.sinAngle * dy;
        const double ry = e.cosAngle * dy - e.sinAngle * dx;
        dx = rx;
        dy = ry;
    }
    const double qx = dx * e.invRadiusX, qy = dy * e.invRadiusY;
    const double q = std::sqrt (qx * qx + qy * qy);
    // Maps inner to 0 and the rim to 1: with inner 0.5, a pixel at q 0.75 gives t 0.5.
    const float t = (float) ((q - inner) / (1.0 - inner));
    if (! (t > 0.0f))
        return 0.0f;
    return std::min (t, 1.0f);
}

// Maps an offset along the ellipse's own axes to image coordinates. At a quarter turn the top
// offset (0, -r) becomes (r, 0).
SxPoint turned (const SxDetailEllipse& e, double ox, double oy) noexcept
{
    if (e.angle == 0.0)
        return { (float) (e.center.x + ox), (float) (e.center.y + oy) };
    return { (float) (e.center.x + e.cosAngle * ox - e.sinAngle * oy),
             (float) (e.center.y + e.sinAngle * ox + e.cosAngle * oy) };
}

// Hashes raw bytes in a fixed order, so moving the ellipse or reordering the calls changes the
// dither. The cached terms are left out because they derive from the angle and radii.
juce::int64 ditherSeed (const SxDetailEllipse& e, bool invert) noexcept
{
    // FNV-1a over the values that shape the mask.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h] (const void* p, size_t n)
    {
        auto* b = static_cast<const unsigned char*> (p);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    };
    mix (&e.center.x, sizeof (float));
    mix (&e.center.y, sizeof (float));
    mix (&e.radiusX, sizeof (float));
    mix (&e.radiusY, sizeof (float));
    mix (&e.angle, sizeof (double));
    mix (&e.innerFraction, sizeof (double));
    mix (&invert, sizeof (bool));
    return (juce::int64) h;
}

/** juce::Random's state after steps draws from state: its step s' = (a s + 11)
    mod 2^48, composed by squaring. */
juce::int64 randomStateAfter (juce::int64 state, uint64_t steps) noexcept
{
    constexpr uint64_t mask = 0xffffffffffffull;
    uint64_t mul = 0x5deece66dull, add = 11, accMul = 1, accAdd = 0;
    while (steps > 0)
    {
        // mul and add describe a jump of 1, 2, 4, ... draws, and the set bits of steps pick the
        // jumps to apply: 3 draws combine the jumps of 1 and 2.
        if ((steps & 1) != 0)
        {
            accMul = (accMul * mul) & mask;
            accAdd = (accAdd * mul + add) & mask;
        }
        // This needs mul from before the squaring, so it has to come first. Unsigned wrap-around
        // does not disturb the result, as 2^48 divides 2^64.
        add = ((mul + 1) * add) & mask;
        mul = (mul * mul) & mask;
        steps >>= 1;
    }
    return (juce::int64) ((accMul * (uint64_t) state + accAdd) & mask);
}

inline uint8_t ellipseMaskValue (const SxDetailEllipse& e, int x, int y, double inner, bool invert,
                                 juce::Random& dither) noexcept
{
    const float t = falloffAt (e, (float) x, (float) y, inner);
    float s = (3.0f - 2.0f * t) * t * t;
    if (invert)
        s = 1.0f - s;
    const float n = dither.nextFloat();
    return (uint8_t) std::clamp ((int) (s * 255.0f + (n - 0.5f) * 3.0f), 0, 255);
}
} // namespace

void updateEllipseRotation (SxDetailEllipse& e) noexcept
{
    const double a = isFiniteValue (e.angle) ? e.angle : 0.0;
    e.cosAngle = std::cos (a);
    e.sinAngle = std::sin (a);
    e.invRadiusX = (e.radiusX > 0.0f && isFiniteValue (e.radiusX)) ? 1.0 / (double) e.radiusX : 0.0;
    e.invRadiusY = (e.radiusY > 0.0f && isFiniteValue (e.radiusY)) ? 1.0 / (double) e.radiusY : 0.0;
}

// The cached inverse radii count too: they start at 0, so an ellipse with good radii is unusable
// until updateEllipseRotation has run.
bool isEllipseUsable (const SxDetailEllipse& e) noexcept
{
    return e.radiusX > 0.0f && e.radiusY > 0.0f && isFiniteValue (e.radiusX) && isFiniteValue (e.radiusY)
           && isFiniteValue (e.center.x) && isFiniteValue (e.center.y) && isFiniteValue (e.angle)
           && e.invRadiusX > 0.0 && e.invRadiusY > 0.0 && isFiniteValue (e.invRadiusX) && isFiniteValue (e.invRadiusY);
}

SxPoint getEllipseHandlePoint (const SxDetailEllipse& e, int kind) noexcept
{
    switch (kind)
    {
        case 0: return turned (e, 0.0, -(double) e.radiusY);
        case 1: return turned (e, (double) e.radiusX, 0.0);
        case 2: return turned (e, 0.0, (double) e.radiusY);
        case 3: return turned (e, -(double) e.radiusX, 0.0);
        default: return {};
    }
}

bool isPointInEllipse (const SxDetailEllipse& e, SxPoint point) noexcept
{
    if (! isEllipseUsable (e))
        return false;
    // t reaches 1 where q does, whatever the inner fraction, so this tests against the rim and not
    // the core.
    return falloffAt (e, point.x, point.y, usableInnerFraction ((double) (float) e.innerFraction)) < 1.0f;
}

void rescaleEllipse (SxDetailEllipse& e, SxSize to, SxSize from, int kind) noexcept
{
    float fx, fy;
    // A refused kind or size pair leaves the ellipse as it was. After a rescale the inverse radii
    // are stale until updateEllipseRotation runs.
    if (kind < 1 || kind > 4 || ! scaleFactorsBetweenSizes (to, from, kind, fx, fy))
        return;
    scalePointBetweenSizes (e.center, to, from, kind);
    e.radiusX *= fx;
    e.radiusY *= fy;
}

// Encloses the corners of the turned box, not the curve, so it can be larger than the ellipse: a
// circle of radius 10 at 45 degrees has corners about 14.1 from its centre.
SxKernelRect getEllipseBounds (const SxDetailEllipse& e) noexcept
{
    const double rx = e.radiusX, ry = e.radiusY;
    const SxPoint c[4] = { turned (e, -rx, -ry), turned (e, rx, -ry), turned (e, -rx, ry), turned (e, rx, ry) };
    return boundsOfCorners (c);
}

void renderEllipseMask (SxDetailEllipse& e, SxImageAlphaByte& mask, bool invert, bool limitToBounds)
{
    updateEllipseRotation (e);
    if (mask.values == nullptr || mask.width <= 0 || mask.height <= 0)
        return;

    // Without the bounds limit an unusable ellipse is still drawn: falloffAt gives 1 everywhere,
    // hence a mask near 255, or near 0 when inverted.
    const bool usable = isEllipseUsable (e);
    if (limitToBounds && ! usable)
        return; // an empty ellipse has no bounds to write

    SxKernelRect region = SxKernelRect::ofSize (mask.width, mask.height);
    if (limitToBounds)
    {
        region = getEllipseBounds (e);
        clipRectToBounds (region, SxKernelRect::ofSize (mask.width, mask.height));
    }

    const double inner = usableInnerFraction ((double) (float) e.innerFraction);
    // Numbers are drawn just for the pixels written, so a render limited to the bounds can get
    // other dither than a whole one.
    juce::Random dither (ditherSeed (e, invert));

    const int x0 = std::max (0, (int) region.left);
    for (int y = std::max (0, (int) region.top); y < mask.height && (float) y <= region.bottom; ++y)
    {
        uint8_t* row = mask.getLinePointer (y);
        for (int x = x0; x < mask.width && (float) x <= region.right; ++x)
            row[x] = ellipseMaskValue (e, x, y, inner, invert, dither);
    }
}

void renderEllipseMaskRows (const SxDetailEllipse& e, uint8_t* rows, int width, int height, int firstRow, int endRow,
                            bool invert)
{
    firstRow = std::max (firstRow, 0);
    endRow = std::min (endRow, height);
    if (rows == nullptr || width <= 0 || firstRow >= endRow)
        return;
    const double inner = usableInnerFraction ((double) (float) e.innerFraction);
    // One draw per pixel, row after row, from the top of the mask.
    juce::Random dither (ditherSeed (e, invert));
    // Starting at row 3 of a mask 100 wide skips 300 draws.
    if (firstRow > 0)
        dither.setSeed (randomStateAfter (dither.getSeed(), (uint64_t) firstRow * (uint64_t) width));
    for (int y = firstRow; y < endRow; ++y)
    {
        uint8_t* row = rows + (size_t) (y - firstRow) * (size_t) width;
        for (int x = 0; x < width; ++x)
            row[x] = ellipseMaskValue (e, x, y, inner, invert, dither);
    }
}
