/*
 * Runs the colour chip, the selector balloon it opens and its eyedropper against a fake document
 * view, and checks what ends up in the bound colour word. The fixture puts the document and a
 * picture into the app component and passes document clicks straight to the picker's mouseUp. A
 * change is stored in the bound word first and reported to the owner afterwards; the owner copies
 * the word on each report, which makes that order testable. While the balloon is open the picker
 * is also the document's mouse intercept, and it has to give that up on closing or on being
 * destroyed.
 */
#include "core/SxImageRgbaBytes.h"
#include "core/SxPixelWord.h"
#include "tests/kit/KitTestSupport.h"
#include "tests/support/TestMainWindow.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/controls/SxColorPicker.h"
#include "ui/kit/controls/SxColorPickerStandAlone.h"
#include "ui/kit/controls/SxColorSelector.h"
#include "ui/kit/controls/SxDocumentEyedropper.h"
#include "ui/kit/controls/SxLabelColorPicker.h"

using sx::test::KitTest;

namespace
{
/** A document view showing a 100 x 50 picture at (10, 10), scale 1: the left
    half (200, 10, 10), the right half fully transparent. */
class FakeDocument : public juce::Component,
                     public SxDocumentEyedropper
{
public:
    void setMouseIntercept (GenericAppDocumentMouseInterceptCallback* i) override { intercept = i; }
    GenericAppDocumentMouseInterceptCallback* getMouseIntercept() const override { return intercept; }
    // The scale is 1, so the offset is all there is to undo: a click at (20, 20) is picture pixel
    // (10, 10), and (90, 20) is (80, 10) in the transparent half.
    juce::Point<float> viewToImagePosition (juce::Point<float> p) const override { return p - origin; }
    juce::uint32 getColourAtViewPoint (juce::Point<float> p) const override
    {
        const auto i = viewToImagePosition (p);
        if (i.x < 0 || i.y < 0 || i.x >= 100 || i.y >= 50)
            return 0;
        // The transparent half has colour values other than zero, so a picker has to test the
        // alpha; testing the word against 0 would pick it.
        return i.x < 50 ? sx::makePixelWord (255, 200, 10, 10) : sx::makePixelWord (0, 1, 2, 3);
    }

    GenericAppDocumentMouseInterceptCallback* intercept = nullptr;
    juce::Point<float> origin { 10.0f, 10.0f };
};

struct Owner : SxControlChangedCallback
{
    void controlChanged (juce::Component* sender) override
    {
        senders.add (sender);
        // Copies the word at the moment of the report. An owner told too early would record the
        // old colour.
        if (watched != nullptr)
            words.add (*watched);
    }
    juce::Array<juce::Component*> senders;
    juce::Array<juce::uint32> words;
    juce::uint32* watched = nullptr;
};

class ColorPickerTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        window = std::make_unique<sx::test::TestMainWindow> (*app);
        document.setBounds (0, 0, 800, 600);
        app->addAndMakeVisible (document);
        app->documentComponent = &document;
        // The fixture holds this reference until the decRef in TearDown.
        picture = new SxImageRgbaBytes (100, 50);
        app->renderedPicture = picture;
        owner.watched = &word;
    }
    void TearDown() override
    {
        // app must drop both pointers before the picture's reference is released and the document
        // is destroyed.
        app->documentComponent = nullptr;
        app->renderedPicture = nullptr;
        picture->decRef();
        pump();
        window.reset();
        KitTest::TearDown();
    }

    // Skips the framework's routing and calls the handler itself, with a position in the
    // document's coordinates.
    void clickDocument (SxColorPicker& picker, juce::Point<float> at)
    {
        picker.mouseUp (sx::test::mouseEventFor (document, at));
        pump();
    }

    std::unique_ptr<sx::test::TestMainWindow> window;
    FakeDocument document;
    SxImageRgbaBytes* picture = nullptr;
    // Alpha is the lowest byte, followed by red, green and blue: 0xFF, 0x87 = 135, 0xCE = 206,
    // 0xFA = 250.
    juce::uint32 word = 0xFACE87FFu; // opaque (135, 206, 250)
    Owner owner;
};
} // namespace

