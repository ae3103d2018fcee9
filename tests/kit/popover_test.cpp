/*
 * Opens popover lists from a plain button component and checks their layout, choosing a row,
 * clicking outside and rows that are disabled. A popover is created with new, shown in a modal
 * call-out box inside the test window, and frees itself after it has been closed. Tests therefore
 * hold it in a safe pointer and call pump() to run the queued click and the deletion. Owner
 * records choices and dismissals apart, so a test can show that just one of them was reported.
 */
#include "tests/kit/KitTestSupport.h"
#include "tests/support/TestMainWindow.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/buttons/SxImageButton.h"
#include "ui/kit/controls/SxPopoverComboBox.h"
#include "ui/kit/layout/SxScroller.h"

using sx::test::KitTest;

namespace
{
struct Owner : SxPopoverComboBoxCallback
{
    void popoverItemSelected (SxPopoverComboBox* p, int index) override
    {
        selected.add (index);
        // The text is fetched during the call because the popover frees itself after reporting.
        texts.add (p->getItemText (index));
    }
    void popoverDismissed (SxPopoverComboBox*) override { ++dismissed; }
    juce::Array<int> selected;
    juce::StringArray texts;
    int dismissed = 0;
};

class PopoverTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // The window refers to the main component made by the base SetUp, so it is created after
        // it and released before the base TearDown.
        window = std::make_unique<sx::test::TestMainWindow> (*app);
        button.setBounds (500, 20, 60, 24);
        app->addAndMakeVisible (button);
    }
    void TearDown() override
    {
        // Lets closed popovers finish deleting themselves while their window still exists.
        pump();
        window.reset();
        KitTest::TearDown();
    }

    // The safe pointer does not own the popover: a test has to show and close it, or it stays
    // allocated. The callback points at the fixture's owner, which outlives the test body.
    juce::Component::SafePointer<SxPopoverComboBox> make (int n, int width = 100, int maxHeight = 150, bool vertical = true)
    {
        auto* p = new SxPopoverComboBox ("openProjectImageComboBox", width, maxHeight, vertical);
        p->callback = &owner;
        for (int i = 0; i < n; ++i)
            p->addItem ("Row " + juce::String (i), 14, juce::Colour (250, 250, 250));
        return p;
    }

    std::unique_ptr<sx::test::TestMainWindow> window;
    juce::Component button;
    Owner owner;
};
} // namespace

TEST_F (PopoverTest, RowGeometryAndScrolling)
{
    auto p = make (5);
    p->showPopover (&button);
    ASSERT_NE (p->callOut, nullptr);
    EXPECT_EQ (p->callOut->getParentComponent(), window.get());
    EXPECT_TRUE (p->callOut->isCurrentlyModal (false));
    EXPECT_EQ (&p->callOut->getContent(), p->scroller.get());
    EXPECT_EQ (p->scroller->getName(), "SxPopoverComponentScroller");

    // Five rows of 32 + 3 = 175 pixels, seen through 150.
    EXPECT_EQ (p->scroller->getBounds(), juce::Rectangle<int> (SxCallOutBox::borderSize, SxCallOutBox::borderSize, 100, 150));
    // 175 is more than the maximum height of 150, so the vertical bar appears; the width fits and
    // needs no horizontal one.
    EXPECT_EQ (p->listContent->getHeight(), 175);
    EXPECT_TRUE (p->scroller->isVerticalScrollBarShown());
    EXPECT_FALSE (p->scroller->isHorizontalScrollBarShown());
    EXPECT_EQ (p->scroller->getScrollBarThickness(), 10);

    for (int i = 0; i < 5; ++i)
    {
        auto* row = p->items[(size_t) i]->row;
        EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (0, 35 * i, 100, 32));
        EXPECT_EQ (row->getName(), juce::String (i));
        // Its separator: one pixel below the row, inset 3 at both sides.
        auto* separator = p->listContent->getChildComponent (2 * i + 1);
        ASSERT_NE (separator, nullptr);
        EXPECT_EQ (separator->getBounds(), juce::Rectangle<int> (3, 35 * i + 33, 94, 1));
    }

    // Vertical only: above or below the button.
    const auto side = p->callOut->getSide();
    EXPECT_TRUE (side == SxCallOutBox::below || side == SxCallOutBox::above);

    const auto image = sx::test::snapshot (*p->callOut);
    juce::PNGImageFormat png;
    juce::FileOutputStream out (juce::File ("/tmp/i/popover.png"));
    // An existing file is opened at its end, so the stream is rewound and truncated before
    // writing. If the file cannot be opened the picture is skipped and the test goes on.
    if (out.openedOk()) { out.setPosition (0); out.truncate(); png.writeImageToStream (image, out); }

    // Closes the box as an outside click would, so that the popover can free itself in the pump.
    p->callOut->inputAttemptWhenModal();
    pump();
}

