// Tab bar, main tab controller, tab bubble and tool strip.
#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "tests/kit/KitTestSupport.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxLabel.h"
#include "ui/kit/tabs/SxMainTabComponent.h"
#include "ui/kit/tabs/SxMainTabController.h"
#include "ui/kit/tabs/SxTabSegmentButton.h"
#include "ui/kit/tabs/SxTabSegmentController.h"
#include "ui/kit/tabs/SxTabTextAnimationComponent.h"
#include "ui/kit/tabs/SxTool.h"
#include "ui/kit/tabs/SxToolTabController.h"

using sx::test::KitTest;
using sx::test::pumpUntil;

namespace
{
// Notes the pages in the order they were shown. showPages does not empty the list, so a test that
// counts from a certain point clears it first.
struct ShownCounter : SxMainTabComponentCallback
{
    void mainTabShown (SxMainTabComponent* page) override { shown.push_back (page); }
    std::vector<SxMainTabComponent*> shown;
};

// Puts a tab bar above a main tab controller and lets tests fill both through showPages. The pages
// belong to the test, not to the controller, so a test can delete them while they are still
// listed.
class TabTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        bar = new SxTabSegmentController();
        bar->centred = false;
        bar->setSize (256, 30);
        app->addAndMakeVisible (bar);
        controller = new SxMainTabController();
        controller->setBounds (0, 30, 256, 600);
        app->addAndMakeVisible (controller);
        // The link goes both ways: the controller fills the bar with buttons, and the bar hands a
        // click to its owner.
        controller->tabBar = bar;
        bar->owner = controller;
    }
    void TearDown() override
    {
        // The controller goes before the bar it points to. A test that deleted the bar itself sets
        // the pointer to null, which makes the second delete harmless.
        delete controller;
        delete bar;
        pages.clear();
        KitTest::TearDown();
    }

    // Swaps in a new set of pages named "0", "1" and so on, then opens the remembered one. It can
    // be called repeatedly in a test, as it starts by clearing the tabs.
    void showPages (int count, int remembered)
    {
        pages.clear();
        controller->clearTabs();
        for (int i = 0; i < count; ++i)
        {
            pages.push_back (std::make_unique<SxMainTabComponent> (0, 0));
            pages.back()->setName (juce::String (i));
            pages.back()->callback = &shown;
            controller->addTab (pages.back().get());
        }
        // Builds the buttons from the listed pages, so it comes after the last addTab and before a
        // tab is selected.
        controller->layoutTabs();
        controller->selectTab (remembered, false);
        // clearTabs makes the controller forget its layer, so it is set again on each call. Coming
        // after selectTab, it also keeps the first selection from being written to the layer.
        controller->layer = &layer;
    }

    SxTabSegmentController* bar = nullptr;
    SxMainTabController* controller = nullptr;
    std::vector<std::unique_ptr<SxMainTabComponent>> pages;
    ShownCounter shown;
    Layer layer;
};

// Looks at direct children only and does not go down into them.
int countChildrenOfType (juce::Component& parent, const std::function<bool (juce::Component*)>& is)
{
    int n = 0;
    for (auto* c : parent.getChildren())
        n += is (c) ? 1 : 0;
    return n;
}
} // namespace

TEST_F (TabTest, RowOfThreeButtonsStandsAtSpacedPositionsWithHighlight)
{
    showPages (3, 0);
    ASSERT_EQ (bar->getNumButtons(), 3);
    ASSERT_NE (bar->row, nullptr);
    // A button takes a 38 pixel cell: 7 before it, 24 for itself, 7 after. That puts the buttons
    // at 7, 45 and 83 and makes the row 3 * 38 = 114 wide.
    EXPECT_EQ (bar->row->getBounds(), juce::Rectangle<int> (0, 0, 114, 30));
    EXPECT_TRUE (bar->row->isVisible());
    EXPECT_EQ (bar->getButton (0)->getBounds(), juce::Rectangle<int> (7, 3, 24, 24));
    EXPECT_EQ (bar->getButton (1)->getX(), 45);
    EXPECT_EQ (bar->getButton (2)->getX(), 83);
    EXPECT_EQ (bar->getButton (1)->getName(), "1");
    EXPECT_EQ (bar->getButton (1)->text, "1");
    EXPECT_EQ (bar->getCurrentIndex(), 0);

    // Highlight behind the selected button only.
    auto image = sx::test::snapshot (*bar);
    // Point (1, 1) is in the first cell but outside its button, so it shows the bare highlight.
    // Point (50, 1) is in the second cell, from 38 to 75, and must be empty. The alpha is forced
    // to 1 to compare the colour alone.
    EXPECT_EQ (image.getPixelAt (1, 1).withAlpha (1.0f), juce::Colour (52, 52, 52));
    EXPECT_EQ (image.getPixelAt (50, 1).getAlpha(), 0);

    // Pages stay children; only the selected one is opaque.
    EXPECT_EQ (controller->getNumChildComponents(), 3);
    EXPECT_EQ (pages[0]->getAlpha(), 1.0f);
    // Pages not selected are hidden by their alpha while remaining children of the controller.
    EXPECT_EQ (pages[1]->getAlpha(), 0.0f);
    EXPECT_EQ (pages[0]->getBounds(), controller->getLocalBounds());

    // Takes effect when the tabs are laid out, hence the second showPages. The row's middle, 57,
    // goes to the bar's middle, 128, so it starts at 71.
    bar->centred = true;
    showPages (3, 0);
    EXPECT_EQ (bar->row->getX(), 128 - 57);
}

