// Image lists: grid geometry, reports to the owner, the slide-out panel and
// its closing paths, saved scroll positions and hover previews.
#include "core/SxKeyValueStore.h"
#include "tests/kit/KitTestEvents.h"
#include "tests/kit/KitTestSupport.h"
#include "ui/kit/lists/GenericImageList.h"
#include "ui/kit/lists/ImageListButton.h"
#include "ui/kit/lists/ImageListButtonHoverOverComponent.h"
#include "ui/kit/lists/ImageListModalContainer.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/buttons/SxCheckbox.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/layout/SxScroller.h"

using sx::test::KitTest;
using sx::test::pumpUntil;

namespace
{
// storeEntries writes under these two names and setImageSource reads from them, so the fixture and
// every list must use the same pair.
const juce::String table ("UserTextureEdges");
const juce::String storeFile ("imagelist_test.bin");

// Records each report as one entry in both vectors, so lists[n] and indices[n] belong to the same
// call and the vector size is the number of reports.
struct Owner : GenericImageListCallback
{
    void loadUserContent (GenericImageList* list, int index) override
    {
        lists.push_back (list);
        indices.push_back (index);
    }
    std::vector<GenericImageList*> lists;
    std::vector<int> indices;
};

/** Fills the store of this test's fresh home (each test has its own). */
void storeEntries (int count)
{
    for (int i = 0; i < count; ++i)
    {
        juce::Image image (juce::Image::RGB, 20, 20, true);
        // The red channel tells the images apart: entry 11 gets 110. With more than 26 entries the
        // cast to uint8 would wrap, as 26 * 10 = 260 becomes 4.
        image.clear (image.getBounds(), juce::Colour ((juce::uint8) (i * 10), 80, 120));
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        juce::String error;
        // A failed ASSERT returns from this helper only; the SetUp that called it carries on.
        ASSERT_TRUE (storeBlob (png.getData(), png.getDataSize(), "entry" + juce::String (i), table, storeFile, &error))
            << error;
    }
}

class ImageListTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        storeEntries (12);
        // Set before a list is built, so that the slide-out starts with its auto-close box ticked.
        // One test unticks it and reads this same key back.
        app->getUserSettings()->setValue ("shouldCloseImageList", true);
        effectArea = std::make_unique<SxComponent> ("effectControlComponent");
        effectArea->setComponentID ("effectControlComponent");
        effectArea->setBounds (944, 0, 256, 700);
        app->addAndMakeVisible (effectArea.get());
        // The app gets a raw pointer while the fixture keeps ownership, so TearDown has to clear
        // it before effectArea is deleted.
        app->effectControlComponent = effectArea.get();
    }
    void TearDown() override
    {
        // The order matters: the list goes while its parent and the app still exist, the app's
        // pointer is cleared before the component behind it is deleted, and the base class comes
        // last because app is used up to then.
        list.reset();
        app->effectControlComponent = nullptr;
        effectArea.reset();
        KitTest::TearDown();
    }

    // Builds a list that sits in the effect area without a slide-out. The fields and the size are
    // set before build(), which creates the buttons from them. The reference is valid until list
    // is reset or replaced.
    GenericImageList& makeInline (int columns)
    {
        list = std::make_unique<GenericImageList> (false, false, "0, 0, left + parent.width, top + parent.height", false);
        list->callback = &owner;
        list->setImageSource (table, storeFile);
        list->columns = columns;
        list->insetThumbnails = true;
        list->showNumbers = false;
        list->setSize (256, 200);
        list->build();
        effectArea->addAndMakeVisible (list.get());
        return *list;
    }

    // Builds the variant with a main button and a separate panel. The list itself is just 50 x 50
    // and the thumbnail size is given as 65. withMainButton has to be set before build(), as the
    // tests use mainButton and panel right after it.
    GenericImageList& makeSlideOut()
    {
        list = std::make_unique<GenericImageList> (false, false, "0, 0, left + parent.width, top + parent.height", false);
        list->callback = &owner;
        list->setImageSource (table, storeFile);
        list->columns = 3;
        list->thumbnailSize = 65;
        list->withMainButton = true;
        list->title = "Surface Texture";
        list->setSize (50, 50);
        list->build();
        effectArea->addAndMakeVisible (list.get());
        return *list;
    }

    // Opens the panel and waits until it rests. Opening produces reports of its own, so they are
    // dropped here and a test sees just what it triggers afterwards.
    void openPanel()
    {
        list->buttonClicked (list->mainButton);
        settle (*list);
        owner.indices.clear();
    }

    /** Delivers messages until the slide-out panel is at rest, its delayed
        steps have run and its reports are out; the limit is generous, as a
        busy machine runs the slide and its timers late. */
    void settle (GenericImageList& l)
    {
        // Three things can still be outstanding: the slide itself, one of the four timers, or a
        // pending asynchronous update. One can start another, so all are asked again on each
        // round.
        auto busy = [&l] {
            if (l.panel != nullptr && l.animator.isAnimating (l.panel))
                return true;
            for (int id : { GenericImageList::openedTimerId, GenericImageList::closedTimerId,
                            GenericImageList::reportTimerId, GenericImageList::releaseModalTimerId })
                if (l.isTimerRunning (id))
                    return true;
            return l.isUpdatePending();
        };
        EXPECT_TRUE (pumpUntil ([&busy] {
            return ! busy();
        }));
        pump (20); // what the last steps posted
    }

    // std::all_of is also true for an empty vector, so the auto-close test asserts the number of
    // reports first.
    bool allIndices (int index) const
    {
        return std::all_of (owner.indices.begin(), owner.indices.end(), [=] (int i) { return i == index; });
    }

    std::unique_ptr<SxComponent> effectArea;
    std::unique_ptr<GenericImageList> list;
    // list->callback holds its address. Members are destroyed in reverse order, so owner would go
    // before list; TearDown has already deleted the list by then.
    Owner owner;
};
} // namespace

