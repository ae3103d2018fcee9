// The docked preset panel: its expanded height, the tiled category bar, the
// expansion's animation, presets chosen while expanded, collapsing for
// overlays, the stacking over its siblings and the expand tab's look.
#include "core/SxImageRgbaBytes.h"
#include "panels/presets/PresetImageList.h"
#include "panels/presets/PresetImageListButton.h"
#include "panels/presets/PresetManager.h"
#include "panels/presets/PresetManagerCallback.h"
#include "panels/presets/PresetSegmentController.h"
#include "panels/presets/SxExpandTabButton.h"
#include "tests/panels/PresetListFixture.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/layout/SxScroller.h"

using namespace presettest;

namespace
{
// Records the path of each preset the panel asks to load, in order, and ignores the other calls,
// so a test can tell a load made at once from one that waits and from one that was replaced.
struct RecordingMain : public PresetManagerCallback
{
    juce::StringArray getApplicationNames() override { return { "Only" }; }
    void selectApplication (int, int, bool) override {}
    void loadPreset (const juce::String& path) override { loaded.add (path); }
    void presetListChanged (const juce::String&) override {}
    void randomizeEffect() override {}
    void selectCategory (int) override {}

    juce::StringArray loaded;
};

class PresetDock : public PresetListTest
{
protected:
    // The dock option and the source image are set before build() makes a panel. The six presets
    // all go into Folder0, the category that build() shows.
    void SetUp() override
    {
        PresetListTest::SetUp();
        main.presetDock = true;
        main.sourceImage = &photo;
        for (int i = 0; i < 6; ++i)
            presets.add (preset ("Folder0", "p" + juce::String (i) + ".pre").getFullPathName());
    }
    // The inherited main component outlives this fixture's own members, so its pointers to the
    // photo and the document view are cleared first. The panel goes before the base class tears
    // down what it was built on.
    void TearDown() override
    {
        main.sourceImage = nullptr;
        main.documentComponent = nullptr;
        main.presetDock = false;
        panel.reset();
        main.removeChildComponent (&documentView);
        PresetListTest::TearDown();
    }

    /** A panel docked at the bottom of a main component of the given height;
        the strip of tabs is 700 wide at the default width. */
    void build (int tabs, int mainHeight = 800, int width = 870)
    {
        main.setSize (width, mainHeight);
        main.addAndMakeVisible (documentView);
        // The document view fills the space from documentTop to the dock's top edge, which is 155
        // above the bottom.
        documentView.setBounds (0, documentTop, width, mainHeight - documentTop - 155);
        main.documentComponent = &documentView;
        // Building again replaces the previous panel, which lets a test go through several main
        // heights.
        panel = std::make_unique<PresetManager>();
        panel->callback = &owner;
        // The animation reads its time from this member, so a test sets the moment exactly and no
        // real time has to pass.
        panel->millisecondClock = [this] {
            return now;
        };
        for (int i = 0; i < tabs; ++i)
        {
            // Names and folders are parallel lists: the tab at index i shows the folder at index
            // i.
            panel->categoryNames.add ("Tab " + juce::String (i));
            panel->categoryFolders.add ("Folder" + juce::String (i));
        }
        main.addAndMakeVisible (*panel);
        if (main.getPresetDockOption())
            panel->createDock();
        // Once a dock exists it is the display component, so it must be created before the bounds
        // are set; the panel then takes its bounds from the dock. Building and showing a category
        // come last, when the width is known.
        panel->getDisplayComponent()->setBounds (0, mainHeight - 155, width, 155);
        panel->buildPanel();
        panel->showCategory (0);
    }

    // Moves the clock to an absolute time in milliseconds and runs one animation step. If the
    // timer is not running, the assertion ends only this helper and the test goes on, marked as
    // failed.
    void tick (double at)
    {
        now = at;
        ASSERT_TRUE (panel->isTimerRunning (PresetManager::expandTimerId));
        panel->timerCallback (PresetManager::expandTimerId);
    }
    void clickTab() { panel->buttonClicked (panel->getExpandTab()); }
    // A higher index means nearer the front.
    int indexOf (juce::Component* c) { return main.getIndexOfChildComponent (c); }