TEST_F (TabTest, SinglePageShowsNoButtonsNoHighlightAndIsOpaque)
{
    showPages (1, 0);
    // The row is still made for a single page, it is just not visible.
    ASSERT_NE (bar->row, nullptr);
    EXPECT_FALSE (bar->row->isVisible());
    auto image = sx::test::snapshot (*bar);
    // Samples the width of one cell, where the highlight would be if it were drawn.
    for (int x = 0; x < 40; x += 3)
        EXPECT_EQ (image.getPixelAt (x, 2).getAlpha(), 0) << x;
    EXPECT_EQ (pages[0]->getAlpha(), 1.0f);
    EXPECT_EQ (controller->selectedIndex, 0);
    ASSERT_EQ (shown.shown.size(), 1u);
    EXPECT_EQ (shown.shown[0], pages[0].get());
}

TEST_F (TabTest, RememberedTabIsRestoredAndOutOfRangeIndexIsIgnored)
{
    showPages (3, 2);
    EXPECT_EQ (controller->selectedIndex, 2);
    EXPECT_EQ (bar->getCurrentIndex(), 2);
    EXPECT_EQ (pages[2]->getAlpha(), 1.0f);
    EXPECT_EQ (pages[0]->getAlpha(), 0.0f);
    EXPECT_EQ (layer.getSelectedPanelPage(), 0); // restoring does not remember

    // A remembered index can be out of date when a layer has fewer pages than before. 3 is the
    // first index past the end, 7 is far past it and -1 lies below the range; with these the first
    // page stays selected.
    for (int stale : { 3, 7, -1 })
    {
        showPages (3, stale);
        EXPECT_EQ (controller->selectedIndex, 0) << stale;
        EXPECT_EQ (pages[0]->getAlpha(), 1.0f) << stale;
    }

    // showPage of an unlisted page does nothing; of a listed one selects and remembers.
    SxMainTabComponent stranger (0, 0);
    controller->showPage (&stranger);
    EXPECT_EQ (controller->selectedIndex, 0);
    // Unlike the selection made in showPages, this one is written to the layer.
    controller->showPage (pages[1].get());
    EXPECT_EQ (controller->selectedIndex, 1);
    EXPECT_EQ (layer.getSelectedPanelPage(), 1);
}

TEST_F (TabTest, PagesTheirLayerDeletedAreSkippedAndClearingForgetsTheLayer)
{
    // The layer deletes its pages (an undo rebuilding the stack does) while
    // they are still listed: nothing may reach them or the layer any more.
    showPages (3, 0);
    pages[1].reset();
    pages[2].reset();
    // The slots stay in the list and give null once their page is gone, so the index of a tab does
    // not shift.
    EXPECT_EQ (controller->getPage (1), nullptr);
    ASSERT_EQ (controller->getPage (2), nullptr);
    // Tries both ways to a deleted page, by call and by click. Neither may move the selection,
    // change the first page's alpha or write an index to the layer.
    controller->selectTab (2, true);
    bar->getButton (1)->triggerClick();
    // triggerClick only posts a message, so the click has not happened until the message loop
    // runs.
    pump (20);
    EXPECT_EQ (controller->selectedIndex, 0);
    EXPECT_EQ (pages[0]->getAlpha(), 1.0f);
    EXPECT_EQ (layer.getSelectedPanelPage(), 0);

    controller->clearTabs();
    EXPECT_EQ (controller->layer, nullptr);
    EXPECT_EQ (controller->getNumPages(), 0);
}

