/*
 * Checks placements, points and segments: mapping between pixels and a placement's unit square,
 * scaling between image sizes, and storing in property sets. The row mappings are held to the
 * point mapping placementToLocal bit for bit, so a faster path may not round differently. Several
 * of those tests write the mapping terms of a SxTransform directly after updateCorners, since a
 * later call would derive them afresh. The stored records are also fed missing, broken and
 * non-finite values, which have to come out finite.
 */
#include "core/SxCpu.h"
#include "core/SxGeometry.h"
#include "core/SxPlacement.h"
#include "core/SxPropertySet.h"
#include "core/SxSegment.h"
#include "core/SxTransform.h"
#include "core/SxTransformAvx2.h"
#include "core/SxTransformAvx512.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

namespace
{
SxTransform makeTransform (float cx, float cy, float w, float h, double angle = 0.0)
{
    SxTransform t;
    t.center = { cx, cy };
    t.size = { w, h };
    t.orientation = angle;
    // Comes last, because the corners and the mapping terms the tests read are derived from the
    // fields set above.
    t.updateCorners();
    return t;
}

void expectPoint (SxPoint p, float x, float y, float tol = 1e-4f)
{
    EXPECT_NEAR (p.x, x, tol);
    EXPECT_NEAR (p.y, y, tol);
}

// A nested record written by hand, as a hostile or older file would hold it.
void putRecord (juce::PropertySet& parent, const juce::String& key, std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    // The values are stored as the text given, so strings such as "nan" or "1e39" reach the loader
    // unaltered.
    SxPropertySet record;
    for (auto& p : pairs)
        record.setValue (p.first, p.second);
    setNestedSetProperty (parent, key, record);
}
} // namespace

TEST (Transform, CornersMappingAndBounds)
{
    const auto t = makeTransform (50, 40, 20, 10);
    // Corners run down the left side, then down the right: 0 is left top, 1 left bottom, 2 right
    // top, 3 right bottom. Left is 50 - 20 / 2 = 40 and top 40 - 10 / 2 = 35.
    expectPoint (t.corners[0], 40, 35);
    expectPoint (t.corners[1], 40, 45);
    expectPoint (t.corners[2], 60, 35);
    expectPoint (t.corners[3], 60, 45);
    // A plain rectangle leaves these terms at zero, so the mapping has no perspective divide to
    // speak of.
    EXPECT_EQ (t.k0, 0.0f);
    EXPECT_EQ (t.k1, 0.0f);
    EXPECT_EQ (t.k2, 0.0f);

    // (55 - 40) / 20 and (42.5 - 35) / 10 are both 0.75. Both functions change their arguments in
    // place, so the second call undoes the first.
    float x = 55, y = 42.5f;
    placementToLocal (t, x, y);
    EXPECT_FLOAT_EQ (x, 0.75f);
    EXPECT_FLOAT_EQ (y, 0.75f);
    placementFromLocal (t, x, y);
    EXPECT_FLOAT_EQ (x, 55.0f);
    EXPECT_FLOAT_EQ (y, 42.5f);

    const auto b = getPlacementBounds (t);
    // Right and bottom are the last pixels covered, one less than the edges at 60 and 45.
    EXPECT_EQ (b, (SxKernelRect { 40, 35, 59, 44 }));

    // Kinds 0 to 3 are the corners in their stored order, then 4 to 7 the middles of the top,
    // bottom, left and right sides. This numbering differs from the ellipse's handles.
    const struct { int kind; float x, y; } handles[] = {
        { 0, 40, 35 }, { 3, 60, 45 }, { 4, 50, 35 }, { 5, 50, 45 }, { 6, 40, 40 }, { 7, 60, 40 },
    };
    for (auto h : handles)
        expectPoint (getPlacementHandlePoint (t, h.kind), h.x, h.y);

    const auto r = makeTransform (50, 40, 20, 10, juce::MathConstants<double>::halfPi);
    // The corner's offset (-10, -5) becomes (-5, 10). A positive orientation therefore turns +x
    // towards -y, the opposite of the ellipse's angle.
    expectPoint (r.corners[0], 45, 50);
    // Every corner maps to its unit-square corner, rotated or not.
    const float unit[4][2] = { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 } };
    for (double angle : { 0.0, 0.3, juce::MathConstants<double>::halfPi, -2.0 })
    {
        const auto q = makeTransform (12, -7, 30, 8, angle);
        for (int i = 0; i < 4; ++i)
        {
            float u = q.corners[i].x, v = q.corners[i].y;
            placementToLocal (q, u, v);
            EXPECT_NEAR (u, unit[i][0], 1e-4f);
            EXPECT_NEAR (v, unit[i][1], 1e-4f);
        }
    }
}

