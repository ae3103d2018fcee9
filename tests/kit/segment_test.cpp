/*
 * Tests the segmented controls: how a width is split into segments, which clicks reach the
 * callback, how the scrolling and captioned variants lay themselves out, and which image slices a
 * button draws. Captions are added first, buildSegments then makes the buttons, and only after
 * that can a selection or a click take effect. Calling buttonClicked acts at once, while
 * triggerClick posts a message, so pump must run before its result shows.
 */
#include <gtest/gtest.h>

#include "ui/kit/controls/SegmentController.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/controls/SxLabelSegmentController.h"
#include "ui/kit/controls/SxScrollingSegmentController.h"
#include "ui/kit/buttons/SxSegmentButton.h"

namespace
{
struct Recorder : SegmentControllerCallback, SxControlChangedCallback
{
    void segmentSelected (int index, juce::Component* sender) override
    {
        reports.push_back (index);
        lastSender = sender;
    }
    void controlChanged (juce::Component* sender) override
    {
        ++changes;
        lastSender = sender;
    }
    std::vector<int> reports;
    int changes = 0;
    juce::Component* lastSender = nullptr;
};

// JUCE delivers a triggerClick through the message loop; running it for 30 ms lets the click
// arrive.
void pump()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}
} // namespace

TEST (SegmentController, CaptionsNumberEmptyOnesFromTheCount)
{
    SegmentController c (0);
    // An empty caption becomes a running number, while a single space is not empty and stays as it
    // is.
    c.addSegments ("", 3);
    c.addSegments (" ", 1);
    c.addSegments ("Square", 1);
    EXPECT_EQ (c.captions.joinIntoString ("|"), "1|2|3| |Square");
}

TEST (SegmentController, SegmentWidthTable)
{
    struct Case { int mode, width, count; std::vector<int> xs, widths; };
    // Mode 0 sets 10 px aside: (200 - 10) / 3 = 63, and the last segment takes the rest of the
    // full width, 200 - 126 = 74. A lone segment gets 190. Mode 1 divides the full width: 200 / 3
    // = 66, last 200 - 132 = 68.
    const Case cases[] = {
        { 0, 200, 3, { 0, 63, 126 }, { 63, 63, 74 } },
        { 1, 200, 3, { 0, 66, 132 }, { 66, 66, 68 } },
        { 1, 200, 4, { 0, 50, 100, 150 }, { 50, 50, 50, 50 } },
        { 0, 200, 1, { 0 }, { 190 } },
        { 0, 200, 0, {}, {} },   // nothing to divide by: nothing built
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " " + juce::String (c.count));
        SegmentController s (c.mode);
        s.setSize (c.width, 27);
        s.addSegments ("", c.count);
        s.buildSegments();
        ASSERT_EQ (s.getNumSegments(), c.count);
        for (int i = 0; i < c.count; ++i)
        {
            EXPECT_EQ (s.getButton (i)->getX(), c.xs[(size_t) i]);
            EXPECT_EQ (s.getButton (i)->getWidth(), c.widths[(size_t) i]);
            EXPECT_EQ (s.getButton (i)->getName(), juce::String (i));
        }
        EXPECT_EQ (s.getSelectedIndex(), c.count > 0 ? 0 : -1);
        // Run for each row, so also with one segment or none, where index 2 does not exist;
        // neither this nor a null button may crash.
        s.setSelectedSegment (2);
        s.buttonClicked (nullptr);
    }
}

TEST (SegmentController, ReportsOnlyUserClicksOnAnotherSegment)
{
    Recorder r;
    SegmentController s (1);
    s.setSize (300, 27);
    s.addSegments ("", 3);
    s.addSegmentTooltip ("first");
    s.callback = &r;
    s.buildSegments();
    EXPECT_EQ (s.getButton (0)->getTooltip(), "first");
    EXPECT_EQ (s.getButton (2)->getTooltip(), "");   // fewer tooltips than captions

    s.buttonClicked (s.getButton (0));   // the selected one
    s.setSelectedSegment (1);            // by code
    EXPECT_TRUE (r.reports.empty());
    EXPECT_EQ (s.getSelectedIndex(), 1);

    s.getButton (2)->triggerClick();
    pump();
    EXPECT_EQ (r.reports, std::vector<int> ({ 2 }));
    EXPECT_EQ (r.lastSender, &s);
    EXPECT_TRUE (s.getButton (2)->selected);
    EXPECT_FALSE (s.getButton (1)->selected);

    s.setEnabled (false);
    s.buttonClicked (s.getButton (0));
    EXPECT_EQ (r.reports.size(), 1u);
    EXPECT_TRUE (s.isEnabled());   // clicks off, not dimmed

    // Selecting by code still works while clicks are off.
    s.setSelectedSegment (7);        // clamps to the last
    EXPECT_EQ (s.getSelectedIndex(), 2);
    // A negative index is ignored and not clamped, or the selection would now be 0.
    s.setSelectedSegment (-1);
    EXPECT_EQ (s.getSelectedIndex(), 2);
}

