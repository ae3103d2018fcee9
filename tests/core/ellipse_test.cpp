/*
 * Compares the ellipse functions with values worked out from the geometry itself. The tests build
 * an ellipse, refresh its cached rotation with updateEllipseRotation, then ask for handles,
 * bounds, hits or a rendered mask. A mask holds about 0 inside and 255 outside unless inverted,
 * with a smooth ramp from the inner fraction to the rim and a small dither on top, so checks
 * against computed levels allow a margin. The dither itself has to repeat exactly, because two
 * tests compare renders byte for byte.
 */
#include "core/SxEllipse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
SxDetailEllipse makeEllipse (double angle = 0.0, double inner = 0.0)
{
    SxDetailEllipse e;
    e.center = { 50, 50 };
    e.radiusX = 20;
    e.radiusY = 10;
    e.angle = angle;
    e.innerFraction = inner;
    // Must follow the angle: radiusOf reads cosAngle and sinAngle, which nothing else in this
    // helper fills in.
    updateEllipseRotation (e);
    return e;
}

// Distance from the centre in units of the radius, after turning the offset into the ellipse's own
// axes. The rim is 1: unturned, (70, 50) gives lx = 20 and 20 / 20 = 1.
double radiusOf (const SxDetailEllipse& e, int x, int y)
{
    const double dx = x - e.center.x, dy = y - e.center.y;
    const double lx = e.cosAngle * dx + e.sinAngle * dy, ly = e.cosAngle * dy - e.sinAngle * dx;
    return std::sqrt (std::pow (lx / e.radiusX, 2) + std::pow (ly / e.radiusY, 2));
}
} // namespace

TEST (Ellipse, HandlesBoundsAndHits)
{
    auto e = makeEllipse();
    // Kinds 0 to 3 run top, right, bottom, left; a kind outside that range gives (0, 0).
    const struct { int kind; float x, y; } handles[] = {
        { 0, 50, 40 }, { 1, 70, 50 }, { 2, 50, 60 }, { 3, 30, 50 }, { 4, 0, 0 }, { -1, 0, 0 },
    };
    for (auto h : handles)
    {
        const auto p = getEllipseHandlePoint (e, h.kind);
        EXPECT_FLOAT_EQ (p.x, h.x) << h.kind;
        EXPECT_FLOAT_EQ (p.y, h.y) << h.kind;
    }
    // Right and bottom are inclusive pixels: 50 + 20 = 70 is the rim, so the last column is 69.
    EXPECT_EQ (getEllipseBounds (e), (SxKernelRect { 30, 40, 69, 59 }));

    // A quarter turn carries the right handle from (70, 50) to (50, 70), so positive angles turn
    // +x towards +y.
    const auto turned = makeEllipse (juce::MathConstants<double>::halfPi);
    const auto right = getEllipseHandlePoint (turned, 1);
    EXPECT_NEAR (right.x, 50.0f, 1e-4f);
    EXPECT_NEAR (right.y, 70.0f, 1e-4f);

    // The rim itself counts as outside. (69, 59) lies within the bounds but not the ellipse: 0.95²
    // + 0.9² is about 1.71.
    const struct { float x, y; bool inside; } hits[] = {
        { 50, 50, true }, { 70, 50, false }, { 69.9f, 50, true }, { 50, 59.9f, true }, { 50, 60.1f, false }, { 69, 59, false },
    };
    for (auto h : hits)
        EXPECT_EQ (isPointInEllipse (e, { h.x, h.y }), h.inside) << h.x << "," << h.y;
    EXPECT_TRUE (isPointInEllipse (turned, { 50, 68 }));
    EXPECT_FALSE (isPointInEllipse (turned, { 68, 50 }));
}