TEST (Transform, RowMappingEqualsThePointMapping)
{
    // Includes a zero width, where both forms must give the same "nowhere" result, and a centre at
    // 1e8, where neighbouring floats are 8 apart and pixel steps get lost in rounding.
    std::vector<SxTransform> cases = {
        makeTransform (31, 22, 40, 19, 0.52),       makeTransform (12, -7, 30, 8, -2.0),
        makeTransform (700, 400, 1400, 900, 0.0),   makeTransform (5, 5, 0, 10),
        makeTransform (1.0e8f, -1.0e8f, 5, 5, 1.0), makeTransform (3, 3, 1e-6f, 2, 0.1)
    };
    // Uneven quads: denominators other than 1, one of them passing through 0.
    for (float k : { 0.37f, -0.05f, -1.0f / 17.0f })
    {
        auto t = makeTransform (20, 10, 24, 12, 0.2);
        // Written after updateCorners has run, and it is not run again, so the uneven terms stay
        // in place for the mapping.
        t.k1 = k;
        t.k2 = -k * 0.5f;
        cases.push_back (t);
    }
    // Exactly affine quads (turned, far off, too big for a float) and ones
    // where only one of the two denominators is exactly 1.
    for (auto [k1, k2] : { std::pair { 0.0f, 0.0f }, std::pair { -0.0f, 0.0f }, std::pair { 0.0f, 0.25f },
                           std::pair { 1.0e-8f, 0.0f } })
        for (auto t : { makeTransform (20, 10, 24, 12, 0.7), makeTransform (-3.0e6f, 9, 0.01f, 3, 2.5),
                        makeTransform (0, 0, 1.0e-30f, 1.0e-30f, 0.3) })
        {
            t.k1 = k1;
            t.k2 = k2;
            cases.push_back (t);
            // Close to the largest float, about 3.4e38, so a factor above roughly 1.13 overflows
            // to infinity. Each transform is tested both before and after this change.
            t.invB = 3.0e38f;
            t.invW = 3.0e38f;
            cases.push_back (t);
        }
    // Unturned quads, whose u divisor is the same along a row: the tiny k1
    // that rounding leaves a centred working-size placement, larger ones, a
    // divisor through 0, with v dividing by exactly 1 or not.
    for (float k1 : { -1.1920929e-7f, 1.0e-8f, 0.37f, -1.0f / 17.0f, -0.1f })
        for (float k2 : { 0.0f, 0.25f })
            for (auto t : { makeTransform (650.5f, 433.5f, 1294.5f, 862.7f, 0.0), makeTransform (20, 10, 24, 12, 0.0),
                            makeTransform (-3.0e6f, 9, 0.01f, 3, 0.0) })
            {
                t.k1 = k1;
                t.k2 = k2;
                cases.push_back (t);
            }
    for (const auto& t : cases)
        for (int x0 : { -40, -3, 0, 17 })
            for (int y : { -9, 0, 6, 23 })
                for (int count : { 0, 1, 3, 4, 7, 61 })
                {
                    // For a count of 0 both vectors are empty, so the row form gets pointers it
                    // must not write through.
                    std::vector<float> u ((size_t) count), v ((size_t) count);
                    placementRowToLocal (t, x0, y, count, u.data(), v.data());
                    for (int i = 0; i < count; ++i)
                    {
                        // placementToLocal works in place: the pixel goes in and its u and v come
                        // out of the same variables.
                        float pu = (float) (x0 + i), pv = (float) y;
                        placementToLocal (t, pu, pv);
                        // Compared as bytes, so infinities, NaN and the sign of zero have to agree
                        // as well.
                        ASSERT_EQ (0, std::memcmp (&pu, &u[(size_t) i], 4))
                            << x0 + i << "," << y << " u " << u[(size_t) i];
                        ASSERT_EQ (0, std::memcmp (&pv, &v[(size_t) i], 4))
                            << x0 + i << "," << y << " v " << v[(size_t) i];
                    }
                }
}

