// Sliders: value text and typed values, binding, release-only reporting,
// drawing states and the captioned rows.
#include "tests/kit/KitTestEvents.h"
#include "tests/kit/KitTestSupport.h"
#include "core/SxKeyValueStore.h"
#include "ui/kit/lists/GenericImageList.h"
#include "ui/kit/controls/SxColorChipSelectionSlider.h"
#include "ui/kit/controls/SxColorPicker.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/controls/SxLabelImageListSlider.h"
#include "ui/kit/base/SxLabel.h"
#include "ui/kit/controls/SxLabelSlider.h"
#include "ui/kit/controls/SxNegativeToOneLabelSlider.h"
#include "ui/kit/controls/SxSlider.h"
#include "ui/kit/lookandfeel/SxSliderLookAndFeel.h"

using sx::test::KitTest;

namespace
{
struct CountingListener : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider* s) override
    {
        ++calls;
        lastSender = s;
    }
    int calls = 0;
    juce::Slider* lastSender = nullptr;
};

// Gives each test a parent 256 px wide, the width from which the rows' expected bounds are worked
// out.
class SliderTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        parent = std::make_unique<SxComponent> ("parent");
        parent->setSize (256, 200);
        app->addAndMakeVisible (parent.get());
    }
    void TearDown() override
    {
        // The parent is a child of app, so it goes before the base TearDown runs.
        parent.reset();
        KitTest::TearDown();
    }

    SxSlider* makeSlider()
    {
        auto* s = new SxSlider ("amount", nullptr);
        parent->addAndMakeVisible (s, -1);
        s->setBounds (0, 0, 210, 44);
        return s;
    }

    // Presses at the position of from, drags to that of to, moves on to releaseAt and lets go
    // there. The positions come from the slider itself, so the gesture fits its current width and
    // range.
    void drag (SxSliderBase& base, double from, double to, double releaseAt)
    {
        const float y = (float) base.getHeight() * 0.5f;
        const juce::Point<float> down (base.getPositionOfValue (from), y);
        base.mouseDown (kittest::mouseAt (base, down, 0, down));
        base.mouseDrag (kittest::mouseAt (base, { base.getPositionOfValue (to), y }, 20, down));
        base.mouseDrag (kittest::mouseAt (base, { base.getPositionOfValue (releaseAt), y }, 40, down));
        base.mouseUp (kittest::mouseAt (base, { base.getPositionOfValue (releaseAt), y }, 60, down));
    }

    std::unique_ptr<SxComponent> parent;
};
} // namespace

TEST_F (SliderTest, ValueTextShowsPercentagesForSmallRangesWithHalvesToEven)
{
    SxSliderBase base ("s");
    struct Case { double min, max, value; const char* text; };
    // The ranges 0 to 1 and -1 to 1 show percentages, 0 to 10 shows whole numbers. 0.57 x 100 is
    // slightly below 57 in a double, so it must be rounded and not cut. A half goes to the even
    // neighbour: 3.5 gives 4, 2.5 gives 2.
    for (const auto& c : { Case { 0, 1, 0.57, "57" }, Case { 0, 1, 1.0, "100" }, Case { 0, 10, 3.5, "4" },
                           Case { 0, 10, 2.5, "2" }, Case { -1, 1, -0.5, "-50" }, Case { -1, 1, -1.0, "-100" } })
    {
        base.setRange (c.min, c.max, 0.0);
        EXPECT_EQ (base.getTextFromValue (c.value), juce::String (c.text)) << c.min << ".." << c.max << " at " << c.value;
    }
    base.setRange (0, 1, 0.01);
    base.setTextValueSuffix ("%");
    EXPECT_EQ (base.getTextFromValue (0.57), "57%");
}