TEST_F (ImageListTest, InlineGridGeometryAndSavedScrollPositions)
{
    auto& l = makeInline (4);
    ASSERT_EQ (l.entryCount, 12);
    ASSERT_EQ (l.thumbnailButtons.size(), 12u);
    EXPECT_EQ (l.thumbnailSize, 48);
    // Columns and rows both advance by 60, the 48 of a thumbnail plus a gap of 12. That gives x =
    // 12, 72, 132, 192 and y = 9, 69, 129; index 4 starts the second row and index 8 the third.
    EXPECT_EQ (l.thumbnailButtons[0]->getBounds(), juce::Rectangle<int> (12, 9, 48, 48));
    EXPECT_EQ (l.thumbnailButtons[1]->getX(), 72);
    EXPECT_EQ (l.thumbnailButtons[3]->getX(), 192);
    EXPECT_EQ (l.thumbnailButtons[4]->getPosition(), juce::Point<int> (12, 69));
    EXPECT_EQ (l.thumbnailButtons[8]->getY(), 129);
    EXPECT_EQ (l.thumbnailButtons[5]->getName(), "5");
    ASSERT_NE (l.selectionFrame, nullptr);
    // The frame stands 3 pixels outside the thumbnail on each side: 12 - 3 = 9, 9 - 3 = 6 and 48 +
    // 6 = 54.
    EXPECT_EQ (l.selectionFrame->getBounds(), juce::Rectangle<int> (9, 6, 54, 54));

    struct Case { int index; juce::Point<int> scroll; };
    // Index 4 saves the y of its row, 69. Index 8 lies at y 129 but saves 57, and index 0 saves 0
    // and not its y of 9, so the ends of the content limit the position.
    for (const auto& c : { Case { 4, { 0, 69 } }, Case { 8, { 0, 57 } }, Case { 0, { 0, 0 } } })
    {
        l.setSelectedIndex (c.index);
        EXPECT_EQ (l.savedScrollPosition, c.scroll) << c.index;
        EXPECT_EQ (l.selectionFrame->getPosition(), l.thumbnailButtons[(size_t) c.index]->getPosition() - juce::Point<int> (3, 3));
    }

    // A rebuild with another column count keeps and frames the selection.
    l.setSelectedIndex (5);
    l.setColumnCount (3);
    EXPECT_EQ (l.selectedIndex, 5);
    // The button is fetched again after the column change, so the frame is compared with the new
    // grid and not with a position from the old one.
    EXPECT_EQ (l.selectionFrame->getPosition(), l.thumbnailButtons[5]->getPosition() - juce::Point<int> (3, 3));
    // Reports arrive asynchronously; without this wait the check below would pass even if one were
    // on its way.
    pump (20);
    EXPECT_TRUE (owner.indices.empty()); // selecting by code reports nothing
}

