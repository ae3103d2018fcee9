/*
 * Tests the combo box, its pop-up list and the captioned row around it, by counting notifications,
 * reading pixels and sending native mouse and key events. Selections made by code or by the user
 * go through the same rule: the first one on an empty box is silent, and later changes are
 * reported asynchronously. The tests therefore run the message loop before they look at a count.
 * The pop-up tests need components on the desktop, since the list opens there and its place and
 * height depend on the screen.
 */
#include <gtest/gtest.h>

#include "tests/kit/KitTestEvents.h"

#include "ui/kit/controls/SxComboBox.h"
#include "ui/kit/controls/SxComboBoxPopup.h"
#include "ui/kit/controls/SxLabelComboBox.h"
#include "ui/kit/lookandfeel/SxMainLookAndFeel.h"

namespace
{
struct Owner : SxComboBoxCallback
{
    void comboBoxChanged (juce::ComboBox* box) override
    {
        ++calls;
        last = box;
    }
    int calls = 0;
    juce::ComboBox* last = nullptr;
};

void pump()
{
    // Runs the loop for 30 ms, so notifications that were posted get delivered before the caller
    // looks at the counts.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

/** A style row as the effect panels build it (ids = parameter + 1). */
struct RowFixture : ::testing::Test
{
    RowFixture()
    {
        parent.setSize (253, 40);
        parent.addAndMakeVisible (row);
        for (int i = 1; i <= 6; ++i)
            row.addItem ("Style " + juce::String (i), i);
    }
    // The members are still alive while this body runs, so a pending notification finds its row
    // and owner in place.
    ~RowFixture() override { pump(); }

    /** Opens the pop-up and picks itemId as the user would (0 dismisses). */
    void pick (int itemId)
    {
        row.comboBox->showPopup();
        auto* popup = row.comboBox->getActivePopup();
        ASSERT_NE (popup, nullptr);
        if (itemId == 0)
        {
            // Zero means that nothing was chosen: the list closes and the selection stays as it
            // was.
            popup->finish (0);
            return;
        }
        // Release the mouse over the item, as a click on it does.
        const int index = row.comboBox->indexOfItemId (itemId);
        // Item ids start at 1 and positions at 0, so the position is looked up rather than taken
        // from the id.
        const auto centre = popup->getItemBounds (index).getCentre().toFloat();
        popup->mouseUp (kittest::mouseAt (*popup, centre, 0, centre));
        EXPECT_EQ (row.comboBox->getActivePopup(), nullptr);
    }

    // Members are destroyed in reverse order, so the row goes before the parent it sits in and the
    // owner it points to.
    Owner owner;
    juce::Component parent;
    SxLabelComboBox row { "styleComboBox", "Color Style", &owner, 380 };
};

juce::Colour pixelOf (juce::Component& c, int x, int y)
{
    return c.createComponentSnapshot (c.getLocalBounds(), false).getPixelAt (x, y);
}
} // namespace

TEST_F (RowFixture, NotifiesByTheKitsRules)
{
    // callsAfter is the running total since the start of the test, not the number for this step.
    struct Step { int id; bool byUser; int callsAfter; };
    const Step steps[] = {
        { 3, false, 0 },   // the first selection by code is not reported
        { 5, false, 1 },   // later: reported, after the call
        { 5, false, 1 },   // the same again: nothing
        { 5, true, 1 },    // picking the selected item: nothing
        { 2, true, 2 },    // a user pick is reported too
        { 0, true, 2 },    // dismissed
        { 42, false, 3 },  // no such item: empty text, id kept, reported
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.id);
        const int before = owner.calls;
        if (s.byUser)
            pick (s.id);
        else
            row.setSelectedId (s.id);
        // Still the old count, even for a step that will be reported; the report comes with the
        // pump below.
        EXPECT_EQ (owner.calls, before);   // always asynchronous
        pump();
        EXPECT_EQ (owner.calls, s.callsAfter);
    }
    EXPECT_EQ (owner.last, row.comboBox);
    EXPECT_EQ (row.comboBox->getText(), "");
    // Read from the value underneath, because getSelectedId gives 0 when no item has the id.
    EXPECT_EQ ((int) row.comboBox->getSelectedIdAsValue().getValue(), 42);
    EXPECT_EQ (row.getSelectedItemIndex(), -1);
}