TEST (Transform, RowMappingEqualsThePointMappingOverAWholeWorkingSizeMask)
{
    // Every pixel of the rows a new edge's placement maps, unturned and a
    // little turned: a million quotients, each rounded as the point mapping does.
    for (double turn : { 0.0, 0.05 })
        for (float k1 : { -1.1920929e-7f, 0.003f })
        {
            auto t = makeTransform (650.5f, 433.5f, 1294.5f, 862.7f, turn);
            t.k1 = k1;
            // Each of the four combinations maps 1301 * 867 = 1,127,967 pixels, enough to meet
            // rare roundings that a handful of rows would miss.
            std::vector<float> u (1301), v (1301);
            for (int y = 0; y < 867; ++y)
            {
                placementRowToLocal (t, 0, y, 1301, u.data(), v.data());
                for (int x = 0; x < 1301; ++x)
                {
                    float pu = (float) x, pv = (float) y;
                    placementToLocal (t, pu, pv);
                    ASSERT_EQ (0, std::memcmp (&pu, &u[(size_t) x], 4)) << x << "," << y << " turn " << turn;
                    ASSERT_EQ (0, std::memcmp (&pv, &v[(size_t) x], 4)) << x << "," << y << " turn " << turn;
                }
            }
        }

    // Unturned mappings where s times the reciprocal of the row's divisor
    // rounds to another float than the quotient does (t, k1, s at pixel (1, 1)).
    const struct
    {
        // Hexadecimal literals fix the exact bits; a value rounded in decimal could lose the very
        // case being tested.
        float t, k1, s;
    } edges[] = { { 0x1.e4e50cp-2f, -0x1.766d1p-11f, 0x1.53997p-4f },
                  { 0x1.03dc48p-1f, -0x1.57b562p-12f, 0x1.0429ep-2f } };
    for (const auto& e : edges)
    {
        SxTransform t = makeTransform (10, 10, 10, 10);
        // Origin 0 and a unit axis make the pixel offset itself the input, so that s and t enter
        // the mapping unaltered. updateCorners must not run after this.
        t.origin = { 0.0f, 0.0f };
        t.axisU = { 1.0f, 0.0f };
        t.invW = e.s;
        t.invB = e.t;
        t.k0 = 0.0f;
        t.k1 = e.k1;
        t.k2 = 0.0f;
        std::vector<float> u (16), v (16);
        // Starting at -3 puts pixel (1, 1) at index 4, inside a vector rather than in the
        // remainder.
        placementRowToLocal (t, -3, 1, 16, u.data(), v.data());
        for (int i = 0; i < 16; ++i)
        {
            float pu = (float) (i - 3), pv = 1.0f;
            placementToLocal (t, pu, pv);
            ASSERT_EQ (0, std::memcmp (&pu, &u[(size_t) i], 4)) << i - 3 << " u " << u[(size_t) i] << " " << pu;
            ASSERT_EQ (0, std::memcmp (&pv, &v[(size_t) i], 4)) << i - 3;
        }
    }
}