TEST_F (ImageListTest, AColumnCountSetBeforeTheListIsSizedStillGivesTheSizedGrid)
{
    // The effect panels set the columns first, then the size, then build.
    list = std::make_unique<GenericImageList> (false, false, "0, 0, left + parent.width, top + parent.height", false);
    list->callback = &owner;
    list->setImageSource (table, storeFile);
    // At this point the list has no size yet, so the thumbnail size of 48 can't be final until
    // setSize and build have run.
    list->setColumnCount (4);
    list->setSize (256, 200);
    list->build();
    effectArea->addAndMakeVisible (list.get());
    ASSERT_EQ (list->thumbnailButtons.size(), 12u);
    EXPECT_EQ (list->thumbnailSize, 48);
    // This list doesn't set insetThumbnails or showNumbers, and its first row starts at y 5 where
    // makeInline's starts at 9. The row step is still 60, from 5 to 65.
    EXPECT_EQ (list->thumbnailButtons[0]->getBounds(), juce::Rectangle<int> (12, 5, 48, 48));
    EXPECT_EQ (list->thumbnailButtons[4]->getPosition(), juce::Point<int> (12, 65));
}

TEST_F (ImageListTest, InlineClickReportsOnceAndOutOfRangeSelectionsFrameNothing)
{
    auto& l = makeInline (4);
    l.buttonClicked (l.thumbnailButtons[6]);
    EXPECT_TRUE (owner.indices.empty()); // asynchronous
    pump (50);
    // Compares the whole vector, so a second report of the same click would fail as well.
    ASSERT_EQ (owner.indices, std::vector<int> { 6 });
    EXPECT_EQ (owner.lists[0], &l);

    const auto framed = l.selectionFrame->getPosition();
    // Only 12 entries exist. The index is stored as given, but there is no button to frame, so the
    // frame stays where it was.
    l.setSelectedIndex (40);
    EXPECT_EQ (l.selectedIndex, 40);
    EXPECT_EQ (l.selectionFrame->getPosition(), framed);

    // Store source: a name that is not listed selects nothing and hides the frame.
    l.setSelectedName ("entry3");
    EXPECT_EQ (l.selectedIndex, 3);
    l.setSelectedName ("nowhere");
    EXPECT_EQ (l.selectedIndex, -1);
    // Hiding here means parking the frame outside the visible area, so the test checks its
    // position and not its visibility.
    EXPECT_EQ (l.selectionFrame->getPosition(), juce::Point<int> (-200, -200));
}

TEST_F (ImageListTest, SlideOutOpensModalAndAutoClosesWithRepeatedSameReport)
{
    auto& l = makeSlideOut();
    // build() creates the panel but leaves it without a parent; it joins the app when opened and
    // is detached again after closing.
    ASSERT_NE (l.panel, nullptr);
    EXPECT_EQ (l.panel->getParentComponent(), nullptr);
    EXPECT_EQ (l.mainButton->getName(), "ImageButtonClosed");

    l.buttonClicked (l.mainButton);
    // isOpen() changes at the click, before the slide has finished. The position is therefore
    // checked only after settle().
    EXPECT_TRUE (l.isOpen());
    EXPECT_EQ (l.panel->getParentComponent(), app.get());
    EXPECT_TRUE (app->shownOverlays.contains (l.panel));
    EXPECT_EQ (l.mainButton->getName(), "ImageButtonOpened");

    // Clicking the main button while it slides does nothing.
    l.buttonClicked (l.mainButton);
    EXPECT_TRUE (l.isOpen());
    settle (l);
    // At rest the panel reaches 50 pixels past the app's right edge.
    EXPECT_EQ (l.panel->getRight(), app->getWidth() + 50);
    EXPECT_TRUE (allIndices (0)); // opening reports the current index
    owner.indices.clear();

    ASSERT_NE (l.autoCloseCheckbox, nullptr);
    EXPECT_TRUE (l.autoCloseCheckbox->getToggleState());
    // With auto-close on, the click both selects and starts closing: isOpen() is false at once,
    // while the panel keeps its parent until the slide is over.
    l.buttonClicked (l.thumbnailButtons[7]);
    EXPECT_FALSE (l.isOpen());
    settle (l);
    // Closing repeats the report, so an owner must accept the same index more than once. The exact
    // number is left open.
    ASSERT_GE (owner.indices.size(), 2u);
    EXPECT_TRUE (allIndices (7));
    EXPECT_EQ (l.panel->getParentComponent(), nullptr);
    EXPECT_TRUE (app->dismissedOverlays.contains (l.panel));
    EXPECT_EQ (l.selectedIndex, 7);
}

