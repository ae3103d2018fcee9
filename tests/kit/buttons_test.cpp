/*
 * Checks the kit's artwork and buttons by their measured layout, the notifications they send and
 * the pixels they paint. Artwork is drawn at twice its displayed size, and the expected bounds of
 * the controls follow from the halved sizes. Interaction tests call the mouse handlers or trigger
 * clicks and then look at what the application stub or a client object was told. Painting tests
 * take a snapshot and read single pixels, hiding the caption first so that its text cannot cover
 * the point they look at.
 */
#include "tests/kit/KitTestSupport.h"
#include "ui/kit/buttons/SxCheckbox.h"
#include "ui/kit/buttons/SxCheckboxImageButton.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/buttons/SxMainMenuButton.h"
#include "ui/kit/buttons/SxNotifyButton.h"
#include "ui/kit/buttons/SxRoundRectangleButton.h"
#include "ui/kit/buttons/SxThreeImageButton.h"
#include "ui/kit/base/SxImageComponent.h"
#include "core/SxPixelWord.h"

using sx::test::KitTest;
using sx::test::mouseEventFor;
using sx::test::snapshot;

TEST_F (KitTest, ArtworkHasTheSizesTheKitLaysOutBy)
{
    struct Case { const char* name; int w, h; };
    const Case cases[] = {
        { "threeSliceLeftOutline.png", 12, 54 }, { "threeSliceMiddleOutline.png", 12, 54 },
        { "threeSliceRightOutline.png", 12, 54 }, { "threeSliceLeftFilled.png", 12, 54 },
        { "threeSliceMiddleFilled.png", 12, 54 }, { "threeSliceRightFilled.png", 12, 54 },
        { "toolbarButtonHover.png", 102, 60 },   { "toolbarButtonPressed.png", 102, 60 },
        { "notificationBadge.png", 26, 26 },     { "checkboxUnchecked.png", 32, 32 },
        { "checkboxChecked.png", 32, 32 },       { "activitySpinner.png", 130, 130 },
        { "activityPaused.png", 130, 130 },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        auto image = SxKitArtwork::get (tc.name);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), tc.w);
        EXPECT_EQ (image.getHeight(), tc.h);
        // The displayed size is half the pixel size: the 102 by 60 toolbar image takes up 51 by
        // 30, which is the size expected of the notify button below.
        EXPECT_EQ (SxKitArtwork::displayBounds (image), juce::Rectangle<int> (0, 0, tc.w / 2, tc.h / 2));
    }
}

TEST_F (KitTest, NotifyBadgeClampsAndShowsOnlyForNonZero)
{
    SxNotifyButton button ("newsButton", SxKitArtwork::get ("notificationBadge.png"), "News");
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (0, 0, 51, 30));
    // The badge sits in the lower right corner of the button: 35 + 16 is 51 and 14 + 16 is 30.
    EXPECT_EQ (button.getBadge()->getBounds(), juce::Rectangle<int> (35, 14, 16, 16));
    EXPECT_FALSE (button.getBadge()->isVisible());

    struct Case { int in, shown; bool visible; };
    // The number is held between 0 and 9, so 12 is shown as 9 and -4 as 0. The rows go from shown
    // to hidden and back to shown, so the badge has to change in both directions on the same
    // button.
    for (auto tc : { Case { 3, 3, true }, Case { 12, 9, true }, Case { -4, 0, false }, Case { 0, 0, false },
                     Case { 9, 9, true } })
    {
        button.setNumber (tc.in);
        EXPECT_EQ (button.getNumber(), tc.shown);
        EXPECT_EQ (button.getNumberLabel()->getText(), juce::String (tc.shown));
        EXPECT_EQ (button.getBadge()->isVisible(), tc.visible);
        EXPECT_EQ (button.getNumberLabel()->isVisible(), tc.visible);
    }
}

TEST_F (KitTest, MainMenuButtonCentresItsIconAtHalfSize)
{
    juce::Image icon (juce::Image::ARGB, 40, 30, true);
    SxMainMenuButton button ("undoButton", icon, "Undo");
    EXPECT_EQ (button.getName(), "undoButton");
    EXPECT_EQ (button.getTooltip(), "Undo");
    ASSERT_NE (button.getIconComponent(), nullptr);
    // The 40 by 30 icon is displayed at 20 by 15. Centred in an area of 51 by 30 the offsets are
    // 15.5 and 7.5, both cut to whole numbers.
    EXPECT_EQ (button.getIconComponent()->getBounds(), juce::Rectangle<int> (15, 7, 20, 15));
}