TEST_F (TabTest, ClickOnAnotherTabSelectsRemembersAndFloatsBubbleFreedOnceFaded)
{
    showPages (2, 0);
    // Opening the first page was already recorded. Clearing leaves just what the click causes.
    shown.shown.clear();
    pages[1]->setName ("Texture");
    // Sets the same caption on page and button, so the bubble's text is known whichever of the two
    // it is taken from.
    bar->getButton (1)->text = "Texture";
    const int childrenBefore = app->getNumChildComponents();

    // The selected tab ignores clicks.
    bool self = true, children = true;
    bar->getButton (0)->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    // Calls the handler directly, past the blocked mouse, to check that the bar itself also
    // ignores the selected tab and floats no bubble.
    bar->buttonClicked (bar->getButton (0));
    EXPECT_EQ (app->getNumChildComponents(), childrenBefore);

    bar->getButton (1)->triggerClick();
    pump (20);
    EXPECT_EQ (controller->selectedIndex, 1);
    EXPECT_EQ (pages[1]->getAlpha(), 1.0f);
    EXPECT_EQ (pages[0]->getAlpha(), 0.0f);
    EXPECT_EQ (layer.getSelectedPanelPage(), 1);
    ASSERT_EQ (shown.shown.size(), 1u);
    EXPECT_EQ (shown.shown[0], pages[1].get());
    // The bubble is a child of the main component and not of the narrow bar, added last and so in
    // front.
    ASSERT_EQ (app->getNumChildComponents(), childrenBefore + 1);

    auto* bubble = dynamic_cast<SxImageComponent*> (app->getChildComponent (app->getNumChildComponents() - 1));
    ASSERT_NE (bubble, nullptr);
    auto* label = dynamic_cast<SxLabel*> (bubble->getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "Texture");
    const auto buttonArea = app->getLocalArea (bar->getButton (1), bar->getButton (1)->getLocalBounds());
    // The bubble ends 9 pixels above the button. Both are compared in the main component's
    // coordinates, which is why the button's area is converted first.
    EXPECT_EQ (bubble->getBottom(), buttonArea.getY() - 5 - 4);
    EXPECT_EQ (bubble->getWidth(), label->getTextWidth() + 30);

    // 300 ms in, 1000 ms shown, 300 ms out, freed 50 ms later (or later on a busy machine).
    EXPECT_TRUE (pumpUntil ([&] {
        // The child count returning to its old value shows that the bubble was removed, not merely
        // faded out.
        return app->getNumChildComponents() == childrenBefore;
    }));
}

TEST_F (TabTest, ABubbleStillShowingGoesWithItsTabBar)
{
    // A program closing before the fade ends must not leave the bubble behind.
    showPages (2, 0);
    const int childrenBefore = app->getNumChildComponents();
    bar->getButton (1)->triggerClick();
    pump (20);
    ASSERT_EQ (app->getNumChildComponents(), childrenBefore + 1);

    // The controller keeps a plain pointer to the bar, so it is cleared before the bar goes. With
    // bar set to null, TearDown has nothing left to delete.
    controller->tabBar = nullptr;
    delete bar;
    bar = nullptr;
    // Two children are gone: the bubble, which had added one, and the bar, which was in the
    // earlier count.
    EXPECT_EQ (app->getNumChildComponents(), childrenBefore - 1);
    // Waits longer than the 1650 ms a bubble lasts, so a timer left running would have fired by
    // now and changed the count or crashed.
    pump (2100);
    EXPECT_EQ (app->getNumChildComponents(), childrenBefore - 1);
}

TEST_F (TabTest, BubbleStaysInsideMainComponent)
{
    juce::Component target;
    app->addAndMakeVisible (target);
    struct Case { int targetX; int expectedLeft; };
    // The text width depends on the font, so the bubble's width is measured first and the expected
    // positions are worked out from it.
    auto* probe = new SxTabTextAnimationComponent();
    probe->setText ("A rather long tab caption");
    const int w = probe->getMessageLabel()->getTextWidth() + 30;
    delete probe;

    // The bubble is centred on the target and then kept between 0 and 1200. A target at 2 has its
    // middle at 7, so the left edge would be negative and becomes 0. At 1190 the right edge is
    // held at 1200. At 600 there is room, and the middle is 605.
    for (const auto& c : { Case { 2, 0 }, Case { 1190, 1200 - w }, Case { 600, 600 + 5 - w / 2 } })
    {
        target.setBounds (c.targetX, 200, 10, 10);
        auto* b = new SxTabTextAnimationComponent();
        b->setText ("A rather long tab caption");
        b->placeAbove (&target, 0);
        EXPECT_EQ (b->getBubble()->getX(), c.expectedLeft) << c.targetX;
        EXPECT_EQ (b->getBubble()->getY(), 200 - 20 - 4);
        delete b;
    }
    // Deleting the animation component also takes its bubble out of the main component.
    EXPECT_EQ (countChildrenOfType (*app, [] (juce::Component* c) { return dynamic_cast<SxImageComponent*> (c) != nullptr; }), 0);
}