TEST_F (SliderTest, TypedTextReadsLeadingNumberAfterSignsAndSuffix)
{
    SxSliderBase bar ("opacity");
    bar.setRange (0, 1, 0.01);
    bar.setTextValueSuffix ("%");
    // Leading spaces and signs are skipped and the % ends the number; 57 is then divided by 100,
    // as this range shows percentages.
    EXPECT_NEAR (bar.getValueFromText (" +57%"), 0.57, 1e-9);
    EXPECT_NEAR (bar.getValueFromText ("57"), 0.57, 1e-9);
    EXPECT_NEAR (bar.getValueFromText ("++ 57"), 0.57, 1e-9);
    EXPECT_EQ (bar.getValueFromText ("abc"), 0.0);

    SxSliderBase wide ("wide");
    wide.setRange (0, 10, 0.1);
    // Only a point separates decimals; the comma ends the number and leaves 1. This range does not
    // show percentages, so nothing is divided by 100.
    EXPECT_EQ (wide.getValueFromText ("1,5"), 1.0);
    EXPECT_EQ (wide.getValueFromText ("7.5 px"), 7.5);
}

TEST_F (SliderTest, DragWritesBoundFloatOnceAtReleaseAndListenersHearItAfter)
{
    auto* s = makeSlider();
    float bound = 0.2f;
    s->setValuePointer (&bound);
    s->updateComponent();
    CountingListener listener;
    s->addSliderListener (&listener);
    // A null listener must be accepted and change nothing.
    s->addSliderListener (nullptr);
    auto& base = *s->getSliderBase();
    EXPECT_NEAR (base.getValue(), 0.2, 1e-6);

    // During the drag nothing is written.
    const float y = (float) base.getHeight() * 0.5f;
    const juce::Point<float> down (base.getPositionOfValue (0.2), y);
    base.mouseDown (kittest::mouseAt (base, down, 0, down));
    base.mouseDrag (kittest::mouseAt (base, { base.getPositionOfValue (0.8), y }, 20, down));
    // The thumb snaps to steps of 0.01, so the check allows a little more than one step.
    EXPECT_NEAR (base.getValue(), 0.8, 0.02);
    EXPECT_FLOAT_EQ (bound, 0.2f);
    base.mouseUp (kittest::mouseAt (base, { base.getPositionOfValue (0.8), y }, 40, down));

    // Written at release, listeners called asynchronously, once.
    EXPECT_NEAR (bound, 0.8f, 0.02f);
    // The message loop has not run since the release, so the report is still waiting.
    EXPECT_EQ (listener.calls, 0);
    pump (30);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (listener.lastSender, &base);

    // Back to the starting value before release: nothing is written or reported.
    bound = 0.8f;
    // Brings the thumb to the bound value, so the next drag starts and ends at the same place.
    s->updateComponent();
    const auto start = base.getValue();
    // The detour to 0.3 does not count: what matters is that the value at release equals the one
    // at the press.
    drag (base, start, 0.3, start);
    pump (30);
    EXPECT_FLOAT_EQ (bound, 0.8f);
    EXPECT_EQ (listener.calls, 1);
    // The listener lives on the test's stack while the slider stays until TearDown, so it must be
    // taken off first.
    base.removeListener (&listener);
}

TEST_F (SliderTest, UpdateComponentMovesThumbSilentlyAndUnboundSliderIsPlain)
{
    auto* s = makeSlider();
    CountingListener listener;
    s->addSliderListener (&listener);

    // Unbound: value changes touch nothing else.
    s->getSliderBase()->setValue (0.3, juce::sendNotificationSync);
    EXPECT_EQ (listener.calls, 1);
    // With no float bound there is nothing to load, and the value stays at 0.3.
    s->updateComponent();
    EXPECT_NEAR (s->getSliderBase()->getValue(), 0.3, 1e-9);

    float bound = 0.0f;
    s->setValuePointer (&bound);
    bound = 0.66f;
    s->updateComponent();
    // Gives an asynchronous report the chance to arrive, so the unchanged count shows that none
    // was sent.
    pump (20);
    EXPECT_NEAR (s->getSliderBase()->getValue(), 0.66, 1e-6);
    EXPECT_EQ (listener.calls, 1);

    // A value set by code with notification writes the float before listeners run.
    struct OrderListener : juce::Slider::Listener
    {
        float* bound = nullptr;
        float seen = -1.0f;
        // Reads the float while being called; an old value here would mean that listeners run
        // before the write.
        void sliderValueChanged (juce::Slider*) override { seen = *bound; }
    } order;
    order.bound = &bound;
    s->addSliderListener (&order);
    s->getSliderBase()->setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (bound, 0.25f);
    EXPECT_FLOAT_EQ (order.seen, 0.25f);
    s->getSliderBase()->removeListener (&listener);
    s->getSliderBase()->removeListener (&order);
}

