/*
 * Checks easeValue, which takes a curve type, a time t, a start value b, a change c and a duration
 * d, and returns the value at that time. The tests cover what the curves have in common, namely
 * their end points, then single values inside the duration, and lastly behaviour peculiar to some
 * curves. Types outside the known set have a result of their own.
 */
#include "ui/kit/animation/Easing.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
constexpr int allCurves[] = { sineIn, sineOut, sineInOut, quadIn, quadOut, quadInOut, circIn, circOut, circInOut,
                              backIn, backOut, backInOut, elasticIn, elasticOut, elasticInOut, bounceIn,
                              bounceOut, bounceInOut };
} // namespace

TEST (Easing, EveryCurveStartsAtBAndEndsAtBPlusC)
{
    // Ties the list to the expected count, so a curve dropped from it by accident stops the build
    // and does not silently go untested.
    static_assert (sizeof (allCurves) / sizeof (allCurves[0]) == 18, "eighteen curves");

    for (int type : allCurves)
    {
        SCOPED_TRACE (type);
        EXPECT_NEAR (easeValue (type, 0.0f, 10.0f, 90.0f, 300.0f), 10.0f, 1.0e-3f);
        // At t = d the result is b + c, here 10 + 90 = 100; c is a change and not the final value.
        EXPECT_NEAR (easeValue (type, 300.0f, 10.0f, 90.0f, 300.0f), 100.0f, 1.0e-3f);
        EXPECT_NEAR (easeValue (type, 1.0f, -5.0f, -20.0f, 1.0f), -25.0f, 1.0e-4f); // negative change, d = 1
    }
}

TEST (Easing, ValuesInsideTheDuration)
{
    // Reference values worked out from the curve formulas (b = 0, c = 100, d = 100).
    struct Case { int type; float t; float expected; };
    // quadIn at a quarter of the time gives 100 * 0.25 * 0.25 = 6.25. The in and out forms mirror
    // each other: bounceIn at 50 is 100 - 76.5625 = 23.4375. Back and elastic curves leave the
    // range from 0 to 100, so callers must accept values such as -8.77 or 108.77.
    const Case cases[] = {
        { sineIn, 50.0f, 29.289322f },     { sineOut, 50.0f, 70.710678f },   { sineInOut, 25.0f, 14.644661f },
        { quadIn, 25.0f, 6.25f },          { quadOut, 25.0f, 43.75f },       { quadInOut, 25.0f, 12.5f },
        { quadInOut, 75.0f, 87.5f },       { circIn, 50.0f, 13.397460f },    { circOut, 50.0f, 86.602540f },
        { circInOut, 25.0f, 6.698730f },   { circInOut, 75.0f, 93.301270f }, { backIn, 50.0f, -8.769750f },
        { backOut, 50.0f, 108.769750f },   { backInOut, 25.0f, -9.968184f }, { elasticIn, 50.0f, -1.5625f },
        { elasticOut, 50.0f, 101.5625f },  { elasticInOut, 25.0f, 1.196944f }, { bounceIn, 50.0f, 23.4375f },
        { bounceOut, 50.0f, 76.5625f },    { bounceOut, 95.0f, 98.453125f },    { bounceInOut, 25.0f, 11.71875f },
        { bounceInOut, 75.0f, 88.28125f },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << tc.type << " t " << tc.t);
        EXPECT_NEAR (easeValue (tc.type, tc.t, 0.0f, 100.0f, 100.0f), tc.expected, 2.0e-3f);
    }
}

TEST (Easing, InOutCurvesMeetAtHalfway)
{
    for (int type : { sineInOut, quadInOut, circInOut, backInOut, bounceInOut })
    {
        SCOPED_TRACE (type);
        // Just before halfway circInOut is still about 0.32 below 50, although only 0.001 of time
        // remains. That is why the joint is allowed 0.5 while the value at 50 is held to 0.001.
        const float below = easeValue (type, 49.999f, 0.0f, 100.0f, 100.0f);
        const float at = easeValue (type, 50.0f, 0.0f, 100.0f, 100.0f);
        EXPECT_NEAR (at, 50.0f, 1.0e-3f);
        EXPECT_NEAR (below, at, 0.5f); // circInOut is steep at the joint
    }
}

TEST (Easing, BackOutOvershootsBeforeSettling)
{
    float highest = 0.0f;
    // Samples every tenth step, including halfway, where backOut stands near 108.8.
    for (int t = 0; t <= 300; t += 10)
        highest = std::max (highest, easeValue (backOut, (float) t, 0.0f, 100.0f, 300.0f));
    EXPECT_GT (highest, 100.0f);
    EXPECT_FLOAT_EQ (easeValue (backOut, 300.0f, 0.0f, 100.0f, 300.0f), 100.0f);
}

TEST (Easing, ElasticCurvesAreExactAtTheEnds)
{
    for (int type : { elasticIn, elasticOut, elasticInOut })
    {
        // EXPECT_EQ on floats allows no rounding error, unlike the tolerance used for all curves
        // above. An animation that ends on an elastic curve therefore lands exactly on its target.
        EXPECT_EQ (easeValue (type, 0.0f, 3.0f, 7.0f, 250.0f), 3.0f);
        EXPECT_EQ (easeValue (type, 250.0f, 3.0f, 7.0f, 250.0f), 10.0f);
    }
}

TEST (Easing, UnknownCurveGivesZero)
{
    // Tries a type below the range, one equal to the number of curves, and one far above. The
    // result is a plain 0, not the start value 5, so an unknown type does not leave the animated
    // value where it was.
    for (int type : { -1, 18, 1000 })
    {
        EXPECT_EQ (easeValue (type, 0.0f, 5.0f, 5.0f, 10.0f), 0.0f);
        EXPECT_EQ (easeValue (type, 7.0f, 5.0f, 5.0f, 10.0f), 0.0f);
    }
}