    static constexpr int documentTop = 40;
    RecordingMain owner;
    std::unique_ptr<PresetManager> panel;
    juce::Component documentView;
    SxImageRgbaBytes photo { 4, 4 };
    juce::StringArray presets;
    double now = 1000.0;
};
} // namespace

TEST_F (PresetDock, TheDockTakesThePanelsPlaceAndTheTabSitsOnItsTopEdge)
{
    build (3);
    auto* dock = panel->getDock();
    ASSERT_NE (dock, nullptr);
    EXPECT_EQ (dock->getName(), "presetBarDock");
    EXPECT_FALSE (dock->isVisible());
    // The dock is invisible but holds the place: others position the dock, and the panel is laid
    // over it.
    EXPECT_EQ (panel->getDisplayComponent(), dock);
    EXPECT_EQ (panel->getComponentID(), "presetManagerPanel");
    auto* tab = panel->getExpandTab();
    ASSERT_NE (tab, nullptr);
    EXPECT_TRUE (tab->pointsUp);
    EXPECT_EQ (tab->getTooltip(), "Show more presets");
    EXPECT_EQ (panel->getBounds(), dock->getBounds());
    // Centred on the 870 width, so x is 435 - 30, and standing on the dock's top edge at 800 - 155
    // = 645.
    EXPECT_EQ (tab->getBounds(), juce::Rectangle<int> (435 - 30, 645 - 14, 60, 14));
    EXPECT_TRUE (tab->isVisible());

    // The main component moves the dock; panel and tab follow, the tab only while the dock shows.
    dock->setTopLeftPosition (0, 800);
    EXPECT_EQ (panel->getY(), 800);
    EXPECT_FALSE (tab->isVisible());
    dock->setTopLeftPosition (0, 645);
    EXPECT_TRUE (tab->isVisible());
    panel->createDock(); // only once
    EXPECT_EQ (panel->getDock(), dock);
}

TEST_F (PresetDock, ExpandedHeightStaysWithinTheDockAndTheDocumentViewAndShowsOneToFourRows)
{
    // Six tabs tile into two rows (a bar of 56); a grid row of the 128-high list is 115.
    struct Case
    {
        // At 360 there are 306 pixels below the document view's top once the tab's 14 are taken
        // off: two rows need 295 and fit, three would need 410. At 200 only 146 are left and a
        // single row needs 180, so the panel keeps the dock's 155.
        int mainHeight, expected;
    };
    const Case cases[] = {
        { 2000, 56 + 4 * 115 + 9 }, // tall: four rows at most
        { 360, 56 + 2 * 115 + 9 },  // what fits below the document view's top
        { 300, 56 + 115 + 9 },      // low: one row
        { 200, 155 },               // lower still: never below the dock
    };
    for (auto& c : cases)
    {
        build (6, c.mainHeight);
        SCOPED_TRACE (c.mainHeight);
        EXPECT_EQ (panel->getExpandedHeight(), c.expected);
        panel->setExpanded (true, false);
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, c.mainHeight - c.expected, 870, c.expected));
        EXPECT_EQ (panel->getExpandTab()->getY(), panel->getY() - 14);
        // At the dock's own height the tab's top is at 200 - 155 - 14 = 31, above the document
        // view's top, so the limit applies only when the panel really grows.
        if (c.expected > 155)
        {
            EXPECT_GE (panel->getExpandTab()->getY(), documentTop);
        }
        EXPECT_TRUE (panel->getImageList()->gridMode);
        // The list never gets lower than 128. In the 200-high case the panel has only 99 left
        // below the bar, so the list reaches past the panel's bottom edge.
        EXPECT_EQ (panel->getImageList()->getBounds(),
                   juce::Rectangle<int> (0, 56, 870, juce::jmax (128, c.expected - 56)));
        panel->setExpanded (false, false);
        EXPECT_EQ (panel->getBounds(), panel->getDock()->getBounds());
        EXPECT_FALSE (panel->getImageList()->gridMode);
        EXPECT_EQ (panel->getImageList()->getBounds(), juce::Rectangle<int> (0, 28, 870, 128));
    }
}