TEST_F (KitTest, PressAndHoldReportsDownUpAndTheLaterExit)
{
    SxMainMenuButton button ("originalButton", {}, "Hold down to view the original image for a quick comparison.");
    const auto e = mouseEventFor (button);

    button.mouseDown (e);
    // An ordinary button must stay quiet here; the same two events are sent again below with the
    // mode switched on.
    button.mouseUp (e);
    EXPECT_EQ (app->changedControls.size(), 0); // not in press-and-hold mode

    button.pressAndHold = true;
    button.mouseDown (e);
    EXPECT_TRUE (button.held);
    button.mouseUp (e);
    EXPECT_EQ (app->changedControlNames, juce::StringArray ({ "originalButton", "originalButton" }));
    // Releasing the button does not end the hold, so leaving the component afterwards gives a
    // third notification. That one clears held, and a further exit reports nothing.
    button.mouseExit (e);
    EXPECT_FALSE (button.held);
    EXPECT_EQ (app->changedControls.size(), 3);
    button.mouseExit (e); // no longer held
    EXPECT_EQ (app->changedControls.size(), 3);

    // Three notifications have been counted so far, and a press on the disabled button must not
    // add a fourth.
    button.setEnabled (false);
    button.mouseDown (e);
    EXPECT_EQ (app->changedControls.size(), 3);
}

TEST_F (KitTest, CheckboxGeometryAndToggling)
{
    struct Client : SxControlChangedCallback
    {
        void controlChanged (juce::Component* sender) override { senders.add (sender); }
        juce::Array<juce::Component*> senders;
    } client;

    SxCheckbox box ("useImageLocationCheckbox", "Save next to the photo", &client);
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 190, 31));
    EXPECT_EQ (box.getBox()->getBounds(), juce::Rectangle<int> (0, 0, 190, 31));
    EXPECT_EQ (box.getBox()->getName(), "useImageLocationCheckbox");
    // 32 x 32 fitted to 31 x 31 at x 0, shrunk to 20 x 20 and moved by round(5.5) = 6
    EXPECT_EQ (box.getBox()->getBoxImageBounds(), juce::Rectangle<int> (6, 6, 20, 20));
    EXPECT_EQ (box.getCaptionLabel()->getName(), "SxPanelComponentTitleLabel");
    EXPECT_EQ (box.getCaptionLabel()->getX(), 26);
    // The caption takes what is left of the 190 pixels after its start at 26, which is 164.
    EXPECT_EQ (box.getCaptionLabel()->getBounds(), juce::Rectangle<int> (26, 1, 164, 30));
    // The last index is the front. The box covers the full 190 by 31 and lies over the caption, so
    // a click on the text toggles it too.
    EXPECT_EQ (box.getIndexOfChildComponent (box.getBox()), box.getNumChildComponents() - 1);
    EXPECT_FALSE (box.getToggleState());

    // triggerClick only posts the click, so the state changes once pump() has run the message
    // queue.
    box.getBox()->triggerClick();
    pump();
    EXPECT_TRUE (box.getToggleState());
    box.getBox()->triggerClick();
    pump();
    EXPECT_FALSE (box.getToggleState());
    ASSERT_EQ (client.senders.size(), 2);
    EXPECT_EQ (client.senders[0], &box);

    // Setting the state from code must not call the client, so the count stays at the two clicks.
    // A client could otherwise be called back by its own update.
    box.setToggleState (true);
    EXPECT_TRUE (box.getToggleState());
    EXPECT_EQ (client.senders.size(), 2);

    // Without a client the click still toggles the box.
    SxCheckbox silent ("c", "", nullptr);
    silent.getBox()->triggerClick();
    pump();
    EXPECT_TRUE (silent.getToggleState());
}