TEST (SegmentController, DisabledPanelDimsAllButASelectedLastSegment)
{
    juce::Component panel;
    panel.setSize (300, 27);
    auto* s = new SegmentController (1);
    panel.addAndMakeVisible (s);
    s->setBounds (0, 0, 300, 27);
    s->addSegments ("", 3);
    s->buildSegments();
    s->setSelectedSegment (2);

    auto alphaAt = [] (juce::Component& c, int x, int y) {
        return c.createComponentSnapshot (c.getLocalBounds(), false).getPixelAt (x, y).getAlpha();
    };
    // A point on the top line of the unselected centre and the filled right segment.
    EXPECT_EQ (alphaAt (*s->getButton (1), 30, 0), 255);
    // In JUCE a disabled parent makes its children count as disabled, without a setEnabled call on
    // the control itself.
    panel.setEnabled (false);
    // Dimmed to 0.4: 255 x 0.4 = 102.
    EXPECT_NEAR (alphaAt (*s->getButton (1), 30, 0), 102, 2);
    EXPECT_EQ (alphaAt (*s->getButton (2), 30, 13), 255);

    // The panel does not own its child, so the test detaches and deletes it.
    panel.removeChildComponent (s);
    delete s;
}

TEST (ScrollingSegmentController, EveryEnabledClickReportsAndRebuildsAreClean)
{
    Recorder r;
    juce::Component parent;
    parent.setSize (400, 30);
    auto* s = new SxScrollingSegmentController (false);
    parent.addAndMakeVisible (s);
    s->setBounds (0, 0, 400, 30);
    s->segmentWidth = 100;
    s->callback = &r;
    for (auto* caption : { "Custom", "Square", "4 x 3", "16 x 9", "3 x 2", "5 x 4" })
        s->addSegment (caption);

    // The second build replaces the strip: 6 segments and not 12, 6 x 100 = 600 px wide, with the
    // holder as the only child.
    s->buildSegments();
    s->buildSegments();
    ASSERT_EQ (s->getNumSegments(), 6);
    EXPECT_EQ (s->holder->getParentComponent(), s);
    EXPECT_EQ (s->getNumChildComponents(), 1);   // the old strip is gone
    EXPECT_EQ (s->content->getWidth(), 600);

    s->buttonClicked (s->getButton (1));
    EXPECT_TRUE (r.reports.empty());   // clicks are off until enabled

    s->setEnabled (true);
    s->getButton (1)->triggerClick();
    pump();
    s->buttonClicked (s->getButton (1));   // the selected one reports again
    EXPECT_EQ (r.reports, std::vector<int> ({ 1, 1 }));
    EXPECT_EQ (s->getSelectedIndex(), 1);

    s->setSelectedSegment (9);   // ignored
    EXPECT_EQ (s->getSelectedIndex(), 1);
    // A rebuild does not keep the selection; it goes back to the first segment.
    s->buildSegments();
    EXPECT_EQ (s->getSelectedIndex(), 0);

    // An arrow scrolls and selects nothing.
    s->resized();
    EXPECT_TRUE (s->rightArrowButton->isVisible());
    EXPECT_FALSE (s->leftArrowButton->isVisible());
    s->buttonClicked (s->rightArrowButton);
    EXPECT_EQ (r.reports.size(), 2u);
    EXPECT_EQ (s->getSelectedIndex(), 0);
    EXPECT_TRUE (s->scroller->isTimerRunning (SxScroller::scrollToTimerId));

    // Arrows follow the scroll position when the control is resized.
    s->scroller->setViewPosition (100, 0);
    EXPECT_EQ (s->scroller->getViewPositionX(), 100);
    EXPECT_FALSE (s->leftArrowButton->isVisible());
    s->setSize (401, 30);
    EXPECT_TRUE (s->leftArrowButton->isVisible());
    EXPECT_EQ (s->scroller->getBounds(), juce::Rectangle<int> (30, 0, 341, 30));
    delete s;
}