TEST (Transform, SixteenPixelRowMappingEqualsTheEightPixelOne)
{
    // The eight-pixel form is called below without a check of its own, since processors with
    // AVX-512 have AVX2 too.
    if (! sx::cpuHasAvx512Vbmi())
        GTEST_SKIP() << "no AVX-512 here";
    // Turned and unturned, at scales near 1, exactly affine, a divisor through
    // 0, and the rows above whose reciprocal rounds some u otherwise: at
    // x0 = -3, -12, -15 and -20 that pixel falls in either half of a group of
    // sixteen, or in the part the eight-pixel form leaves to the plain one.
    std::vector<SxTransform> cases;
    for (double turn : { 0.0, 0.05, -2.0 })
        for (float k1 : { 0.0f, -1.1920929e-7f, 0.003f, -1.0f / 17.0f })
            for (float k2 : { 0.0f, 0.25f })
            {
                auto t = makeTransform (650.5f, 433.5f, 0.995f * 1301, 0.995f * 867, turn);
                t.k1 = k1;
                t.k2 = k2;
                cases.push_back (t);
            }
    auto pinned = makeTransform (20, 10, 24, 12, 0.0);
    pinned.k1 = 0.37f;
    // Makes u overflow for an unturned placement whose divisor changes from row to row.
    pinned.invW = 3.0e38f;
    cases.push_back (pinned);
    for (auto [tt, k1, s] : { std::tuple { 0x1.e4e50cp-2f, -0x1.766d1p-11f, 0x1.53997p-4f },
                              std::tuple { 0x1.03dc48p-1f, -0x1.57b562p-12f, 0x1.0429ep-2f } })
    {
        SxTransform t = makeTransform (10, 10, 10, 10);
        t.origin = { 0.0f, 0.0f };
        t.axisU = { 1.0f, 0.0f };
        t.invW = s;
        t.invB = tt;
        t.k0 = t.k2 = 0.0f;
        t.k1 = k1;
        cases.push_back (t);
    }
    // Two floats longer than the longest row: one for the shifted start and one for the marker
    // behind the end.
    std::vector<float> u (1303), v (1303), eightU (1301), eightV (1301);
    // The delicate pixel x = 1 falls at index 1 - x0: 4 and 13 in the two halves of the first
    // group of sixteen, 16 and 21 in the second group. With a count of 17, index 16 is what the
    // eight-pixel form leaves over.
    for (const auto& t : cases)
        for (int x0 : { -3, -12, -15, -20, 0, 617 })
            for (int y : { 1, 0, 433, 866 })
                for (int count : { 0, 1, 15, 16, 17, 31, 33, 100, 1301 })
                    // Rows that start one float past a vector's alignment too.
                    for (int at : { 0, 1 })
                    {
                        // Refilled before each call, so that a write past the end shows against
                        // the marker value 7.
                        std::fill (u.begin(), u.end(), 7.0f);
                        std::fill (v.begin(), v.end(), 7.0f);
                        // This form must finish the whole row itself and report the full count,
                        // whatever the remainder.
                        ASSERT_EQ (sx::detail::placementRowToLocalAvx512 (t, x0, y, count, &u[at], &v[at]), count);
                        // The eight-pixel form may stop early and returns how far it got. The loop
                        // after it completes the row with the point mapping, as a caller would.
                        const int done = sx::detail::placementRowToLocalAvx2 (t, x0, y, count, &eightU[0], &eightV[0]);
                        for (int i = done; i < count; ++i)
                        {
                            eightU[(size_t) i] = (float) (x0 + i);
                            eightV[(size_t) i] = (float) y;
                            placementToLocal (t, eightU[(size_t) i], eightV[(size_t) i]);
                        }
                        ASSERT_EQ (0, std::memcmp (&u[at], eightU.data(), (size_t) count * 4))
                            << x0 << "," << y << " count " << count << " turn " << t.orientation << " k1 " << t.k1;
                        ASSERT_EQ (0, std::memcmp (&v[at], eightV.data(), (size_t) count * 4))
                            << x0 << "," << y << " count " << count << " turn " << t.orientation << " k1 " << t.k1;
                        // Both markers behind the row must still be 7, which sums to 14.
                        ASSERT_EQ (u[(size_t) (at + count)] + v[(size_t) (at + count)], 14.0f) << "past the row";
                    }
}