TEST (PresetDockTiles, RowsFollowTheStripAndTheWidestTab)
{
    struct Case
    {
        // Worked through: 700 holds four cells of 150, so ten tabs need three rows, and cells of
        // 200 leave three per row and four rows. A strip of 120 holds no whole cell and is raised
        // to one per row. Even with no tabs both results are 1, so neither is ever zero.
        int n, widest, avail, perRow, rows;
    };
    const Case cases[] = {
        { 10, 120, 700, 4, 3 }, // cells of at least 150
        { 10, 200, 700, 3, 4 }, // a wider tab makes the cell
        { 3, 100, 700, 3, 1 },  // never more per row than tabs
        { 5, 100, 120, 1, 5 },  // a strip narrower than a cell: one per row
        { 0, 100, 700, 1, 1 },
    };
    for (auto& c : cases)
    {
        const auto r = PresetManager::tiledRows (c.n, c.widest, c.avail);
        EXPECT_EQ (r.perRow, c.perRow) << c.n << " " << c.widest << " " << c.avail;
        EXPECT_EQ (r.rows, c.rows) << c.n << " " << c.widest << " " << c.avail;
    }
}

TEST_F (PresetDock, TenTabsTileIntoRowsOfFourFourAndTwoAndGoBackToOneRow)
{
    build (10);
    auto* bar = panel->getCategoryBar();
    // The tile sizes below are worked out from this width, so the test stops here if it differs.
    ASSERT_EQ (panel->getScrollerParent()->getWidth(), 700);
    panel->setExpanded (true, false);
    // Three rows of 28 make 84, and the strip grows to show them all.
    EXPECT_EQ (panel->getScrollerParent()->getBounds(), juce::Rectangle<int> (60, 0, 700, 84));
    EXPECT_EQ (panel->getCategoryScroller()->getBounds(), juce::Rectangle<int> (0, 0, 700, 84));
    int perRow[3] = {};
    for (int i = 0; i < 10; ++i)
    {
        const auto b = bar->getSegment (i)->getBounds();
        // Four tabs share the full 700, so each is 175 wide rather than the minimum of 150. The
        // tabs fill one row from left to right before the next begins.
        EXPECT_EQ (b, juce::Rectangle<int> (175 * (i % 4), 28 * (i / 4), 175, 28)) << i;
        ++perRow[b.getY() / 28];
        EXPECT_EQ (bar->getCaption (i)->getBounds(), juce::Rectangle<int> (0, 3, 175, 23)) << i;
    }
    EXPECT_EQ (perRow[0], 4);
    EXPECT_EQ (perRow[1], 4);
    EXPECT_EQ (perRow[2], 2);
    // With every tab in view there is nothing to scroll, so both arrows go.
    EXPECT_FALSE (panel->findButton ("leftArrowButton")->isVisible());
    EXPECT_FALSE (panel->findButton ("rightArrowButton")->isVisible());
    EXPECT_EQ (panel->getImageList()->getY(), 84);

    // Collapsed: one scrolling row of 100-wide tabs again, the selected one in view.
    bar->selectSegment (9);
    panel->setExpanded (false, false);
    EXPECT_EQ (panel->getScrollerParent()->getBounds(), juce::Rectangle<int> (60, 0, 700, 28));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (bar->getSegment (i)->getBounds(), juce::Rectangle<int> (100 * i, 0, 100, 28)) << i;
    // The caption is 190 wide and centred on a tab of 100, so it begins at (100 - 190) / 2 = -45.
    EXPECT_EQ (bar->getCaption (0)->getBounds(), juce::Rectangle<int> (-45, 3, 190, 23));
    EXPECT_EQ (panel->getCategoryScroller()->getViewPositionX(), 300); // 1000 - 700: clamped
    // The strip is scrolled to its right end, so only the left arrow has anywhere to go.
    EXPECT_TRUE (panel->findButton ("leftArrowButton")->isVisible());
    EXPECT_FALSE (panel->findButton ("rightArrowButton")->isVisible());
    EXPECT_EQ (panel->getImageList()->getBounds(), juce::Rectangle<int> (0, 28, 870, 128));
}