TEST_F (RowFixture, FirstUserPickOnAnEmptyBoxIsSilentAndArrowKeysFollowTheRule)
{
    // The row has no selection yet, so even a pick by the user counts as the first one and is not
    // reported.
    pick (4);
    pump();
    EXPECT_EQ (owner.calls, 0);
    EXPECT_EQ (row.getSelectedItemIndex(), 3);

    // One item down from id 4 gives id 5. The box has a selection now, so this change is reported.
    row.comboBox->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    pump();
    EXPECT_EQ (owner.calls, 1);
    EXPECT_EQ (row.comboBox->getSelectedId(), 5);
}

TEST_F (RowFixture, CaptionThenBoxFillingTheRow)
{
    EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (0, 0, 253, 20));
    const int textWidth = row.label->getTextWidth();
    EXPECT_GT (textWidth, 5);
    // The box takes what the caption leaves: with a text 60 wide it would start at 65 and be 253 -
    // 65 = 188 wide.
    EXPECT_EQ (row.comboBox->getBounds(), juce::Rectangle<int> (textWidth + 5, 0, 253 - textWidth - 5, 20));
    EXPECT_EQ (row.label->getName(), "SxLabelSliderLabel");
}

TEST_F (RowFixture, SelectionShowsLargerUntilTheNextResize)
{
    row.setSelectedId (2);
    auto* label = row.comboBox->getTextLabel();
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "Style 2");
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 17.0f);
    // The row follows its parent's width, and being laid out again puts the label back to its
    // normal font height.
    parent.setSize (300, 40);
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 13.0f);
}

TEST (ComboBox, PopupIsCappedAndScrollsWithCyanArrows)
{
    juce::Component parent;
    parent.setBounds (100, 100, 300, 300);
    // The list needs a real screen position, so the parent becomes a desktop window.
    parent.addToDesktop (0);
    parent.setVisible (true);

    SxComboBox box ("paintComboBox", 120);
    for (int i = 1; i <= 30; ++i)
        box.addItem ("Mode " + juce::String (i), i);
    parent.addAndMakeVisible (box);
    box.setBounds (10, 10, 150, 24);
    box.setSelectedId (1, juce::dontSendNotification);

    box.showPopup();
    auto* popup = box.getActivePopup();
    ASSERT_NE (popup, nullptr);
    // Thirty items need more than the limit of 120 passed to the constructor, so the list is cut
    // there and scrolls.
    EXPECT_EQ (popup->getHeight(), 120);
    EXPECT_GE (popup->getWidth(), 150);
    EXPECT_TRUE (popup->needsToScroll());
    EXPECT_EQ (popup->getHighlightedIndex(), 0);

    auto snapshot = popup->createComponentSnapshot (popup->getLocalBounds(), false);
    const int w = popup->getWidth();
    const auto cyan = juce::Colour (0, 255, 255);
    EXPECT_EQ (snapshot.getPixelAt (w / 2, 120 - 12), cyan);   // the down arrow
    EXPECT_NE (snapshot.getPixelAt (w / 2, 12), cyan);         // no up arrow at the top

    popup->setScrollOffset (100000);
    // The offset is clamped so that the last item ends at the lower edge and no empty space
    // follows it.
    EXPECT_EQ (popup->getScrollOffset(), popup->getContentHeight() - 120);
    snapshot = popup->createComponentSnapshot (popup->getLocalBounds(), false);
    EXPECT_EQ (snapshot.getPixelAt (w / 2, 12), cyan);
    EXPECT_EQ (popup->getItemIndexAt ({ w / 2, 5 }), -1);   // the arrow zone is not an item

    popup->finish (0);
    pump();
    EXPECT_EQ (box.getActivePopup(), nullptr);

    // An empty box lists one disabled line.
    SxComboBox empty ("empty", 120);
    parent.addAndMakeVisible (empty);
    empty.setBounds (10, 70, 150, 24);
    empty.showPopup();
    ASSERT_NE (empty.getActivePopup(), nullptr);
    EXPECT_EQ (empty.getActivePopup()->getNumItems(), 1);
    // The line can be hit like an item, but it is disabled, so the mouse release below leaves the
    // list open.
    EXPECT_EQ (empty.getActivePopup()->getItemIndexAt ({ 20, 10 }), 0);
    empty.getActivePopup()->mouseUp (kittest::mouseAt (*empty.getActivePopup(), { 20.0f, 10.0f }, 0, { 20.0f, 10.0f }));
    EXPECT_NE (empty.getActivePopup(), nullptr);   // nothing to choose
    empty.getActivePopup()->finish (0);
    pump();

    // Without a limit the display decides.
    SxComboBox tall ("tall", -1);
    parent.addAndMakeVisible (tall);
    tall.setBounds (10, 40, 150, 24);
    auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (tall.getScreenBounds());
    ASSERT_NE (display, nullptr);
    // 24 is the height of the box itself, which is taken off the usable height of its display.
    EXPECT_EQ (tall.getPopupHeightLimit(), display->userArea.getHeight() - 24);
}