TEST (Transform, DegenerateSizesMapNowhere)
{
    for (auto s : { SxSize { 0, 10 }, SxSize { 10, 0 }, SxSize { NAN, 10 }, SxSize { INFINITY, 1 } })
    {
        auto t = makeTransform (5, 5, s.width, s.height);
        EXPECT_TRUE (t.isDegenerate());
        // This is the placement's centre, which would map to (0.5, 0.5) if the size were valid.
        // The answer of -1 lies outside the unit square, so a caller testing for 0 to 1 sees a
        // miss.
        float u = 5, v = 5;
        placementToLocal (t, u, v);
        EXPECT_EQ (u, -1.0f);
        EXPECT_EQ (v, -1.0f);
        for (auto& c : t.corners)
        {
            EXPECT_TRUE (std::isfinite (c.x));
            EXPECT_TRUE (std::isfinite (c.y));
        }
        const auto b = getPlacementBounds (t);
        EXPECT_TRUE (std::isfinite (b.left) && std::isfinite (b.right));
    }
    auto t = makeTransform (NAN, 3, 10, 10, INFINITY);
    EXPECT_TRUE (t.isDegenerate());
    // The NaN in x becomes 0 while the valid y of 3 is kept. The corner sits on that centre
    // although the size is 10 by 10, so one bad field collapses the whole placement.
    expectPoint (t.corners[2], 0, 3);
}

TEST (Geometry, ScalePointBetweenSizes)
{
    // From 200 x 100 to 400 x 100 the factors are 2 and 1. Kind 1 uses both, 2 the larger for both
    // axes, 3 the smaller, and 4 the smaller plus centring: 100 + (400 - 200) / 2 = 200. Other
    // kinds leave the point alone.
    const struct { int kind; float x, y; } rows[] = {
        { 1, 200, 50 }, { 2, 200, 100 }, { 3, 100, 50 }, { 4, 200, 50 }, { 0, 100, 50 }, { 9, 100, 50 },
    };
    for (auto r : rows)
    {
        SxPoint p { 100, 50 };
        scalePointBetweenSizes (p, { 400, 100 }, { 200, 100 }, r.kind);
        expectPoint (p, r.x, r.y);
    }
    SxPoint p { 3, 4 };
    scalePointBetweenSizes (p, { 400, 100 }, { 0, 0 }, 1); // no frame: unchanged
    expectPoint (p, 3, 4);

    auto t = makeTransform (100, 50, 10, 20);
    // The size follows the same factor as the centre, here the larger one, 2.
    t.rescale ({ 400, 100 }, { 200, 100 }, 2);
    expectPoint (t.center, 200, 100);
    EXPECT_FLOAT_EQ (t.size.width, 20);
    EXPECT_FLOAT_EQ (t.size.height, 40);

    EXPECT_FLOAT_EQ (distanceBetweenPoints ({ 0, 0 }, { 3, 4 }), 5.0f);
    // The length is 5, so 3 and 4 become 0.6 and 0.8.
    float v[3] = { 3, 0, 4 };
    normalizeVector3 (v);
    EXPECT_FLOAT_EQ (v[0], 0.6f);
    EXPECT_FLOAT_EQ (v[2], 0.8f);

    // The centre is the midpoint of the two touches, (10 + 30) / 2 and (20 + 0) / 2, and a scale
    // left from an earlier gesture is reset to 1.
    SxPinchGesture g;
    g.scale = 3;
    initPinchGestureState (g, { 10, 20 }, { 30, 0 });
    expectPoint (g.center, 20, 10);
    EXPECT_EQ (g.scale, 1.0f);
}