TEST_F (SliderTest, InnerSliderSetUpForReleaseOnlyReporting)
{
    auto* s = makeSlider();
    auto& base = *s->getSliderBase();
    EXPECT_EQ (base.getName(), "amount");
    EXPECT_EQ (base.getMinimum(), 0.0);
    EXPECT_EQ (base.getMaximum(), 1.0);
    EXPECT_EQ (base.getInterval(), 0.01);
    EXPECT_EQ (base.getValue(), 0.5);
    EXPECT_FALSE (base.isScrollWheelEnabled());
    EXPECT_EQ (base.getTextBoxPosition(), juce::Slider::NoTextBox);
    // 0 is stored as the return value, but the feature itself is off, so a double click does not
    // reset the slider.
    EXPECT_EQ (base.getDoubleClickReturnValue(), 0.0);
    EXPECT_FALSE (base.isDoubleClickReturnEnabled());
    // Compares addresses: the slider must use the one shared instance and not an equal copy.
    EXPECT_EQ (&base.getLookAndFeel(), &SxSliderLookAndFeel::getSharedSliderLookAndFeel());
    EXPECT_EQ (base.getBounds(), juce::Rectangle<int> (0, 0, 205, 20));
}

TEST_F (SliderTest, DisabledSliderDrawsDarkTrackAndHalfOpaqueThumb)
{
    auto* s = makeSlider();
    auto& base = *s->getSliderBase();
    base.setValue (0.5, juce::dontSendNotification);
    const int y = base.getHeight() / 2 - 1;
    // With the value at 0.5, the track at 0.1 lies left of the thumb and is filled, at 0.9 it lies
    // right of it and is empty.
    const int filledX = (int) base.getPositionOfValue (0.1), emptyX = (int) base.getPositionOfValue (0.9);

    auto enabled = sx::test::snapshot (base);
    // Opacity is forced to 1 on both sides, so only the colour is compared.
    EXPECT_EQ (enabled.getPixelAt (filledX, y).withAlpha (1.0f).getARGB(), juce::Colour (79, 195, 212).withAlpha (1.0f).getARGB());
    EXPECT_EQ (enabled.getPixelAt (emptyX, y).withAlpha (1.0f).getARGB(), juce::Colour (168, 173, 176).withAlpha (1.0f).getARGB());
    const auto thumbCentre = (int) base.getPositionOfValue (0.5);
    const auto enabledThumbAlpha = enabled.getPixelAt (thumbCentre, base.getHeight() / 2).getAlpha();

    s->setControlEnabled (false);
    auto disabled = sx::test::snapshot (base);
    EXPECT_EQ (disabled.getPixelAt (filledX, y).withAlpha (1.0f).getARGB(), juce::Colour (28, 112, 131).withAlpha (1.0f).getARGB());
    EXPECT_EQ (disabled.getPixelAt (emptyX, y).withAlpha (1.0f).getARGB(), juce::Colour (115, 120, 122).withAlpha (1.0f).getARGB());
    // Half of the enabled alpha, with 2 allowed for rounding.
    EXPECT_NEAR (disabled.getPixelAt (thumbCentre, base.getHeight() / 2).getAlpha(), enabledThumbAlpha / 2, 2);
}