TEST (Ellipse, Rescale)
{
    auto e = makeEllipse();
    // Kind 1 scales the axes separately, new size first: x by 2000 / 1000 = 2, y by 1.
    rescaleEllipse (e, { 2000, 1000 }, { 1000, 1000 }, 1);
    EXPECT_FLOAT_EQ (e.center.x, 100);
    EXPECT_FLOAT_EQ (e.center.y, 50);
    EXPECT_FLOAT_EQ (e.radiusX, 40);
    EXPECT_FLOAT_EQ (e.radiusY, 10);

    auto f = makeEllipse();
    rescaleEllipse (f, { 2000, 1000 }, { 1000, 1000 }, 4); // uniform by 1, centred: x shifts, radii stay
    // 50 * 1 + (2000 - 1000) / 2 = 550.
    EXPECT_FLOAT_EQ (f.center.x, 550);
    EXPECT_FLOAT_EQ (f.radiusX, 20);

    auto g = makeEllipse();
    rescaleEllipse (g, { 2000, 1000 }, { 0, 0 }, 2); // no frame: unchanged
    EXPECT_FLOAT_EQ (g.radiusX, 20);
}

TEST (Ellipse, MaskFalloffInvertAndLimit)
{
    for (double angle : { 0.0, 0.7 })
    {
        auto e = makeEllipse (angle, 0.5);
        SxImageAlphaByte mask (100, 100), inverted (100, 100);
        renderEllipseMask (e, mask, false, false);
        renderEllipseMask (e, inverted, true, false);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
            {
                const double q = radiusOf (e, x, y);
                const int v = mask.values[y * 100 + x], iv = inverted.values[y * 100 + x];
                if (q <= 0.5)
                {
                    // A level of 0 plus at most 1.5 of dither truncates to 1 or less; 255 - 1.5
                    // truncates to 253.
                    EXPECT_LE (v, 1);
                    EXPECT_GE (iv, 253);
                }
                else if (q >= 1.0)
                {
                    EXPECT_GE (v, 253);
                    EXPECT_LE (iv, 1);
                }
                else
                {
                    // Smoothstep of the falloff, within the dither.
                    const double t = (q - 0.5) / 0.5, s = (3 - 2 * t) * t * t * 255;
                    // 1.5 of dither and up to 1 of truncation make 2.5. Halfway, q = 0.75 gives t
                    // = 0.5 and s = 127.5.
                    EXPECT_NEAR (v, s, 2.6); // truncation after the +-1.5 dither
                }
            }
    }

    // Limited to the bounds: pixels outside keep their values.
    auto e = makeEllipse (0.0, 0.5);
    SxImageAlphaByte mask (100, 100);
    std::fill (mask.values, mask.values + 100 * 100, (uint8_t) 77);
    renderEllipseMask (e, mask, true, true);
    EXPECT_EQ (mask.values[10 * 100 + 10], 77);
    // Row 39 and column 70 are the first ones beyond the bounds, which catches an off-by-one in
    // the limit.
    EXPECT_EQ (mask.values[39 * 100 + 50], 77);
    EXPECT_EQ (mask.values[50 * 100 + 70], 77);
    EXPECT_GE (mask.values[50 * 100 + 50], 253);
    // The corner of the bounds is outside the ellipse (q about 1.41) yet still written, so the
    // limit is the rectangle and not the rim.
    EXPECT_LE (mask.values[40 * 100 + 30], 1);
}

TEST (Ellipse, MaskIsReproducible)
{
    auto e = makeEllipse (0.3, 0.2);
    SxImageAlphaByte a (100, 100), b (100, 100);
    renderEllipseMask (e, a, false, false);
    renderEllipseMask (e, b, false, false);
    EXPECT_EQ (0, std::memcmp (a.values, b.values, 100 * 100));

    // The dither is there (not every rim pixel equals the plain smoothstep).
    int dithered = 0;
    for (int x = 0; x < 100; ++x)
    {
        const double q = radiusOf (e, x, 50);
        // Keeps t between 0.0625 and 0.9375, away from the flat ends of the ramp.
        if (q > 0.25 && q < 0.95)
        {
            const double t = (q - 0.2) / 0.8;
            dithered += a.values[50 * 100 + x] != (int) ((3 - 2 * t) * t * t * 255);
        }
    }
    EXPECT_GT (dithered, 0);
}