namespace
{
class TestTool : public SxTool
{
public:
    explicit TestTool (const juce::String& name) : SxTool (name, {}, {}, {}) {}
};

// Opens up what Layer keeps for its subclasses, so a test can add tools and choose the preferred
// one.
class ToolLayer : public Layer
{
public:
    void add (SxTool* t) { addTool (t, false); }
    void prefer (SxTool* t) { activeTool = t; }
};

// Sets up a strip with two global tools held by the main component and three tools on the selected
// layer. The globals belong to the fixture; the main component just lists them.
class ToolStripTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        strip = std::make_unique<SxToolTabController> (&manager);
        strip->setSize (600, 30);
        app->addAndMakeVisible (strip.get());
        for (auto* name : { "pan", "zoom" })
        {
            globals.push_back (std::make_unique<TestTool> (name));
            app->tools.add (globals.back().get());
        }
        layer = new ToolLayer();
        for (auto* name : { "a", "b", "c" })
            layer->add (new TestTool (name));
        manager.addLayer (layer);
        // The strip shows the tools of the manager's selected layer, so adding the layer would not
        // be enough.
        manager.selectLayer (layer, true);
    }
    void TearDown() override
    {
        // The strip goes first, while the tools that have it as parent and callback still exist.
        // The main component's list is then emptied before the global tools are freed.
        strip.reset();
        app->tools.clear();
        globals.clear();
        KitTest::TearDown();
    }

    LayerManager manager;
    ToolLayer* layer = nullptr;
    std::vector<std::unique_ptr<TestTool>> globals;
    std::unique_ptr<SxToolTabController> strip;
};
} // namespace

TEST_F (ToolStripTest, GlobalThenLayerToolsSeparatorAndControlsArea)
{
    strip->rebuildTools (true, true);
    const auto& tools = layer->getTools();
    // Global tools come first, then the layer's, both in the order they were added.
    const std::vector<juce::Component*> order { globals[0].get(), globals[1].get(), tools[0], tools[1], tools[2] };
    for (size_t i = 0; i < order.size(); ++i)
    {
        EXPECT_EQ (order[i]->getParentComponent(), strip.get());
        EXPECT_EQ (order[i]->getBounds(), juce::Rectangle<int> ((int) i * 39, 3, 24, 24)) << i;
        EXPECT_EQ (dynamic_cast<SxTool*> (order[i])->getToolCallback(), strip.get());
    }
    ASSERT_NE (strip->getSeparator(), nullptr);
    // Five tools at a step of 39 take 195 pixels and the separator stands 3 further on, at 198. It
    // is 2 wide, and 18 pixels after it the controls area begins, at 218.
    EXPECT_EQ (strip->getSeparator()->getBounds(), juce::Rectangle<int> (198, 3, 2, 23));
    ASSERT_NE (strip->getToolControlsArea(), nullptr);
    EXPECT_EQ (strip->getToolControlsArea()->getName(), "toolInsideUIComponent");
    EXPECT_EQ (strip->getToolControlsArea()->getBounds(), juce::Rectangle<int> (218, 0, 600, 27));
    EXPECT_TRUE (strip->getToolControlsArea()->isVisible());

    // No pan tool, no preferred tool: the layer's first tool is current and shows its controls.
    EXPECT_EQ (strip->getCurrentTool(), tools[0]);
    EXPECT_EQ (app->activeTool, tools[0]);
    EXPECT_EQ (tools[0]->getToolUIComponent()->getParentComponent(), strip->getToolControlsArea());

    // Without layer tools, and a second rebuild that keeps the same tools (none deleted).
    strip->rebuildTools (false, false);
    // The layer's tools are taken off the strip but not deleted, so the layer still has its three.
    // The separator moves up behind the two global tools: 2 * 39 + 3 = 81.
    EXPECT_EQ (tools[0]->getParentComponent(), nullptr);
    EXPECT_EQ (strip->getSeparator()->getX(), 78 + 3);
    EXPECT_FALSE (strip->getToolControlsArea()->isVisible());
    EXPECT_EQ (layer->getTools().size(), 3u);
}