TEST (Placement, StoredRecordRoundTrips)
{
    SxPropertySet parent;
    SxPlacement p;
    p.center = { 1000, 500 };
    p.size = { 300, 200 };
    p.orientation = 0.25;
    p.selected = true;
    // Values are stored in a 1000-unit frame, independent of the image size: x is 1000 / 2000 *
    // 1000 = 500 and the width 300 / 2000 * 1000 = 150.
    p.saveToPropertySet (parent, "placement", { 2000, 1000 }, 1);

    SxPropertySet record;
    ASSERT_TRUE (getNestedSetProperty (parent, "placement", record));
    EXPECT_EQ (record.getValue ("transform.center.x"), "500");
    EXPECT_EQ (record.getValue ("transform.center.y"), "500");
    EXPECT_EQ (record.getValue ("transform.scale.x"), "150");
    EXPECT_EQ (record.getValue ("isSelected"), "1");
    // The comparison is ordered, so a change in the order of writing fails as well as a missing
    // key.
    const juce::StringArray keys { "origImageSize.x", "origImageSize.y", "transform.center.x", "transform.center.y",
                                   "transform.scale.x", "transform.scale.y", "transform.orientation", "isSelected" };
    EXPECT_EQ (record.getAllProperties().getAllKeys(), keys);

    SxPlacement q;
    // Loading into an image of another size scales the record to it: 500 * 4000 / 1000 = 2000 and
    // 150 * 4 = 600.
    q.loadFromPropertySet (parent, "placement", { 4000, 2000 }, 1);
    expectPoint (q.center, 2000, 1000);
    EXPECT_FLOAT_EQ (q.size.width, 600);
    EXPECT_FLOAT_EQ (q.size.height, 400);
    EXPECT_NEAR (q.orientation, 0.25, 1e-6);
    EXPECT_TRUE (q.selected);
    expectPoint (q.corners[3], getPlacementHandlePoint (q, 3).x, getPlacementHandlePoint (q, 3).y); // corners updated
    EXPECT_FALSE (q.isDegenerate());

    // Kinds 2 to 4 with the original image size: fit, centred.
    putRecord (parent, "fit", { { "origImageSize.x", "1000" }, { "origImageSize.y", "500" },
                                { "transform.center.x", "500" }, { "transform.center.y", "250" },
                                { "transform.scale.x", "100" }, { "transform.scale.y", "50" } });
    SxPlacement f;
    // The smaller factor, min(2000 / 1000, 2000 / 500) = 2, is used, and y is centred: 250 * 2 +
    // (2000 - 1000) / 2 = 1000. Without the original size, kind 2 takes the larger factor and does
    // not centre, as the table below shows.
    f.loadFromPropertySet (parent, "fit", { 2000, 2000 }, 2);
    expectPoint (f.center, 1000, 1000);
    EXPECT_FLOAT_EQ (f.size.width, 200);
    EXPECT_FALSE (f.selected);

    // Without the original size the values are in the 1000-unit frame.
    putRecord (parent, "frame", { { "transform.center.x", "500" }, { "transform.center.y", "500" },
                                  { "transform.scale.x", "100" }, { "transform.scale.y", "100" } });
    // From 1000 x 1000 to 2000 x 500 the factors are 2 and 0.5. Kind 4 takes 0.5 and centres: 500
    // * 0.5 + (2000 - 500) / 2 = 1000. Kind 7 is unknown, so the values stay as stored.
    const struct { int kind; float cx, cy, w; } rows[] = {
        { 1, 1000, 250, 200 }, { 2, 1000, 1000, 200 }, { 3, 250, 250, 50 }, { 4, 1000, 250, 50 }, { 7, 500, 500, 100 },
    };
    for (auto r : rows)
    {
        SxPlacement k;
        k.loadFromPropertySet (parent, "frame", { 2000, 500 }, r.kind);
        expectPoint (k.center, r.cx, r.cy);
        EXPECT_FLOAT_EQ (k.size.width, r.w) << r.kind;
    }
}