TEST_F (KitTest, CheckboxImagesAreTurquoiseOutlineAndRecolouredFill)
{
    juce::Image source (juce::Image::ARGB, 8, 8, true);
    // A small stand-alone picture with one pixel for each case: black to be recoloured, white to
    // be kept, one in between and one transparent.
    source.clear (source.getBounds(), juce::Colours::black);
    source.setPixelAt (4, 4, juce::Colours::white);
    source.setPixelAt (5, 5, juce::Colour (153, 0, 0)); // brightness 0.6: halfway
    source.setPixelAt (0, 0, juce::Colours::transparentBlack);

    const juce::Colour turquoise (0xFF51C4D4);
    auto checked = SxCheckbox::makeBoxImage (source, true);
    EXPECT_EQ (checked.getPixelAt (2, 2), turquoise);
    EXPECT_EQ (checked.getPixelAt (4, 4), juce::Colours::white);
    EXPECT_EQ (checked.getPixelAt (5, 5), turquoise.interpolatedWith (juce::Colours::white, 0.5f));
    EXPECT_EQ (checked.getPixelAt (0, 0).getAlpha(), 0);
    // Copies of a juce::Image share their pixels, so makeBoxImage has to recolour an image of its
    // own or the artwork would change for every other user.
    EXPECT_EQ (source.getPixelAt (2, 2), juce::Colours::black); // the source is left alone

    auto unchecked = SxCheckbox::makeBoxImage (source, false);
    EXPECT_EQ (unchecked.getPixelAt (4, 1), turquoise);
    EXPECT_EQ (unchecked.getPixelAt (4, 4), juce::Colours::white);
}

TEST_F (KitTest, ThreeImageButtonSwapsSlicesWithTheEnableState)
{
    SxThreeImageButton filled ("randomButton", "Generate New Background", 1);
    filled.setSize (160, 27);
    auto* label = filled.getCaptionLabel();
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getName(), "randomButtonlabel");
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (0, 0, 160, 27));

    // The middle of the pill: filled turquoise while enabled, hollow when not.
    label->setVisible (false);
    // Takes a new snapshot at each call, so each check sees the button painted in its present
    // state. The point (80, 13) is the centre of the 160 by 27 button.
    auto middle = [&] { return snapshot (filled).getPixelAt (80, 13); };
    EXPECT_GT (middle().getAlpha(), 200);
    filled.setEnabled (false);
    EXPECT_EQ (middle().getAlpha(), 0);
    filled.setEnabled (true);
    EXPECT_GT (middle().getAlpha(), 200);

    SxThreeImageButton outline ("b", "", 0);
    outline.setSize (100, 27);
    // An empty caption creates no label at all, so callers must expect a null pointer here.
    EXPECT_EQ (outline.getCaptionLabel(), nullptr);
    EXPECT_EQ (outline.getNumChildComponents(), 0);
    EXPECT_EQ (snapshot (outline).getPixelAt (50, 13).getAlpha(), 0);
    // Being selected gives the outline style a filled middle, though it was created with 0 as its
    // last argument.
    outline.selected = true;
    EXPECT_GT (snapshot (outline).getPixelAt (50, 13).getAlpha(), 200);
}

TEST_F (KitTest, RoundRectangleButtonUsesItsColourWords)
{
    // The colour words hold blue, green, red and alpha from the highest byte down: 0xD4C34FFF is
    // red 79, green 195, blue 212, fully opaque. The third word, 0x272727FF, is the normal fill
    // expected below as (39, 39, 39).
    SxRoundRectangleButton button ("presetsButton", "Presets", "Show the presets", 0, 0xD4C34FFF, 0x818181FF,
                                   0x272727FF, 0x313131FF);
    EXPECT_EQ (button.getComponentID(), "presetsButton");
    EXPECT_EQ (button.getTooltip(), "Show the presets");
    ASSERT_NE (button.getCaptionLabel(), nullptr);
    button.setSize (80, 24);

    button.getCaptionLabel()->setVisible (false); // look at the button's own paint
    auto normal = snapshot (button);
    EXPECT_EQ (normal.getPixelAt (40, 12), juce::Colour (39, 39, 39));
    // The edge pixel is a blend of outline and fill, so only ranges are checked. A green above 100
    // cannot come from the fill, which has 39, and a red below 70 lies between the fill's 39 and
    // the outline's 79.
    const auto edge = normal.getPixelAt (40, 0); // the turquoise (79, 195, 212) outline over the fill
    EXPECT_GT (edge.getGreen(), 100);
    EXPECT_LT (edge.getRed(), 70);
    EXPECT_EQ (button.getNormalFillColour(), juce::Colour (39, 39, 39));

    button.setNormalFillColour (juce::Colour (1, 2, 3));
    EXPECT_EQ (button.getNormalFillColour(), juce::Colour (1, 2, 3));

    // As with the other button, an empty caption leaves no child component behind, here with every
    // colour word at 0.
    SxRoundRectangleButton bare ("x", "", "", 1, 0, 0, 0, 0);
    EXPECT_EQ (bare.getNumChildComponents(), 0);
}