TEST_F (ToolStripTest, LayersLastToolIsDroppedForPreferredPanOrFirstTool)
{
    auto* last = layer->getTools()[2];
    // The cases follow the order of choice once the layer's current tool is dropped: the layer's
    // preferred tool, then the pan tool, then the layer's first tool.
    struct Case { SxTool* preferred; SxTool* pan; SxTool* expected; };
    const Case cases[] = { { layer->getTools()[1], globals[0].get(), layer->getTools()[1] },
                           { nullptr, globals[0].get(), globals[0].get() },
                           { nullptr, nullptr, layer->getTools()[0] } };
    for (const auto& c : cases)
    {
        // Makes the last tool current before each case, as otherwise the result of the case before
        // could pass for the expected one.
        layer->prefer (last);
        app->panTool = nullptr;
        strip->rebuildTools (true, true);
        ASSERT_EQ (strip->getCurrentTool(), last);

        layer->prefer (c.preferred);
        app->panTool = c.pan;
        strip->rebuildTools (true, true);
        EXPECT_EQ (strip->getCurrentTool(), c.expected);
    }

    // A global current tool survives a rebuild when the layer prefers none.
    layer->prefer (nullptr);
    app->panTool = nullptr;
    // The layer's first tool would be the fallback here, so finding the global tool still current
    // shows that it was kept and not chosen anew.
    strip->toolActiveChanged (globals[1].get(), true);
    strip->rebuildTools (true, true);
    EXPECT_EQ (strip->getCurrentTool(), globals[1].get());
}

TEST_F (ToolStripTest, ActivityNoticesSwapControlsAndDisablingBlocksTheStrip)
{
    strip->rebuildTools (true, true);
    auto* area = strip->getToolControlsArea();
    strip->toolActiveChanged (globals[1].get(), true);
    EXPECT_EQ (strip->getCurrentTool(), globals[1].get());
    // One child means the controls of the first tool, shown by the rebuild, were replaced and not
    // joined by the new ones.
    ASSERT_EQ (area->getNumChildComponents(), 1);
    EXPECT_EQ (area->getChildComponent (0), globals[1]->getToolUIComponent());

    // A layer tool shows its controls but does not become the strip's current tool.
    strip->toolActiveChanged (layer->getTools()[1], true);
    EXPECT_EQ (strip->getCurrentTool(), globals[1].get());
    EXPECT_EQ (area->getChildComponent (0), layer->getTools()[1]->getToolUIComponent());
    strip->toolActiveChanged (layer->getTools()[1], false);
    // The tool that ends was the one showing its controls, so the area is left empty. The current
    // global tool's controls do not come back by themselves.
    EXPECT_EQ (area->getNumChildComponents(), 0);

    strip->setEnabled (false);
    ASSERT_NE (strip->getBlockingComponent(), nullptr);
    EXPECT_EQ (strip->getBlockingComponent()->getName(), "blockingComponent");
    EXPECT_EQ (strip->getBlockingComponent()->getBounds(), strip->getLocalBounds());
    // The last child is the front one, so the blocker lies over the tools and catches their
    // clicks. The rebuild below puts tools in again and must leave it in front.
    EXPECT_EQ (strip->getChildComponent (strip->getNumChildComponents() - 1), strip->getBlockingComponent());
    strip->rebuildTools (true, true);
    EXPECT_EQ (strip->getChildComponent (strip->getNumChildComponents() - 1), strip->getBlockingComponent());
    strip->setEnabled (true);
    EXPECT_EQ (strip->getBlockingComponent(), nullptr);
    EXPECT_TRUE (strip->isEnabled());

    // A strip that goes away leaves no tool calling it.
    {
        // A second strip takes over the same tools, since a tool has one parent and one callback.
        // When it goes, both become null and do not return to the first strip.
        SxToolTabController other (&manager);
        other.rebuildTools (true, true);
        EXPECT_EQ (globals[0]->getToolCallback(), &other);
    }
    EXPECT_EQ (globals[0]->getToolCallback(), nullptr);
    EXPECT_EQ (globals[0]->getParentComponent(), nullptr);

    // No tools at all: the strip stays empty.
    app->tools.clear();
    manager.selectLayer (nullptr, true);
    strip->rebuildTools (true, true);
    // Not even the separator, the controls area or an old tool may remain as a child.
    EXPECT_EQ (strip->getNumChildComponents(), 0);
}