TEST (Ellipse, DegenerateEllipsesAndMasks)
{
    const struct { float rx, ry, cx; double inner; } rows[] = {
        { 0, 10, 50, 0 }, { 20, 0, 50, 0 }, { -5, 10, 50, 0 }, { NAN, 10, 50, 0 }, { 20, 10, INFINITY, 0 }, { 20, 10, 50, 1.0 }, { 20, 10, 50, NAN },
    };
    for (auto r : rows)
    {
        SxDetailEllipse e;
        e.center = { r.cx, 50 };
        e.radiusX = r.rx;
        e.radiusY = r.ry;
        e.innerFraction = r.inner;
        updateEllipseRotation (e);
        const auto b = getEllipseBounds (e);
        EXPECT_TRUE (std::isfinite (b.left) && std::isfinite (b.bottom));

        SxImageAlphaByte mask (40, 30);
        std::fill (mask.values, mask.values + 40 * 30, (uint8_t) 9);
        // Only the unlimited render after this one is checked; the limited pass is here to run
        // with bounds taken from bad values.
        renderEllipseMask (e, mask, false, true);
        renderEllipseMask (e, mask, false, false); // valid values everywhere, no crash
        const bool usable = isEllipseUsable (e);
        // An unusable ellipse covers nothing, so the whole mask must read as outside.
        for (int i = 0; i < 40 * 30 && ! usable; ++i)
            ASSERT_GE (mask.values[i], 253);
    }

    auto e = makeEllipse();
    SxImageAlphaByte empty;
    renderEllipseMask (e, empty, false, false);
    renderEllipseMask (e, empty, true, true);

    // A hard inner fraction of 1: inside off, outside on.
    auto hard = makeEllipse (0.0, 1.0);
    // With an inner fraction of 1 the ramp has no width, and (q - inner) / (1 - inner) would
    // divide by zero. The two pixels have q = 0 and q = 1.5.
    SxImageAlphaByte m (100, 100);
    renderEllipseMask (hard, m, false, false);
    EXPECT_LE (m.values[50 * 100 + 50], 1);
    EXPECT_GE (m.values[50 * 100 + 80], 253);
}

TEST (Ellipse, RowRangesGiveTheBytesOfTheWholeMask)
{
    juce::Random random (77);
    for (int round = 0; round < 12; ++round)
    {
        const int w = 1 + random.nextInt (61), h = 1 + random.nextInt (47);
        SxDetailEllipse e;
        e.center = { random.nextFloat() * (float) w, random.nextFloat() * (float) h };
        // Round 0 has a zero radius, so the row form is also compared for a degenerate ellipse.
        e.radiusX = round == 0 ? 0.0f : 1.0f + random.nextFloat() * (float) w;
        e.radiusY = 1.0f + random.nextFloat() * (float) h;
        e.angle = random.nextDouble() * 3.0 - 1.5;
        e.innerFraction = random.nextDouble();
        updateEllipseRotation (e);
        const bool invert = random.nextBool();
        SxImageAlphaByte whole (w, h);
        renderEllipseMask (e, whole, invert, false);
        // The end is exclusive and at least one row is taken: with h = 10 and first = 7, end is 8
        // to 10.
        const int first = random.nextInt (h), end = first + 1 + random.nextInt (h - first);
        std::vector<uint8_t> rows ((size_t) (end - first) * (size_t) w, 7);
        // The buffer starts at row first, not row 0, while the full size and the absolute row
        // numbers are passed along. The dither must follow the absolute row, or a mask rendered in
        // bands would differ from the whole.
        renderEllipseMaskRows (e, rows.data(), w, h, first, end, invert);
        ASSERT_EQ (0, std::memcmp (rows.data(), whole.getLinePointer (first), rows.size()))
            << w << " x " << h << " rows " << first << ".." << end;
    }
}
