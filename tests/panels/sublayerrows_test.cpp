// Sub-rows with a filled sub-layer registry (its own process: the registry
// is process-wide): the add-effect call-out, duplicating and deleting a
// sub-row, and clones the panel refuses.
#include "panels/layers/SubLayerItem.h"
#include "tests/panels/LayerPanelFixture.h"
#include "ui/kit/base/SxLabel.h"

using namespace layerpaneltest;

namespace
{
// Takes sub-layers of the source group only.
class SourceHost : public TintLayer
{
public:
    Layer* clone() override { return new SourceHost(); }
    bool acceptsSourceSubLayers() override { return true; }
};

// A sub-layer kind whose clone is not a sub-layer.
class StraySubLayer : public TestSubLayer
{
public:
    Layer* clone() override { return new TintLayer(); }
};

// A layer that makes no row.
class RowlessLayer : public TintLayer
{
public:
    LayerItem* createLayerItem() override { return nullptr; }
};

class SubLayerRows : public LayerPanel
{
protected:
    void SetUp() override
    {
        registerTestPrototypes(); // one source-group sub-layer prototype
        host = new SourceHost();
        host->name = "Host";
        auto* sub = new TestSubLayer (0);
        sub->name = "s0";
        host->addSubLayer (sub);
        build ({ "A" });
        panel.reset();
        stack.appendLayer (host);
        panel = std::make_unique<AnsweringController>();
        panel->setSize (256, 600);
        panel->delegate = &delegate;
        panel->layerManager = &stack;
        panel->updateComponent();
    }
    LayerItem* hostRow() { return panel->getRows().back(); }
    SourceHost* host = nullptr;
};
} // namespace

TEST_F (SubLayerRows, TheAddEffectCallOutAddsASubRowToTheOneSelectedLayer)
{
    auto* button = panel->getAddSubLayerButton();
    EXPECT_TRUE (button->isVisible());
    EXPECT_FALSE (button->isEnabled());        // nothing selected
    panel->selectItem (row (1), false, false); // "A" takes no sub-layers
    EXPECT_FALSE (button->isEnabled());
    panel->selectItem (hostRow(), false, false);
    EXPECT_TRUE (button->isEnabled());

    press (button);
    auto* callOut = panel->getSubLayerCallOut();
    ASSERT_NE (callOut, nullptr);
    juce::Button* first = nullptr;
    for (auto* c : callOut->getContent().getChildren())
        if (c->getName() == "gSubLayerEffectRegistry0")
            first = dynamic_cast<juce::Button*> (c);
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->isEnabled());

    const int undos = app.undoPushes;
    panel->buttonClicked (first);
    EXPECT_EQ (panel->getSubLayerCallOut(), nullptr);
    ASSERT_EQ (host->getSubLayers().size(), 2u);
    EXPECT_NE (dynamic_cast<TestSubLayer*> (host->getSubLayers()[1]), nullptr);
    EXPECT_TRUE (host->getSubLayers()[1]->isSelected());
    EXPECT_EQ (hostRow()->getSubRows().size(), 2u);
    EXPECT_EQ (app.undoPushes, undos + 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // Dismissed without a choice: closed, nothing added.
    panel->selectItem (hostRow(), false, false);
    press (panel->getAddSubLayerButton());
    ASSERT_NE (panel->getSubLayerCallOut(), nullptr);
    panel->getSubLayerCallOut()->inputAttemptWhenModal();
    EXPECT_EQ (panel->getSubLayerCallOut(), nullptr);
    EXPECT_EQ (host->getSubLayers().size(), 2u);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST_F (SubLayerRows, DuplicateAndDeleteASubRow)
{
    auto* sub = hostRow()->getSubRows()[0];
    panel->selectItem (sub, false, false);
    EXPECT_TRUE (host->getSubLayers()[0]->isSelected());

    auto* box = openDuplicateMenu();
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (itemEnabled (box, "Duplicate Layer"));
    const int undos = app.undoPushes;
    choose (box, 0);
    ASSERT_EQ (host->getSubLayers().size(), 2u);
    EXPECT_EQ (host->getSubLayers()[1]->getName(), "s0 copy"); // directly above the original
    EXPECT_TRUE (host->getSubLayers()[1]->isSelected());
    EXPECT_EQ (hostRow()->getSubRows()[1]->getLayer(), host->getSubLayers()[1]);
    EXPECT_EQ (stack.getNumLayers(), 4); // no top-level layer added
    EXPECT_EQ (app.undoPushes, undos + 1);

    // Delete removes only the selected sub-row; its neighbour is selected next.
    panel->selectItem (hostRow()->getSubRows()[0], false, false);
    press (panel->getRemoveLayerButton());
    ASSERT_EQ (host->getSubLayers().size(), 1u);
    EXPECT_EQ (host->getSubLayers()[0]->getName(), "s0 copy");
    EXPECT_TRUE (host->getSubLayers()[0]->isSelected());
    EXPECT_EQ (stack.getNumLayers(), 4);

    press (panel->getRemoveLayerButton());
    EXPECT_TRUE (host->getSubLayers().empty());
    EXPECT_TRUE (host->isSelected()); // the parent row when none is left
}

TEST_F (SubLayerRows, RefusedClonesAndRowlessLayersChangeNothing)
{
    // A sub-layer whose clone is not a sub-layer.
    auto* stray = new StraySubLayer();
    stray->name = "stray";
    host->addSubLayer (stray);
    panel->updateComponent();
    panel->selectItem (hostRow()->getSubRows()[1], false, false);
    choose (openDuplicateMenu(), 0);
    EXPECT_EQ (host->getSubLayers().size(), 2u);

    // A row that refuses the sub-layer's group.
    TestSubLayer resultStage (1);
    EXPECT_EQ (hostRow()->addSubLayerRow (&resultStage, -1), nullptr);
    EXPECT_EQ (hostRow()->addSubLayerRow (nullptr, -1), nullptr);
    EXPECT_EQ (host->getSubLayers().size(), 2u);

    // A layer that makes no row is not put on the stack.
    const int layers = stack.getNumLayers(), undos = app.undoPushes;
    EXPECT_EQ (panel->addLayer (new RowlessLayer(), -1), nullptr);
    EXPECT_EQ (stack.getNumLayers(), layers);
    EXPECT_EQ (app.undoPushes, undos);
}