TEST (ScrollingSegmentController, NarrowContentIsCentredWithoutArrows)
{
    juce::Component parent;
    parent.setSize (400, 30);
    auto* s = new SxScrollingSegmentController (true);
    parent.addAndMakeVisible (s);
    s->setBounds (0, 0, 400, 30);
    s->segmentWidth = 100;
    s->addSegment ("Custom");
    s->addSegment ("Square");
    s->buildSegments();
    // 200 px of segments in 400 leave 200, half on each side, so x = 100; at a width of 420 it is
    // 110.
    EXPECT_EQ (s->scroller->getBounds(), juce::Rectangle<int> (100, 0, 200, 30));
    s->setSize (420, 30);
    EXPECT_FALSE (s->leftArrowButton->isVisible());
    EXPECT_FALSE (s->rightArrowButton->isVisible());
    EXPECT_EQ (s->scroller->getBounds(), juce::Rectangle<int> (110, 0, 200, 30));
    delete s;
}

TEST (LabelSegmentController, BindsItsIntAndReports)
{
    Recorder r;
    // The row keeps a pointer to this int, so the int must live as long as the row uses it.
    int style = 2;
    juce::Component panel;
    panel.setSize (253, 53);
    auto* row = new SxLabelSegmentController ("backgroundStyle", "Background Style", &style, 0, false);
    panel.addAndMakeVisible (row);
    row->setBounds (0, 0, 253, 53);
    row->changedCallback = &r;
    row->addSegments ("", 3);
    row->buildSegments();
    EXPECT_EQ (row->segmentController->getBounds(), juce::Rectangle<int> (8, 20, 245, 27));

    // Copies the bound 2 into the selection; a change that comes from the data is not reported
    // back.
    row->updateComponent();
    EXPECT_EQ (row->segmentController->getSelectedIndex(), 2);
    EXPECT_EQ (r.changes, 0);

    // A click goes the other way, into the int and on to changedCallback, with the row as sender
    // and not the inner controller.
    row->segmentController->buttonClicked (row->segmentController->getButton (0));
    EXPECT_EQ (style, 0);
    EXPECT_EQ (row->currentValue, 0);
    EXPECT_EQ (r.changes, 1);
    EXPECT_EQ (r.lastSender, row);

    SxLabelSegmentController unbound ("u", "Caption", nullptr, 1, true);
    unbound.setSize (253, 30);
    // With the caption at the side, the segments start 5 px after its text and take the rest of
    // the width.
    const int d = unbound.label->getTextWidth();
    EXPECT_EQ (unbound.segmentController->getBounds(), juce::Rectangle<int> (d + 5, 0, 253 - d - 5, 22));
    EXPECT_EQ (unbound.label->getY(), 3);
    // Without an int there is nothing to read, and the value stays 0.
    unbound.updateComponent();
    EXPECT_EQ (unbound.currentValue, 0);
    delete row;
}

TEST (SegmentButtons, HeightPicksTheSmallOrLargeSliceSet)
{
    // What a centre segment of this height and state should show.
    auto drawn = [] (int w, int h, const juce::String& set, const char* left, const char* middle, const char* right) {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        auto draw = [&] (const char* kind, int x, int width) {
            auto slice = SxKitArtwork::get (juce::String ("segment") + kind + set + ".png");
            g.drawImage (slice, x, 0, width, h, 0, 0, slice.getWidth(), slice.getHeight());
        };
        // Both ends are 6 px wide and the middle is stretched between them, from 6 to w - 6.
        draw (middle, 6, w - 12);
        draw (left, 0, 6);
        draw (right, w - 6, 6);
        return image;
    };
    auto expected = [&drawn] (int w, int h, const char* left, const char* middle, const char* right) {
        return drawn (w, h, h < 27 ? "Small" : "Large", left, middle, right);
    };
    // Compares exact pixels over a's size, so both images must be equally large.
    auto same = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    SegmentController s (1);
    for (int h : { 26, 27 })
    {
        SCOPED_TRACE (h);
        s.setSize (150, h);
        // addSegments appends, so without this the second pass would split 150 px among six
        // captions.
        s.captions.clear();
        // A space shows no text and is not replaced by a number, so only the slices are visible.
        s.addSegments (" ", 3);
        s.buildSegments();
        auto* centre = s.getButton (1);
        const auto shown = centre->createComponentSnapshot (centre->getLocalBounds(), false);
        // Segment 0 is selected after a build, so the centre shows its unselected slices, with the
        // divider on the right.
        EXPECT_TRUE (same (shown, expected (50, h, "Lines", "Lines", "LinesDivider")));
        // Must also differ from the other set, or a match would not prove which set was used.
        EXPECT_FALSE (same (shown, drawn (50, h, h < 27 ? "Large" : "Small", "Lines", "Lines", "LinesDivider")));

        s.setSelectedSegment (1);
        const auto selected = centre->createComponentSnapshot (centre->getLocalBounds(), false);
        EXPECT_TRUE (same (selected, expected (50, h, "Filled", "Filled", "Filled")));
    }
}