TEST (Placement, MissingAndHostileRecords)
{
    SxPropertySet parent;
    SxPlacement p;
    // Set beforehand to show that loading a missing record clears the old values. SxSegment
    // behaves differently and keeps its own.
    p.center = { 5, 5 };
    p.loadFromPropertySet (parent, "absent", { 100, 100 }, 2); // zeros: size 0 at the origin
    expectPoint (p.center, 0, 0);
    EXPECT_EQ (p.size.width, 0.0f);
    EXPECT_TRUE (p.isDegenerate());

    parent.setValue ("broken", "<plist><dict"); // not XML
    p.loadFromPropertySet (parent, "broken", { 100, 100 }, 2);
    EXPECT_EQ (p.size.width, 0.0f);

    // "1e39" is a valid number but beyond the range of a float, so it would turn infinite when
    // narrowed. The original size holds a zero and an infinity, both of which are unusable in a
    // scale factor.
    putRecord (parent, "hostile", { { "origImageSize.x", "0" }, { "origImageSize.y", "inf" },
                                    { "transform.center.x", "nan" }, { "transform.center.y", "1e39" },
                                    { "transform.scale.x", "-inf" }, { "transform.scale.y", "12" },
                                    { "transform.orientation", "nan" }, { "isSelected", "banana" } });
    // Kind 1 scales the axes separately while 2 and 4 fit by one factor, so the bad values travel
    // through different arithmetic.
    for (int kind : { 1, 2, 4 })
    {
        SxPlacement h;
        h.loadFromPropertySet (parent, "hostile", { 800, 600 }, kind);
        EXPECT_TRUE (std::isfinite (h.center.x) && std::isfinite (h.center.y));
        EXPECT_TRUE (std::isfinite (h.size.width) && std::isfinite (h.size.height));
        EXPECT_TRUE (std::isfinite (h.orientation));
        EXPECT_FALSE (h.selected);
        for (auto& c : h.corners)
            EXPECT_TRUE (std::isfinite (c.x) && std::isfinite (c.y));
    }

    // A zero image size writes 0 rather than "inf".
    SxPlacement z;
    z.center = { 10, 10 };
    z.saveToPropertySet (parent, "zero", { 0, 0 }, 1);
    SxPropertySet record;
    ASSERT_TRUE (getNestedSetProperty (parent, "zero", record));
    // Dividing by a width of 0 would otherwise give infinity, as the centre is at 10.
    EXPECT_EQ (record.getValue ("transform.center.x"), "0");
    EXPECT_EQ (record.getValue ("transform.scale.y"), "0");
}

TEST (Placement, RemapBetweenFrames)
{
    auto source = makeTransform (50, 50, 100, 100);
    auto target = makeTransform (300, 200, 200, 50, 0.5);
    SxPlacement p;
    p.center = { 75, 25 }; // (0.75, 0.25) in the source
    p.size = { 10, 10 };
    p.orientation = 0.1;
    // The target comes first. The size scales by the ratio of the frames, 200 / 100 = 2 and 50 /
    // 100 = 0.5, and the target's turn is added: 0.1 + 0.5 = 0.6.
    p.remapBetween (target, source);
    EXPECT_FLOAT_EQ (p.size.width, 20);
    EXPECT_FLOAT_EQ (p.size.height, 5);
    EXPECT_NEAR (p.orientation, 0.6, 1e-9);
    // Mapping the new centre back into the target must give the fractions it had in the source,
    // which checks the position without working out the turned coordinates by hand.
    float u = p.center.x, v = p.center.y;
    placementToLocal (target, u, v);
    EXPECT_NEAR (u, 0.75f, 1e-4f);
    EXPECT_NEAR (v, 0.25f, 1e-4f);
    EXPECT_FALSE (p.isDegenerate());

    SxPlacement q;
    q.center = { 4, 4 };
    // A source of zero size has no inverse, so the centre must stay where it was; of the size,
    // only a finite width is required.
    q.remapBetween (target, makeTransform (0, 0, 0, 0)); // no source frame
    expectPoint (q.center, 4, 4);
    EXPECT_TRUE (std::isfinite (q.size.width));
}