TEST_F (PresetDock, TwoQuickTabClicksReverseFromTheCurrentProgress)
{
    build (3);
    const int e = panel->getExpandedHeight();
    clickTab();
    // This tells where the animation is heading and changes with the click, while getProgress()
    // tells how far it has come. The chevron and the tooltip follow the direction too.
    EXPECT_TRUE (panel->isExpanded());
    EXPECT_TRUE (panel->isRaised());
    EXPECT_FALSE (panel->getExpandTab()->pointsUp);
    EXPECT_EQ (panel->getExpandTab()->getTooltip(), "Show fewer presets");
    tick (1100.0); // half of 200 ms: 1 - 0.5^3
    EXPECT_DOUBLE_EQ (panel->getProgress(), 0.875);
    // The height runs between the dock's 155 and the full height in step with the eased progress,
    // rounded to whole pixels.
    EXPECT_EQ (panel->getHeight(), 155 + juce::roundToInt ((e - 155) * 0.875));

    clickTab(); // back down over 150 ms from the second click, starting at 0.875
    EXPECT_FALSE (panel->isExpanded());
    EXPECT_TRUE (panel->getExpandTab()->pointsUp);
    tick (1175.0);
    // Halfway through the 150 ms the easing has covered 0.875 of the way back, so 0.125 of the
    // starting 0.875 is left. Starting from 1 instead would make the panel jump at the second
    // click.
    EXPECT_DOUBLE_EQ (panel->getProgress(), 0.875 * 0.125);
    EXPECT_TRUE (panel->isListExpanded()); // the list changes back only at the end
    // The second click came at 1100, so the collapse ends at 1250. Only then do the list change
    // back and the panel give up its raised place.
    tick (1250.0);
    EXPECT_FALSE (panel->isTimerRunning (PresetManager::expandTimerId));
    EXPECT_EQ (panel->getProgress(), 0.0);
    EXPECT_FALSE (panel->isListExpanded());
    EXPECT_FALSE (panel->isRaised());
    EXPECT_EQ (panel->getBounds(), panel->getDock()->getBounds());
}

TEST_F (PresetDock, APresetClickedWhileExpandedLoadsAfterTheCollapse)
{
    build (3);
    panel->presetClicked (presets[0]); // collapsed: at once
    EXPECT_EQ (owner.loaded, juce::StringArray (presets[0]));
    owner.loaded.clear();

    panel->setExpanded (true, false);
    panel->presetClicked (presets[1]);
    EXPECT_FALSE (panel->isExpanded());
    // A load is not started while the panel moves; the path is kept until the collapse is over.
    EXPECT_EQ (panel->getPendingPresetPath(), presets[1]);
    clickTab(); // ignored while a preset waits
    EXPECT_FALSE (panel->isExpanded());
    panel->presetClicked (presets[2]); // replaces the waiting one
    tick (1075.0);
    // If this timer fires too early the path is kept and nothing is loaded.
    panel->timerCallback (PresetManager::pendingPresetTimerId); // still moving: waits on
    EXPECT_TRUE (owner.loaded.isEmpty());
    tick (1150.0);
    EXPECT_TRUE (panel->isTimerRunning (PresetManager::pendingPresetTimerId));
    // The end of the collapse starts a further 30 ms wait, by which time the list is already back
    // in its one-row form.
    EXPECT_EQ (panel->getTimerInterval (PresetManager::pendingPresetTimerId), 30);
    EXPECT_FALSE (panel->isListExpanded());

    // A click after the collapse but before the load still replaces the waiting one.
    panel->presetClicked (presets[3]);
    EXPECT_TRUE (owner.loaded.isEmpty());
    panel->timerCallback (PresetManager::pendingPresetTimerId);
    // Only the last of the three presets clicked is loaded; the two it replaced never are.
    EXPECT_EQ (owner.loaded, juce::StringArray (presets[3]));
    EXPECT_TRUE (panel->getPendingPresetPath().isEmpty());
    // With nothing waiting and the panel collapsed, a click loads at once again.
    panel->presetClicked (presets[4]);
    EXPECT_EQ (owner.loaded, juce::StringArray (presets[3], presets[4]));
}