TEST_F (PopoverTest, ChoosingReportsTheRowAndCloses)
{
    auto p = make (2);
    p->showPopover (&button);
    // Watched separately, because p is null after the pump and can no longer lead to the box.
    juce::Component::SafePointer<SxCallOutBox> box (p->callOut.get());
    // triggerClick only queues the click; the report, the closing and the deletion happen in the
    // pump.
    p->items[1]->row->triggerClick();
    pump();
    EXPECT_EQ (owner.selected, juce::Array<int> ({ 1 }));
    EXPECT_EQ (owner.texts[0], "Row 1");
    EXPECT_EQ (owner.dismissed, 0);
    EXPECT_EQ (box, nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (p, nullptr); // freed itself after the report
}

TEST_F (PopoverTest, OutsideClickReportsDismissalOnce)
{
    auto p = make (3);
    p->showPopover (&button);
    p->callOut->inputAttemptWhenModal();
    // Deletion is deferred, so the box is still there for a second click before any message runs.
    // That click must not add a report.
    p->callOut->inputAttemptWhenModal();
    // Checked before the pump: the dismissal is reported during the click itself.
    EXPECT_EQ (owner.dismissed, 1);
    EXPECT_TRUE (owner.selected.isEmpty());
    pump();
    EXPECT_EQ (p, nullptr);
}

TEST_F (PopoverTest, DisabledRowsAndEdgeCases)
{
    auto p = make (0);
    p->addDisabledItem ("Heading", 14, juce::Colours::white);
    p->addItem ("Open Image", 14, juce::Colours::white);
    p->addItem ("Open Image", 14, juce::Colours::white);
    EXPECT_FALSE (p->items[0]->row->isEnabled());
    // Items are matched by their text, so both entries with this text change together.
    p->setItemEnabled ("Open Image", false);
    EXPECT_FALSE (p->items[1]->row->isEnabled());
    EXPECT_FALSE (p->items[2]->row->isEnabled());
    p->setItemEnabled ("nothing like it", true); // changes nothing
    EXPECT_FALSE (p->items[1]->row->isEnabled());
    // An index past the end or below zero gives an empty string.
    EXPECT_EQ (p->getItemText (7), juce::String());
    EXPECT_EQ (p->getItemText (-1), juce::String());

    // A disabled row ignores clicks.
    p->showPopover (&button);
    p->items[0]->row->triggerClick();
    pump();
    EXPECT_TRUE (owner.selected.isEmpty());

    // Shown again, the rows survive the rebuild.
    p->setItemEnabled ("Open Image", true);
    p->showPopover (&button);
    // Three rows with a separator each make 6 children; rows added on top of the old ones would
    // make 12.
    EXPECT_EQ (p->listContent->getNumChildComponents(), 6);
    p->items[2]->row->triggerClick();
    pump();
    // The index counts disabled rows too, so the last item is 2 although a heading comes first.
    EXPECT_EQ (owner.selected, juce::Array<int> ({ 2 }));
}

TEST_F (PopoverTest, EmptyListStillOpensAndNullCallbackIsSafe)
{
    auto p = make (0);
    p->callback = nullptr;
    p->showPopover (&button);
    ASSERT_NE (p->callOut, nullptr);
    EXPECT_EQ (p->scroller->getHeight(), 0);
    // With no callback there is nobody to report to, yet closing must still free the popover. The
    // second half checks the same for a chosen row.
    p->callOut->inputAttemptWhenModal();
    pump();
    EXPECT_EQ (p, nullptr);

    auto q = make (1);
    q->callback = nullptr;
    q->showPopover (&button);
    q->items[0]->row->triggerClick();
    pump();
    EXPECT_EQ (q, nullptr);
}