TEST (Segment, IntersectionsAndDistances)
{
    // In the last row the lines meet at (1.5, 0.5), which rounds to (2, 1). In the fourth they
    // would meet at (6, 6), beyond the end of the first segment at (4, 4).
    const struct { SxSegment a, b; bool crosses; float x, y; } rows[] = {
        { { { 0, 0 }, { 10, 10 } }, { { 0, 10 }, { 10, 0 } }, true, 5, 5 },
        { { { 0, 0 }, { 10, 0 } }, { { 0, 3 }, { 10, 3 } }, false, 0, 0 },   // parallel
        { { { 0, 0 }, { 10, 0 } }, { { 5, 0 }, { 5, 5 } }, true, 5, 0 },     // touching counts
        { { { 0, 0 }, { 4, 4 } }, { { 6, 0 }, { 6, 9 } }, false, 0, 0 },     // would cross beyond the end
        { { { 0, 0 }, { 3, 1 } }, { { 0, 1 }, { 3, 0 } }, true, 2, 1 },      // rounded to whole pixels
    };
    for (auto& r : rows)
    {
        SxPoint p { -99, -99 };
        EXPECT_EQ (segmentsIntersect (r.a, r.b, p), r.crosses);
        if (r.crosses)
            expectPoint (p, r.x, r.y);
    }
    EXPECT_FLOAT_EQ (distanceBetweenSegments (rows[1].a, rows[1].b), 3.0f);
    EXPECT_FLOAT_EQ (distanceBetweenSegments (rows[0].a, rows[0].b), 0.0f);
    // Both segments are single points, so the distance must come out without dividing by their
    // zero length.
    EXPECT_FLOAT_EQ (distanceBetweenSegments ({ { 0, 0 }, { 0, 0 } }, { { 3, 4 }, { 3, 4 } }), 5.0f);
    SxPoint p;
    // Either answer is accepted here; what may not happen is a reported crossing whose x is not
    // finite.
    EXPECT_FALSE (segmentsIntersect ({ { NAN, 1e30f }, { -1e30f, NAN } }, { { 0, 0 }, { 1, 1 } }, p) && ! std::isfinite (p.x));

    SxPropertySet parent;
    SxSegment s { { 1.5f, -2 }, { 1234.5678f, 0.1f } };
    s.saveToPropertySet (parent, "seg");
    SxSegment back;
    back.loadFromPropertySet (parent, "seg");
    expectPoint (back.mPt1, 1.5f, -2);
    expectPoint (back.mPt2, 1234.57f, 0.1f, 1e-3f); // six significant digits

    SxSegment unchanged { { 7, 7 }, { 8, 8 } };
    // A missing record leaves the segment as it is, unlike a placement, which is set to zeros.
    unchanged.loadFromPropertySet (parent, "nothing");
    expectPoint (unchanged.mPt2, 8, 8);

    // A record that exists replaces all four coordinates. The two bad ones become 0, and so do
    // mPt1.y and mPt2.x, which are absent from it, instead of keeping 7 and 8.
    putRecord (parent, "bad", { { "mPt1.x", "nan" }, { "mPt2.y", "inf" } });
    unchanged.loadFromPropertySet (parent, "bad");
    expectPoint (unchanged.mPt1, 0, 0);
    expectPoint (unchanged.mPt2, 0, 0);
}