TEST_F (PresetDock, AnOverlayCollapsesAtOnceButNotACallOutOrAPartOfThePanel)
{
    build (3);
    juce::Component content;
    content.setSize (50, 50);
    SxCallOutBox callOut (content, { 10, 10, 20, 20 }, &main, false);
    juce::Component overlay;
    // None of these covers the panel from outside: no component at all, the panel itself, its own
    // list and a call-out. Each leaves it fully expanded.
    for (juce::Component* c :
         { static_cast<juce::Component*> (nullptr), static_cast<juce::Component*> (panel.get()),
           static_cast<juce::Component*> (panel->getImageList()), static_cast<juce::Component*> (&callOut) })
    {
        panel->setExpanded (true, false);
        panel->slideOut (c);
        EXPECT_TRUE (panel->isExpanded());
        EXPECT_EQ (panel->getProgress(), 1.0);
    }

    panel->presetClicked (presets[1]); // collapsing towards a load
    EXPECT_TRUE (panel->isTimerRunning (PresetManager::expandTimerId));
    // The overlay cuts the running collapse short: the panel is on its dock at once, and the
    // slower work of laying out the list is left to a timer. The preset that was waiting is kept
    // and still gets its turn.
    panel->slideOut (&overlay);
    EXPECT_FALSE (panel->isTimerRunning (PresetManager::expandTimerId));
    EXPECT_EQ (panel->getProgress(), 0.0);
    EXPECT_FALSE (panel->isRaised());
    EXPECT_EQ (panel->getBounds(), panel->getDock()->getBounds());
    EXPECT_TRUE (panel->getExpandTab()->pointsUp);
    EXPECT_TRUE (panel->isTimerRunning (PresetManager::dockRelayoutTimerId));
    EXPECT_TRUE (panel->isTimerRunning (PresetManager::pendingPresetTimerId));
    EXPECT_TRUE (panel->isListExpanded()); // until the relayout
    // The relayout is run before the load, so the preset loads with the list already in its
    // collapsed form.
    panel->timerCallback (PresetManager::dockRelayoutTimerId);
    EXPECT_FALSE (panel->isListExpanded());
    panel->timerCallback (PresetManager::pendingPresetTimerId);
    EXPECT_EQ (owner.loaded, juce::StringArray (presets[1]));
}

TEST_F (PresetDock, TheRelayoutAfterADockResizeWaitsWhileTheListIsEdited)
{
    build (3);
    panel->setExpanded (true, false);
    auto* list = panel->getImageList();
    list->toggleEditMode();
    ASSERT_TRUE (list->isInEditMode());
    // The content is 10 narrower than the list, 860 for 870 here and 590 for 600 below, so this
    // width shows which layout the grid was last built for.
    ASSERT_EQ (list->getContent()->getWidth(), 860);

    panel->getDock()->setSize (600, 155);
    EXPECT_EQ (panel->getWidth(), 600); // the bounds follow at once
    ASSERT_TRUE (panel->isTimerRunning (PresetManager::dockRelayoutTimerId));
    // The timer fires while the list is being edited. It must keep running and leave the grid
    // alone, since a rebuild would disturb the edit in progress.
    panel->timerCallback (PresetManager::dockRelayoutTimerId);
    EXPECT_TRUE (panel->isTimerRunning (PresetManager::dockRelayoutTimerId)); // put off
    EXPECT_EQ (list->getContent()->getWidth(), 860);
    EXPECT_TRUE (list->isInEditMode());

    list->toggleEditMode();
    // Editing is over, so the same timer now does the postponed work and stops. The panel stays
    // expanded throughout.
    panel->timerCallback (PresetManager::dockRelayoutTimerId);
    EXPECT_FALSE (panel->isTimerRunning (PresetManager::dockRelayoutTimerId));
    EXPECT_EQ (list->getWidth(), 600);
    EXPECT_EQ (list->getContent()->getWidth(), 590); // the grid rebuilt for the new width
    EXPECT_TRUE (panel->isListExpanded());
}

