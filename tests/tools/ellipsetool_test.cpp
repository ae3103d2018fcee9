// The ellipse and light tools' list operations and their notices.
#include "core/SxShading.h"
#include "tools/SxEllipseTool.h"
#include "tools/SxLightTool.h"

#include <gtest/gtest.h>

namespace
{
struct EllipseOwner : SxEllipseToolCallback
{
    void ellipsesChanged() override { ++changes; }
    std::vector<SxDetailEllipse>& getEllipses() override { return ellipses; }
    std::vector<SxDetailEllipse> ellipses;
    int changes = 0;
};

struct LightOwner : SxLightToolCallback
{
    void lightChanged (SxLight* l) override { changed.push_back (l); }
    void lightSelected (SxLight* l) override { selected.push_back (l); }
    std::vector<SxLight*> changed, selected;
};

SxDetailEllipse ellipseAt (float x)
{
    SxDetailEllipse e;
    e.center = { x, 10.0f };
    e.radiusX = e.radiusY = 5.0f;
    return e;
}
} // namespace

TEST (EllipseTool, AddStopsAtFourAndRemoveKeepsTheLastUnlessForced)
{
    EllipseOwner owner;
    SxEllipseTool tool ("ellipseTool", {}, {}, {});
    tool.setEllipseToolCallback (&owner);

    for (int i = 0; i < 5; ++i)
        tool.addEllipse (ellipseAt ((float) i));
    ASSERT_EQ (owner.ellipses.size(), 4u);
    EXPECT_EQ (owner.changes, 4); // the fifth add is not reported
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (owner.ellipses[(size_t) i].selected, i == 3);

    owner.ellipses[1].selected = true;
    tool.removeSelectedEllipses (false);
    ASSERT_EQ (owner.ellipses.size(), 2u);
    EXPECT_EQ (owner.ellipses[0].center.x, 0.0f);
    EXPECT_EQ (owner.ellipses[1].center.x, 2.0f);
    EXPECT_TRUE (owner.ellipses[0].selected);

    owner.ellipses[1].selected = false;
    owner.ellipses.pop_back();
    const int before = owner.changes;
    tool.removeSelectedEllipses (false);
    EXPECT_EQ (owner.ellipses.size(), 1u);
    EXPECT_EQ (owner.changes, before);
    tool.removeSelectedEllipses (true);
    EXPECT_TRUE (owner.ellipses.empty());
    EXPECT_EQ (owner.changes, before + 1);
    tool.removeSelectedEllipses (true);
    EXPECT_EQ (owner.changes, before + 1);
}

TEST (LightTool, AddDuplicatesTheSelectedLightAndRemoveKeepsTheLastOne)
{
    LightOwner owner;
    SxShading shading;
    SxLightTool tool ("lightTool", {}, {}, {}, &owner, &shading);

    tool.removeLight();
    EXPECT_EQ (shading.getNumLights(), 1);
    EXPECT_TRUE (owner.changed.empty());

    shading.getLight (0)->shadowHeight = 7.0f;
    tool.addLight();
    ASSERT_EQ (shading.getNumLights(), 2);
    EXPECT_EQ (tool.getSelectedLight(), shading.getLight (1));
    EXPECT_FALSE (shading.getLight (0)->selected);
    EXPECT_EQ (shading.getLight (1)->shadowHeight, 7.0f);
    EXPECT_NEAR (shading.getLight (1)->azimuth, shading.getLight (0)->azimuth, 0.05);
    ASSERT_EQ (owner.selected.size(), 1u);
    EXPECT_EQ (owner.selected[0], shading.getLight (1));

    tool.removeLight();
    ASSERT_EQ (shading.getNumLights(), 1);
    EXPECT_TRUE (shading.getLight (0)->selected);
    EXPECT_EQ (owner.selected.back(), shading.getLight (0));

    tool.buildLightControls (shading.getLight (0));
    SxShading other;
    tool.setShading (&other);
    EXPECT_EQ (tool.getCurrentLight(), nullptr);
    EXPECT_EQ (tool.getSelectedLight(), other.getLight (0));
    EXPECT_TRUE (tool.lightRowShown);
}