TEST (ColorWords, RoundTripsThroughThePicker)
{
    SxColorPicker picker ("p", juce::Colours::white, juce::Colours::white);
    // The first and last words have different values in their colour bytes, so swapped channels
    // would not go unnoticed.
    const juce::uint32 words[] = { 0xFACE87FFu, 0x000000FFu, 0xFFFFFFFFu, 0x0A0BC8FFu };
    for (auto w : words)
    {
        picker.setColor (w);
        EXPECT_EQ (picker.getColorWord(), w);
        EXPECT_EQ (sx::wordFromColour (picker.getSelector().getCurrentColour()), w);
    }
    // Without alpha editing the reported word is opaque, and the selector drops the alpha.
    picker.setColor (0x11223380u);
    EXPECT_EQ (picker.getColorWord(), 0x112233FFu);
    // Has to come before the colour is set again, because the call above has already replaced the
    // alpha 0x80 with 0xFF.
    picker.setShowAlpha (true);
    picker.setColor (0x11223380u);
    EXPECT_EQ (picker.getColorWord(), 0x11223380u);
    EXPECT_EQ (picker.getSelector().getCurrentColour().getAlpha(), 0x80);
    EXPECT_TRUE (picker.getSelector().showsAlpha());
}

TEST_F (ColorPickerTest, WrapperShowsItsBoundColour)
{
    SxColorPickerStandAlone chip ("colorPicker", "unused", &word);
    chip.owner = &owner;
    auto* picker = chip.getPicker();
    EXPECT_EQ (picker->getName(), "colorPickerColor");
    EXPECT_EQ (picker->chipColour, juce::Colour (135, 206, 250));

    word = 0x0000FFFFu;
    // The chip does not watch the word. After a change from outside it has to be told to read it
    // again.
    chip.updateComponent();
    EXPECT_EQ (picker->chipColour, juce::Colour (255, 0, 0));

    // The same colour again is not reported; a new one is stored first, then reported.
    chip.colorChanged (picker, 0x0000FFFFu);
    EXPECT_TRUE (owner.senders.isEmpty());
    chip.colorChanged (picker, 0x00FF00FFu);
    ASSERT_EQ (owner.senders.size(), 1);
    EXPECT_EQ (owner.senders[0], &chip);
    // This is the copy made during the report, so it shows that the new colour was stored by then.
    EXPECT_EQ (owner.words[0], 0x00FF00FFu);
}

TEST_F (ColorPickerTest, BalloonEditsLiveAndEyedropperPicks)
{
    SxColorPickerStandAlone chip ("colorPicker", "", &word);
    chip.owner = &owner;
    app->addAndMakeVisible (chip);
    sx::setBounds (chip, "210, 0, 235, 25");
    auto* picker = chip.getPicker();

    picker->triggerClick();
    // triggerClick posts a message instead of clicking at once, so the balloon appears after the
    // loop has run.
    pump();
    auto* box = picker->getCallOut();
    ASSERT_NE (box, nullptr);
    // Without this the modal balloon would block the document, and the eyedropper would get no
    // clicks.
    EXPECT_TRUE (box->passDocumentInput);
    EXPECT_TRUE (box->isCurrentlyModal (false));
    EXPECT_EQ (box->getParentComponent(), window.get());
    // The balloon borrows the picker's own selector, which is why the colour is still there when
    // it opens again.
    EXPECT_EQ (&box->getContent(), &picker->getSelector());
    EXPECT_EQ (picker->getSelector().getBounds().getWidth(), 300);
    EXPECT_EQ (document.intercept, picker);
    EXPECT_EQ (picker->getSelector().getCurrentColour(), juce::Colour (135, 206, 250));

    const auto image = sx::test::snapshot (*box);
    juce::PNGImageFormat png;
    juce::FileOutputStream out (juce::File ("/tmp/i/colorpicker.png"));
    if (out.openedOk()) { out.setPosition (0); out.truncate(); png.writeImageToStream (image, out); }

    // Dragging the red slider: a stream of reports, each after the word was stored, always opaque.
    auto* red = picker->getSelector().getComponentSliders()[0];
    ASSERT_NE (red, nullptr);
    EXPECT_EQ (red->getName(), "Red");
    // Red starts at 135, so each of the three values is a change and should bring one report.
    for (int v : { 10, 60, 120 })
    {
        red->setValue (v, juce::sendNotificationSync);
        pump();
    }
    ASSERT_EQ (owner.words.size(), 3);
    EXPECT_EQ (sx::wordRed (owner.words[2]), 120);
    for (auto w : owner.words)
        EXPECT_EQ (sx::wordAlpha (w), 255);

    // A transparent pixel is not picked; an opaque one is.
    clickDocument (*picker, { 90.0f, 20.0f });
    EXPECT_EQ (owner.words.size(), 3);
    clickDocument (*picker, { 20.0f, 20.0f });
    EXPECT_EQ (word, sx::makePixelWord (255, 200, 10, 10));
    // A pick leaves the balloon open, so several colours can be tried in a row.
    EXPECT_EQ (picker->getCallOut(), box);

    // Outside the photo: the balloon closes, nothing is picked, the tool gets the view back.
    const auto before = owner.words.size();
    clickDocument (*picker, { 500.0f, 500.0f });
    EXPECT_EQ (picker->getCallOut(), nullptr);
    EXPECT_EQ (document.intercept, nullptr);
    EXPECT_EQ (owner.words.size(), before);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    // It opens again with the colour it kept.
    picker->triggerClick();
    pump();
    ASSERT_NE (picker->getCallOut(), nullptr);
    EXPECT_EQ (picker->getSelector().getCurrentColour(), juce::Colour (200, 10, 10));
    // Closes the balloon while the chip, a local of this test, still exists.
    picker->getCallOut()->inputAttemptWhenModal();
    pump();
}

