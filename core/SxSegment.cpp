/*
 * Stores a segment as four floats in a nested record, and tests two segments for a crossing and
 * for their distance. The crossing test runs on 64-bit integers: it puts the ends of each segment
 * into the line equation of the other and solves for the point only when neither segment lies
 * wholly on one side. The distance function asks that test first and otherwise measures from the
 * four ends in floats.
 */
#include "core/SxSegment.h"

#include "core/SxPropertySet.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Integer test coordinates are kept within +-2^19 so the products below fit
// 64 bits; pictures never come near that.
inline int64_t testCoordinate (float v) noexcept
{
    // Only NaN differs from itself; clamping would let it through, and its conversion to an
    // integer is undefined.
    if (! (v == v))
        return 0;
    // Infinities end at the limits, and the cast truncates towards zero: 3.9 gives 3 and -3.9
    // gives -3.
    return (int64_t) std::clamp (v, -524288.0f, 524288.0f);
}

// The exclusive-or is negative only when the signs differ. Zero counts as positive, so callers
// rule it out first.
inline bool sameSigns (int64_t a, int64_t b) noexcept { return (a ^ b) >= 0; }

float readFinite (const juce::PropertySet& set, const juce::String& key)
{
    const float v = getFloatProperty (set, key, 0.0f);
    return std::isfinite (v) ? v : 0.0f;
}

float pointToSegment (SxPoint p, SxPoint s1, SxPoint s2) noexcept
{
    const float dx = s2.x - s1.x, dy = s2.y - s1.y;
    // A segment of no length would divide by zero below.
    if (dx == 0.0f && dy == 0.0f)
        return distanceBetweenPoints (p, s1);
    // t is the place of the projection along the segment, 0 at s1 and 1 at s2. From (0,0) to
    // (10,0), the point (4,3) has t = 0.4 and distance 3, while (13,4) has t = 1.3 and is measured
    // to s2, giving 5.
    const float t = ((p.x - s1.x) * dx + (p.y - s1.y) * dy) / (dx * dx + dy * dy);
    if (t < 0.0f)
        return distanceBetweenPoints (p, s1);
    if (t > 1.0f)
        return distanceBetweenPoints (p, s2);
    return distanceBetweenPoints (p, { s1.x + t * dx, s1.y + t * dy });
}
} // namespace

void SxSegment::saveToPropertySet (juce::PropertySet& parent, const juce::String& key) const
{
    auto finiteOrZero = [] (float v) { return std::isfinite (v) ? v : 0.0f; };
    SxPropertySet record;
    setFloatProperty (record, "mPt1.x", finiteOrZero (mPt1.x));
    setFloatProperty (record, "mPt1.y", finiteOrZero (mPt1.y));
    setFloatProperty (record, "mPt2.x", finiteOrZero (mPt2.x));
    setFloatProperty (record, "mPt2.y", finiteOrZero (mPt2.y));
    setNestedSetProperty (parent, key, record);
}

void SxSegment::loadFromPropertySet (const juce::PropertySet& parent, const juce::String& key)
{
    SxPropertySet record;
    // Leaves before either point is assigned, so a failed read never changes half a segment.
    if (! getNestedSetProperty (parent, key, record))
        return;
    mPt1 = { readFinite (record, "mPt1.x"), readFinite (record, "mPt1.y") };
    mPt2 = { readFinite (record, "mPt2.x"), readFinite (record, "mPt2.y") };
}

bool segmentsIntersect (const SxSegment& a, const SxSegment& b, SxPoint& crossing) noexcept
{
    const int64_t x1 = testCoordinate (a.mPt1.x), y1 = testCoordinate (a.mPt1.y);
    const int64_t x2 = testCoordinate (a.mPt2.x), y2 = testCoordinate (a.mPt2.y);
    const int64_t x3 = testCoordinate (b.mPt1.x), y3 = testCoordinate (b.mPt1.y);
    const int64_t x4 = testCoordinate (b.mPt2.x), y4 = testCoordinate (b.mPt2.y);

    // a1 x + b1 y + c1 is zero on the line through a, and its sign tells the side. An end exactly
    // on the line gives 0 and does not rule out a crossing.
    const int64_t a1 = y2 - y1, b1 = x1 - x2, c1 = x2 * y1 - x1 * y2;
    const int64_t r3 = a1 * x3 + b1 * y3 + c1, r4 = a1 * x4 + b1 * y4 + c1;
    if (r3 != 0 && r4 != 0 && sameSigns (r3, r4))
        return false;

    const int64_t a2 = y4 - y3, b2 = x3 - x4, c2 = x4 * y3 - x3 * y4;
    const int64_t r1 = a2 * x1 + b2 * y1 + c2, r2 = a2 * x2 + b2 * y2 + c2;
    if (r1 != 0 && r2 != 0 && sameSigns (r1, r2))
        return false;

    // Parallel lines have no single crossing point, even when the segments overlap; crossing stays
    // untouched.
    const int64_t denom = a1 * b2 - a2 * b1;
    if (denom == 0)
        return false;

    // Rounded to the nearest pixel, as the integer test does.
    const int64_t offset = (denom < 0 ? -denom : denom) / 2;
    // Half the divisor is added away from zero before the division. The diagonals (0,0)-(3,3) and
    // (0,3)-(3,0) give num = -27 and denom = -18, so x = (-27 - 9) / -18 = 2 for a true 1.5.
    int64_t num = b1 * c2 - b2 * c1;
    const int64_t x = (num < 0 ? num - offset : num + offset) / denom;
    num = a2 * c1 - a1 * c2;
    const int64_t y = (num < 0 ? num - offset : num + offset) / denom;
    crossing = { (float) x, (float) y };
    return true;
}

float distanceBetweenSegments (const SxSegment& a, const SxSegment& b) noexcept
{
    SxPoint crossing;
    if (segmentsIntersect (a, b, crossing))
        return 0.0f;
    // The shortest distance between segments that do not cross always involves an end of one of
    // them, so four measurements suffice. The starting value is also the upper limit.
    float d = 65535.0f;
    d = std::min (d, pointToSegment (a.mPt1, b.mPt1, b.mPt2));
    d = std::min (d, pointToSegment (a.mPt2, b.mPt1, b.mPt2));
    d = std::min (d, pointToSegment (b.mPt1, a.mPt1, a.mPt2));
    d = std::min (d, pointToSegment (b.mPt2, a.mPt1, a.mPt2));
    return d;
}