TEST_F (PresetDock, TheRaisedPanelGoesBackWhereItWasOrToTheBackWhenItsNeighbourIsGone)
{
    // Siblings: behind the panel, and one added after the tab.
    juce::Component behind, after;
    main.addAndMakeVisible (behind);
    build (3);
    main.addAndMakeVisible (after);
    panel->hideExpandTab();
    auto* tab = panel->getExpandTab();
    auto* dock = panel->getDock();
    // From back to front. The tab is in front of the sibling although that was added later, so the
    // tab and the panel have different neighbours to return to.
    const juce::Array<juce::Component*> order { &behind, panel.get(), dock, &after, tab };
    // Other children of the main component are left out, so the comparison concerns only the order
    // of these five.
    auto stacking = [this, &order] {
        juce::Array<juce::Component*> list;
        for (auto* c : main.getChildren())
            if (order.contains (c))
                list.add (c);
        return list;
    };
    ASSERT_EQ (stacking(), order);

    panel->setExpanded (true, false);
    // While raised, the tab is in front of everything and the panel right behind it, so no sibling
    // can cover either.
    EXPECT_EQ (indexOf (tab), main.getNumChildComponents() - 1);
    EXPECT_EQ (indexOf (panel.get()), main.getNumChildComponents() - 2);
    panel->setExpanded (false, false);
    EXPECT_EQ (stacking(), order);

    // Neighbours deleted or taken away while raised: to the back.
    auto* gone = new juce::Component();
    // Inserted at the panel's own index, which places it directly behind the panel and makes it
    // the neighbour that marks the panel's place.
    main.addAndMakeVisible (gone, indexOf (panel.get()));
    panel->setExpanded (true, false);
    // Deleting a component also takes it out of its parent, so a plain pointer remembered by the
    // panel would now dangle. The other sibling is only removed and still exists, yet it can no
    // longer mark a place either.
    delete gone;
    main.removeChildComponent (&after);
    panel->setExpanded (false, false);
    // With no neighbour to go by, both end at the very back, the tab behind the panel, which is
    // the reverse of their raised order.
    EXPECT_EQ (indexOf (tab), 0);
    EXPECT_EQ (indexOf (panel.get()), 1);
}

TEST (ExpandTab, DrawsAChevronThatPointsTheWayThePanelWillMove)
{
    SxExpandTabButton tab ("presetExpandTab");
    tab.setSize (60, 14);
    // Each call paints on a new transparent image, so the alpha at a pixel comes from this one
    // painting alone.
    auto draw = [&tab] (bool over, bool down) {
        juce::Image image (juce::Image::ARGB, 60, 14, true);
        juce::Graphics g (image);
        tab.paintButton (g, over, down);
        return image;
    };
    // Centre (30, 8): the tip 3 above it pointing up, 3 below pointing down.
    auto up = draw (false, false);
    EXPECT_EQ (up.getPixelAt (30, 5).getAlpha(), 255);
    EXPECT_NEAR (up.getPixelAt (30, 5).getRed(), 0x4a, 2);
    // The opposite tip's pixel must stay empty, which tells the two directions apart.
    EXPECT_EQ (up.getPixelAt (30, 11).getAlpha(), 0);
    EXPECT_EQ (up.getPixelAt (5, 8).getAlpha(), 0); // no fill at rest
    tab.pointsUp = false;
    auto downward = draw (false, false);
    EXPECT_NEAR (downward.getPixelAt (30, 11).getRed(), 0x4a, 2);
    EXPECT_EQ (downward.getPixelAt (30, 5).getAlpha(), 0);

    // Fill: 0.07 under the mouse, 0.15 pressed; square at the bottom, rounded on top.
    EXPECT_EQ (draw (true, false).getPixelAt (5, 8).getAlpha(), juce::roundToInt (0.07f * 255));
    // A pressed button also has the mouse over it, and the stronger fill must win.
    const auto pressed = draw (true, true);
    EXPECT_EQ (pressed.getPixelAt (5, 8).getAlpha(), juce::roundToInt (0.15f * 255));
    EXPECT_EQ (pressed.getPixelAt (0, 13).getAlpha(), juce::roundToInt (0.15f * 255));
    EXPECT_EQ (pressed.getPixelAt (0, 0).getAlpha(), 0);

    tab.setEnabled (false);
    // The chevron still points down here, so its tip is at y 11; only its grey becomes lighter
    // when the tab is disabled.
    EXPECT_NEAR (draw (false, false).getPixelAt (30, 11).getRed(), 0xa0, 2);
}