TEST_F (SliderTest, CaptionedRowsLayOutTheirCaptionsAndSlider)
{
    auto* top = new SxLabelSlider ("grain", nullptr, "Grain Amount");
    parent->addAndMakeVisible (top, -1);
    // The row takes the parent's 256 px without a setBounds call here. Its slider starts at x 5,
    // which leaves 256 - 5 = 251, and reaches from y 10 to the bottom at 44.
    EXPECT_EQ (top->getBounds(), juce::Rectangle<int> (0, 0, 256, 44));
    EXPECT_EQ (top->getLabel()->getName(), "SxLabelSliderLabel");
    EXPECT_EQ (top->getLabel()->getBounds(), juce::Rectangle<int> (0, 0, 190, 23));
    EXPECT_EQ (top->getSliderBase()->getBounds(), juce::Rectangle<int> (5, 10, 251, 34));
    bool selfClicks = true, childClicks = true;
    top->getLabel()->getInterceptsMouseClicks (selfClicks, childClicks);
    // The caption is 23 px high and the slider starts at y 10, so they overlap; clicks must pass
    // through the caption to the slider.
    EXPECT_FALSE (selfClicks);

    auto* left = new SxLabelSlider ("size", nullptr, "Size", 1);
    parent->addAndMakeVisible (left, -1);
    // With the caption at the side, the slider begins where the text ends, so its bounds depend on
    // the font.
    const int w = left->getLabel()->getTextWidth();
    EXPECT_EQ (left->getBounds(), juce::Rectangle<int> (0, 0, 256, 34));
    EXPECT_EQ (left->getLabel()->getPosition(), juce::Point<int> (0, 5));
    EXPECT_EQ (left->getSliderBase()->getBounds(), juce::Rectangle<int> (w, 2, 256 - w, 34));

    auto* one = new SxNegativeToOneLabelSlider ("tint", nullptr, "Cool", "");
    parent->addAndMakeVisible (one, -1);
    int captions = 0;
    // Counts labels among the direct children: an empty right caption must build none at all, not
    // an invisible one.
    for (auto* c : one->getChildren())
        captions += dynamic_cast<juce::Label*> (c) != nullptr ? 1 : 0;
    EXPECT_EQ (captions, 1);
    EXPECT_EQ (one->getRightLabel(), nullptr);
    auto& base = *one->getSliderBase();
    EXPECT_EQ (base.getValue(), 0.0);
    EXPECT_EQ (base.getComponentID(), "sliderControlComponent");
    EXPECT_EQ (base.getTextFromValue (base.getMinimum()), "-100");
    EXPECT_EQ (base.getTextFromValue (base.getMaximum()), "100");
    // The mark sits behind the track.
    EXPECT_LT (one->getIndexOfChildComponent (one->getCentreMark()), one->getIndexOfChildComponent (&base));
    // 251 / 2 is cut to 125, so the mark starts at 125 - 1 + 3 = 127 and is 2 px wide.
    EXPECT_EQ (one->getCentreMark()->getBounds(), juce::Rectangle<int> ((251 / 2) - 1 + 3, 26, 2, 18));

    auto* two = new SxNegativeToOneLabelSlider ("balance", nullptr, "Warm", "Cool");
    parent->addAndMakeVisible (two, -1);
    ASSERT_NE (two->getRightLabel(), nullptr);
    EXPECT_EQ (two->getRightLabel()->getName(), "SxNegativeToOneLabelSliderLabel2");
    EXPECT_EQ (two->getRightLabel()->getBounds(), juce::Rectangle<int> (251 - 53, 0, 190, 23));
}

