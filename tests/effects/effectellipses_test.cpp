// The stored form of detail ellipses: a 1000 x 1000 space between photo
// sizes, the count rules and bad numbers.
#include "core/SxPropertySet.h"
#include "effects/edges/EffectEllipses.h"

#include <gtest/gtest.h>

namespace
{
// This helper fills the live ellipses that the tests save or preload. In the first test they go
// through a save over one photo size and a load over another, with a juce::PropertySet between the
// two; in the second, sets are filled by hand so that the load meets odd counts and numbers. Both
// tests rely on the stored 1000 x 1000 space, where the first ellipse's keys have no suffix and
// the next ones end in their index.
SxDetailEllipse ellipseAt (float x, float y, float rx, float ry, double angle)
{
    SxDetailEllipse e;
    e.center = { x, y };
    e.radiusX = rx;
    e.radiusY = ry;
    e.angle = angle;
    // Loading gives 0.0 here, so a start value other than 0 lets the test see that this field does
    // not come back.
    e.innerFraction = 0.4;
    updateEllipseRotation (e);
    return e;
}
} // namespace

TEST (EffectEllipses, SavedOverOnePhotoSizeAndLoadedOverAnotherKeepRelativePlaceAndSize)
{
    std::vector<SxDetailEllipse> live { ellipseAt (1000.0f, 250.0f, 400.0f, 200.0f, 0.05),
                                        ellipseAt (1500.0f, 750.0f, 100.0f, 50.0f, -0.1) };
    live[1].selected = true;
    juce::PropertySet set;
    // x and y scale apart: an x of 1000 in 2000 is stored as 500, while a y radius of 50 in 1000
    // stays 50.
    sx::saveDetailEllipses (set, live, { 2000.0f, 1000.0f });

    // The live list is not touched by the save.
    EXPECT_FLOAT_EQ (live[0].center.x, 1000.0f);
    EXPECT_FLOAT_EQ (live[0].radiusY, 200.0f);
    EXPECT_EQ (set.getIntValue ("numberEllipses"), 2);
    EXPECT_FLOAT_EQ (getFloatProperty (set, "ellipseXValue", -1), 500.0f);
    EXPECT_FLOAT_EQ (getFloatProperty (set, "ellipseRadiusYValue1", -1), 50.0f);

    std::vector<SxDetailEllipse> loaded;
    // The first ellipse's x radius went in as 400 / 2000 x 1000 = 200 and comes out as 200 / 1000
    // x 500 = 100. Angles are not scaled, and the first ellipse is selected although the second
    // one was when saved.
    sx::loadDetailEllipses (set, loaded, { 500.0f, 800.0f });
    ASSERT_EQ (loaded.size(), 2u);
    struct Expect { float x, y, rx, ry; double angle; bool selected; };
    const Expect expected[] = { { 250.0f, 200.0f, 100.0f, 160.0f, 0.05, true },
                                { 375.0f, 600.0f, 25.0f, 40.0f, -0.1, false } };
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (loaded[i].center.x, expected[i].x, 1e-3);
        EXPECT_NEAR (loaded[i].center.y, expected[i].y, 1e-3);
        EXPECT_NEAR (loaded[i].radiusX, expected[i].rx, 1e-3);
        EXPECT_NEAR (loaded[i].radiusY, expected[i].ry, 1e-3);
        EXPECT_NEAR (loaded[i].angle, expected[i].angle, 1e-6);
        EXPECT_EQ (loaded[i].innerFraction, 0.0);
        EXPECT_EQ (loaded[i].selected, expected[i].selected);
        EXPECT_NEAR (loaded[i].cosAngle, std::cos (expected[i].angle), 1e-6); // rotation refreshed
    }
}

TEST (EffectEllipses, CountRulesAndBadNumbers)
{
    auto storeEllipse = [] (juce::PropertySet& set, int index, const char* x, const char* rx)
    {
        const juce::String s = index == 0 ? juce::String() : juce::String (index);
        set.setValue ("ellipseXValue" + s, x);
        set.setValue ("ellipseYValue" + s, "500");
        set.setValue ("ellipseRadiusXValue" + s, rx);
        set.setValue ("ellipseRadiusYValue" + s, "100");
        set.setValue ("mOrientation" + s, "0");
    };
    // At this size stored and live numbers are the same.
    const SxSize photo { 1000.0f, 1000.0f };

    {   // A zero first radius: the first is dropped, the others load unselected.
        juce::PropertySet set;
        storeEllipse (set, 0, "500", "0");
        storeEllipse (set, 1, "100", "50");
        storeEllipse (set, 2, "900", "0");
        set.setValue ("numberEllipses", 3);
        // An entry is there beforehand to show that loading replaces the list.
        std::vector<SxDetailEllipse> loaded { ellipseAt (1, 1, 1, 1, 0) };
        sx::loadDetailEllipses (set, loaded, photo);
        // The third ellipse also has a zero x radius yet stays, so the drop goes by position as
        // well as radius.
        ASSERT_EQ (loaded.size(), 2u);
        EXPECT_FLOAT_EQ (loaded[0].center.x, 100.0f);
        EXPECT_FLOAT_EQ (loaded[1].center.x, 900.0f);
        EXPECT_FALSE (loaded[0].selected || loaded[1].selected);
    }
    {   // A count beyond the stored ellipses stops at the last one present;
        // non-finite numbers read as 0.
        juce::PropertySet set;
        storeEllipse (set, 0, "500", "80");
        storeEllipse (set, 1, "nan", "inf");
        set.setValue ("numberEllipses", 1000000);
        std::vector<SxDetailEllipse> loaded;
        sx::loadDetailEllipses (set, loaded, photo);
        ASSERT_EQ (loaded.size(), 2u);
        EXPECT_EQ (loaded[1].center.x, 0.0f);
        EXPECT_EQ (loaded[1].radiusX, 0.0f);
    }
    {   // Nothing stored, nothing written.
        juce::PropertySet set;
        sx::saveDetailEllipses (set, {}, photo);
        EXPECT_EQ (set.getAllProperties().size(), 0);
        std::vector<SxDetailEllipse> loaded { ellipseAt (1, 1, 1, 1, 0) };
        sx::loadDetailEllipses (set, loaded, photo);
        EXPECT_TRUE (loaded.empty());
    }
}