TEST_F (ColorPickerTest, NoPictureClosesTheBalloon)
{
    SxColorPicker picker ("p", juce::Colours::white, juce::Colours::white);
    app->addAndMakeVisible (picker);
    picker.setBounds (10, 10, 23, 23);
    picker.triggerClick();
    pump();
    // The click below would hit an opaque pixel, so it is the missing picture that closes the
    // balloon.
    app->renderedPicture = nullptr;
    clickDocument (picker, { 20.0f, 20.0f });
    EXPECT_EQ (picker.getCallOut(), nullptr);
    app->renderedPicture = picture;
}

TEST_F (ColorPickerTest, DestroyedWhileOpenReleasesEverything)
{
    auto picker = std::make_unique<SxColorPicker> ("p", juce::Colours::white, juce::Colours::white);
    app->addAndMakeVisible (*picker);
    picker->setBounds (10, 10, 23, 23);
    picker->triggerClick();
    pump();
    juce::Component::SafePointer<SxCallOutBox> box (picker->getCallOut());
    ASSERT_NE (box, nullptr);
    picker.reset();
    // Checked without pumping: the balloon, the intercept and the modal state must be gone when
    // the destructor returns.
    EXPECT_EQ (box, nullptr);
    EXPECT_EQ (document.intercept, nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    pump();
}

TEST_F (ColorPickerTest, ChipPainting)
{
    SxColorPicker picker ("p", juce::Colours::white, juce::Colours::white);
    picker.setSize (23, 23);
    picker.setColor (0xFACE87FFu);
    auto image = sx::test::snapshot (picker);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::white);               // white outer line
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colours::black);               // black inner line
    EXPECT_EQ (image.getPixelAt (11, 11), juce::Colour (135, 206, 250));

    picker.setShowAlpha (true);
    // With a fully transparent colour nothing covers the checkerboard. Two pixels to the side is
    // one square further, hence the other shade.
    picker.setColor (0x00000000u);
    image = sx::test::snapshot (picker);
    EXPECT_NE (image.getPixelAt (4, 4), image.getPixelAt (6, 4)); // checkerboard of 2 x 2

    picker.setColor (0x0000FF80u); // half-transparent red over what lies beneath
    image = sx::test::snapshot (picker);
    // The alpha survives in the snapshot, so nothing opaque was painted underneath the colour.
    EXPECT_EQ (image.getPixelAt (11, 11).getAlpha(), 0x80);
}

TEST_F (ColorPickerTest, LabelRowLayout)
{
    juce::Component parent;
    parent.setSize (256, 100);
    auto* row = new SxLabelColorPicker ("backgroundColorChip", "Background Color", &word, false);
    parent.addAndMakeVisible (row);
    row->setBounds ("0, 0, left + parent.width, top + 35");
    EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (0, 0, 256, 35));
    // 232 + 23 = 255, one pixel short of the row's right edge. The label ends at 39 + 190 = 229,
    // three pixels before the chip.
    EXPECT_EQ (row->getPicker()->getBounds(), juce::Rectangle<int> (232, 0, 23, 23));
    EXPECT_EQ (row->getLabel()->getBounds(), juce::Rectangle<int> (39, 0, 190, 23));
    EXPECT_EQ (row->getLabel()->getText(), "Background Color");

    auto* tall = new SxLabelColorPicker ("canvasColor", "Background Color", &word, true);
    parent.addAndMakeVisible (tall);
    tall->setBounds ("0, 0, left + parent.width, top + 60");
    // The tall chip ends at 205 + 50 = 255 as well, so both forms line up on the right.
    EXPECT_EQ (tall->getPicker()->getBounds(), juce::Rectangle<int> (205, 10, 50, 50));
    EXPECT_EQ (tall->getLabel()->getBounds(), juce::Rectangle<int> (46, 25, 150, 23));
    // A parent component does not own its children, so the rows are deleted by hand.
    delete row;
    delete tall;
}