TEST_F (SliderTest, ColourChipSliderWritesTheWordAndTellsTheOwner)
{
    juce::uint32 word = 0x102030FFu;
    auto* chip = new SxColorChipSelectionSlider ("shadow", nullptr, "Shadow Color", &word, false);
    parent->addAndMakeVisible (chip, -1);
    EXPECT_EQ (chip->getPicker()->getName(), "shadowColor");
    // 256 - 1 - 44 = 211, one pixel from the right edge. The slider ends at 5 + 201 = 206, which
    // leaves 5 px before the chip.
    EXPECT_EQ (chip->getPicker()->getBounds(), juce::Rectangle<int> (256 - 1 - 44, 16, 44, 23));
    EXPECT_EQ (chip->getSliderBase()->getBounds(), juce::Rectangle<int> (5, 10, 256 - 5 - 50, 34));
    EXPECT_EQ (chip->getPicker()->getColorWord(), 0xFACE87FFu); // until the first update

    float amount = 0.4f;
    chip->setValuePointer (&amount);
    // One call loads both bindings, the colour word into the chip and the float into the slider.
    chip->updateComponent();
    EXPECT_EQ (chip->getPicker()->getColorWord(), 0x102030FFu);
    EXPECT_NEAR (chip->getSliderBase()->getValue(), 0.4, 1e-6);

    // Changed by code: the chip follows after updateComponent.
    word = 0x405060FFu;
    chip->updateComponent();
    EXPECT_EQ (chip->getPicker()->getColorWord(), 0x405060FFu);

    // No owner is set at this point; the word is written all the same.
    chip->colorChanged (chip->getPicker(), 0xAABBCCFFu);
    EXPECT_EQ (word, 0xAABBCCFFu);
    struct ChipOwner : SxControlChangedCallback
    {
        void controlChanged (juce::Component* c) override { senders.push_back (c); }
        std::vector<juce::Component*> senders;
    } chipOwner;
    chip->owner = &chipOwner;
    // The owner hears of the change once, with the row as sender and not the picker inside it.
    chip->colorChanged (chip->getPicker(), 0x11223344u);
    EXPECT_EQ (word, 0x11223344u);
    ASSERT_EQ (chipOwner.senders.size(), 1u);
    EXPECT_EQ (chipOwner.senders[0], chip);

    auto* compact = new SxColorChipSelectionSlider ("tone", nullptr, "Tone", &word, true);
    parent->addAndMakeVisible (compact, -1);
    EXPECT_EQ (compact->getLabel()->getPosition(), juce::Point<int> (0, 5));
    EXPECT_EQ (compact->getPicker()->getY(), 6);
}

TEST_F (SliderTest, ImageListSliderSelectsTheBoundNameAndBuildsNothingWithoutTitle)
{
    // With an empty title neither the list nor the caption is built, so both getters can return
    // null.
    auto* bare = new SxLabelImageListSlider ("none", nullptr, "", "Thumbnail_Paper_Texture_Maps", "Surface Texture",
                                             false, false, "", true, true, false);
    parent->addAndMakeVisible (bare, -1);
    EXPECT_EQ (bare->getImageList(), nullptr);
    EXPECT_EQ (bare->getLabel(), nullptr);

    auto* row = new SxLabelImageListSlider ("bumpMaskImageList", nullptr, "Surface Texture",
                                            "UserTextureEdges", "Surface Texture", false, false,
                                            "0, 0, left + parent.width, top + parent.height", true, true, false);
    parent->addAndMakeVisible (row, -1);
    auto* list = row->getImageList();
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getName(), "bumpMaskImageList");
    EXPECT_TRUE (list->withMainButton);
    EXPECT_EQ (list->columns, 3);
    EXPECT_EQ (list->title, "Surface Texture");
    EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (0, 0, 256, 60));
    // The picture takes x 205 to 255; the slider is 256 - 60 = 196 wide and ends at 201, 4 px
    // before it.
    EXPECT_EQ (list->getBounds(), juce::Rectangle<int> (256 - 51, 10, 50, 50));
    EXPECT_EQ (row->getSliderBase()->getBounds(), juce::Rectangle<int> (5, 18, 256 - 60, 34));
    ASSERT_NE (list->mainButton, nullptr);
    EXPECT_EQ (row->getLabel()->getName(), "SxLabelImageListSliderLabel");

    // The resource-pack source: an unlisted name falls back to entry 0.
    juce::String chosen ("folder/NoSuchPicture.png");
    float depth = 0.3f;
    row->selectedNamePointer = &chosen;
    row->setValuePointer (&depth);
    // Set to something other than 0 first, so that the fallback below cannot be mistaken for an
    // index that was not touched.
    list->selectedIndex = 5;
    // Loads the name and the float together; a name that is not in the list does not keep the
    // slider from getting its 0.3.
    row->updateComponent();
    EXPECT_EQ (list->selectedIndex, 0);
    EXPECT_NEAR (row->getSliderBase()->getValue(), 0.3, 1e-6);
}