TEST_F (ImageListTest, WithoutAutoCloseAThumbnailReportsAtOnceAndEscapeOrOutsideClickCloses)
{
    auto& l = makeSlideOut();
    openPanel();
    l.autoCloseCheckbox->setToggleState (false);
    // The test calls the handler itself after changing the state, and the handler is what writes
    // the setting.
    l.controlChanged (l.autoCloseCheckbox);
    // The fallback is true, so a setting that was not written fails here; only a stored false
    // passes.
    EXPECT_FALSE (app->getUserSettings()->getBoolValue ("shouldCloseImageList", true));

    l.buttonClicked (l.thumbnailButtons[2]);
    pump (30);
    EXPECT_TRUE (l.isOpen());
    // Exactly one report, in contrast to the auto-close path, where the same index comes at least
    // twice.
    EXPECT_EQ (owner.indices, std::vector<int> { 2 });

    // Returning false leaves the key for others to handle; Escape below returns true and closes
    // the panel.
    EXPECT_FALSE (l.keyPressed (juce::KeyPress ('a'), l.panel));
    EXPECT_TRUE (l.isOpen());
    EXPECT_TRUE (l.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), l.panel));
    EXPECT_FALSE (l.isOpen());
    settle (l);
    EXPECT_EQ (l.panel->getParentComponent(), nullptr);

    openPanel();
    // JUCE calls this on the modal component when the user clicks something it blocks, so it
    // stands for a click outside the panel.
    l.panel->inputAttemptWhenModal();
    EXPECT_FALSE (l.isOpen());
    settle (l);
    EXPECT_EQ (l.panel->getParentComponent(), nullptr);
}

TEST_F (ImageListTest, HoverPreviewNeverLeavesACallOutBehind)
{
    list = std::make_unique<GenericImageList> (false, false, "", false);
    list->setImageSource (table, storeFile);
    list->columns = 4;
    list->hoverPreviews = true;
    list->setSize (256, 200);
    list->build();
    effectArea->addAndMakeVisible (list.get());
    // Taken before the first preview and compared at the end, so that leftovers of a type other
    // than the call-out box are noticed too.
    const int before = app->getNumChildComponents();
    auto countBoxes = [this] {
        int n = 0;
        for (auto* c : app->getChildren())
            n += dynamic_cast<SxCallOutBox*> (c) != nullptr ? 1 : 0;
        return n;
    };

    auto* first = dynamic_cast<ImageListButton*> (list->thumbnailButtons[0]);
    auto* second = dynamic_cast<ImageListButton*> (list->thumbnailButtons[1]);
    ASSERT_NE (first, nullptr);
    first->mouseEnter (sx::test::mouseEventFor (*first));
    EXPECT_EQ (countBoxes(), 1);
    ASSERT_NE (ImageListButton::getCurrentHoverCallOut(), nullptr);
    ASSERT_NE (first->getHoverComponent(), nullptr);
    EXPECT_EQ (first->getHoverComponent()->getName(), "hoverOverComponent");
    EXPECT_EQ (first->getHoverComponent()->getWidth(), 300);

    // Entering another button without leaving the first must replace the box: the count stays at 1
    // and the first button loses its hover component.
    second->mouseEnter (sx::test::mouseEventFor (*second));
    EXPECT_EQ (countBoxes(), 1);
    EXPECT_EQ (first->getHoverComponent(), nullptr);
    second->mouseExit (sx::test::mouseEventFor (*second));
    EXPECT_EQ (countBoxes(), 0);
    EXPECT_EQ (ImageListButton::getCurrentHoverCallOut(), nullptr);

    second->mouseEnter (sx::test::mouseEventFor (*second));
    // A click is a closing path of its own; no mouseExit is sent here.
    second->mouseUp (sx::test::mouseEventFor (*second));
    EXPECT_EQ (countBoxes(), 0);

    // The timer closes it too, and deleting the list while it shows leaves nothing.
    first->mouseEnter (sx::test::mouseEventFor (*first));
    // Called directly, so the test doesn't have to wait for the real timer.
    first->timerCallback (ImageListButton::previewTimerId);
    EXPECT_EQ (countBoxes(), 0);
    first->mouseEnter (sx::test::mouseEventFor (*first));
    // This also deletes the buttons, so first and second dangle from here on and must not be used.
    list.reset();
    EXPECT_EQ (countBoxes(), 0);
    EXPECT_EQ (ImageListButton::getCurrentHoverCallOut(), nullptr);
    EXPECT_EQ (app->getNumChildComponents(), before);
}