TEST (ComboBox, DrawsDarkFillArrowsOnlyWhenEnabledAndItsText)
{
    SxMainLookAndFeel mainLookAndFeel;
    // The default is a plain pointer to a local. The inner block destroys the box first, and the
    // default is reset before the look and feel goes.
    juce::LookAndFeel::setDefaultLookAndFeel (&mainLookAndFeel);
    {
        SxComboBox box ("paintComboBox", 120);
        box.addItem ("Normal", 1);
        box.setBounds (0, 0, 160, 24);
        box.setSelectedId (1, juce::dontSendNotification);

        // The arrow strip is height - 4 wide at the right; its upper arrow's middle:
        const int bx = 160 - 20, bw = 20;
        // The point is x = 140 + 10 = 150 and y = 24 * 0.4 = 9.6, cut to 9. The pixel at (150, 2)
        // is in the same column but above the arrow, so it shows the fill.
        const int ax = bx + bw / 2, ay = (int) (24 * 0.4f);
        EXPECT_EQ (pixelOf (box, ax, ay), juce::Colour (180, 180, 180));
        EXPECT_EQ (pixelOf (box, 150, 2), juce::Colour (65, 65, 65));

        // The selected text shows (some near-white glyph pixels in the label).
        auto image = box.createComponentSnapshot (box.getLocalBounds(), false);
        // Only columns below 120 are counted, which keeps clear of the arrow strip starting at
        // 140.
        int bright = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 120; ++x)
                bright += image.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
        EXPECT_GT (bright, 20);

        box.setEnabled (false);
        EXPECT_EQ (pixelOf (box, ax, ay), juce::Colour (65, 65, 65));
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (ComboBox, ClicksAndKeysThroughTheWindow)
{
    juce::Component window;
    window.setBounds (100, 100, 300, 100);
    window.addToDesktop (0);
    window.setVisible (true);
    SxComboBox box ("paintComboBox", 120);
    for (int i = 1; i <= 20; ++i)
        box.addItem ("Mode " + juce::String (i), i);
    window.addAndMakeVisible (box);
    box.setBounds (10, 10, 150, 24);
    box.setSelectedId (3, juce::dontSendNotification);
    int changes = 0;
    box.onChange = [&changes] { ++changes; };

    auto click = [] (juce::Component& top, juce::Point<int> p) {
        auto* peer = top.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto t = juce::Time::currentTimeMillis();
        // A move without a button comes first, so the framework knows what is under the mouse
        // before the press. The times increase by one to keep the three events in order.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), {}, 0, 0, t);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(),
                                juce::ModifierKeys::leftButtonModifier, 0, 0, t + 1);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), {}, 0, 0, t + 2);
        pump();
    };

    click (window, { 50, 20 });
    auto* popup = box.getActivePopup();
    ASSERT_NE (popup, nullptr);
    // The window's origin 100 plus the box's 10 gives x 110; y is 110 plus the box height 24. The
    // width is the box's and the height is the limit of 120.
    EXPECT_EQ (popup->getScreenBounds(), juce::Rectangle<int> (110, 134, 150, 120));   // below the box
    // The list is a desktop window with its own peer, so the click goes to it in its own
    // coordinates. Position 3 is id 4.
    click (*popup, popup->getItemBounds (3).getCentre());
    pump();
    EXPECT_EQ (box.getSelectedId(), 4);
    EXPECT_EQ (changes, 1);

    click (window, { 50, 20 });
    ASSERT_NE (box.getActivePopup(), nullptr);
    click (window, { 250, 80 });   // outside the list
    EXPECT_EQ (box.getActivePopup(), nullptr);

    // The window keeps the focus; its keys reach the modal list.
    click (window, { 50, 20 });
    ASSERT_NE (box.getActivePopup(), nullptr);
    // The highlight starts at the selected id 4, so one step down and Return choose id 5.
    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    pump();
    EXPECT_EQ (box.getActivePopup(), nullptr);
    EXPECT_EQ (box.getSelectedId(), 5);
    EXPECT_EQ (changes, 2);

    click (window, { 50, 20 });
    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (box.getActivePopup(), nullptr);
    pump();
    // Neither the outside click nor Escape chose anything, so the count stays at the two real
    // picks.
    EXPECT_EQ (changes, 2);
}
