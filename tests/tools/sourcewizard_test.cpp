// The source wizard over a real document view: the last-pixel fit, opening
// with its tool current and its paint callback set, the chosen picture drawn
// at 75 %, and every way of ending it (Apply, Escape, a click outside, plain
// deletion) leaving no current tool and no paint callback behind.
#include "document/GenericAppDocument.h"
#include "core/SxImageRgbaBytes.h"
#include "tests/support/TestAppComponent.h"
#include "tools/SelectSourceWizard.h"
#include "tools/SxPlacementTool.h"
#include "ui/kit/base/SxCustomImageComponent.h"
#include "ui/kit/layout/SxPanelComponent.h"
#include "ui/kit/layout/SxSlideInComponent.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The pointers are stored to be counted, not followed: the tests ask how often the layer was told
// of a picture.
struct Delegate : SelectSourceDelegate
{
    void sourceImageChanged (SxImageRgbaBytes* image) override { changed.add (image); }
    juce::Array<SxImageRgbaBytes*> changed;
};

// One open wizard beside a 900 x 800 document view, with the 300 pixel wide effect area to its
// right. Deleting the slide-in deletes the wizard too; the raw wizard pointer then dangles, and
// wizardWatch is the one to ask.
struct Wizard
{
    explicit Wizard (int sourceW = 200, int sourceH = 200) : source (new SxImageRgbaBytes (sourceW, sourceH))
    {
        GenericAppDocument::resetLastViewSize();
        source->fill (0x808080ffu); // opaque grey (alpha in the low byte)
        area.setBounds (900, 0, 300, 800);
        app.addAndMakeVisible (area);
        view.setBounds (0, 0, 900, 800);
        app.addAndMakeVisible (view);
        app.effectControlComponent = &area;
        app.documentComponent = &view;
        app.document = &view;
        app.sourceImage = source;
        view.setImage (source);
        // At scale 1 and origin 0 a view pixel is the photo pixel with the same coordinates, so
        // the paint test can read (100, 100) as the middle of a 200 x 200 photo.
        view.setScaleAndOrigin (1.0f, { 0.0f, 0.0f });
        wizard = new SelectSourceWizard (&delegate);
        wizard->buildForDocument (&area, nullptr);
        slideIn = wizard->getSlideIn();
        wizardWatch = wizard;
    }
    ~Wizard()
    {
        // Null if the test has already ended the wizard, and deleting null does nothing. Otherwise
        // the wizard goes here, while the view, the delegate and the app still exist.
        delete slideIn.getComponent();
        pump();
        view.setImage (nullptr);
        source->decRef();
        GenericAppDocument::resetLastViewSize();
    }
    static void pump (int ms = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    void choose (int w, int h, juce::uint32 word = 0xff0000ffu)
    {
        // A local picture, destroyed when this returns: checks made after choose() see what the
        // wizard kept, not this object.
        SxImageRgbaBytes picture (w, h);
        picture.fill (word);
        wizard->customImageChanged (&picture, "/tmp/picture.png");
    }
    juce::Image paintView()
    {
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        view.paintEntireComponent (g, true);
        return image;
    }
    void expectEnded()
    {
        // Checked before the message loop runs: the ending itself has to clear the tool and the
        // callback. The deletion is looked for after pump(), as it may arrive as a message.
        EXPECT_EQ (app.activeTool, nullptr);
        EXPECT_EQ (view.getPaintCallback(), nullptr);
        pump();
        EXPECT_EQ (wizardWatch.getComponent(), nullptr); // deleted with the slide-in
    }

    sx::test::TestAppComponent app;
    juce::Component area;
    GenericAppDocument view { false };
    SxImageRgbaBytes* source;
    Delegate delegate;
    SelectSourceWizard* wizard = nullptr;
    juce::Component::SafePointer<SxSlideInComponent> slideIn;
    juce::Component::SafePointer<juce::Component> wizardWatch;
};
} // namespace

TEST (SourceWizard, PicturesAreFittedOnTheLastPixels)
{
    struct Case
    {
        int w, h, W, H;
        float width, height, cx, cy;
    };
    // Sizes are measured from first to last pixel. In the first row 2999 x 999 goes into 1999 x
    // 1999: 999 * 1999 / 2999 is 665.9, cut to 665, and the last pixel makes it 666 high. The top
    // is (1999 - 665) / 2 = 667, so the centre is 667 + 333 = 1000.
    const Case cases[] = {
        { 3000, 1000, 2000, 2000, 2000.0f, 666.0f, 1000.0f, 1000.0f }, // fitted 1999 x 665 at (0, 667)
        { 1000, 3000, 2000, 2000, 666.0f, 2000.0f, 1000.0f, 1000.0f },
        { 500, 500, 800, 400, 400.0f, 400.0f, 400.0f, 200.0f },
        { 3000, 1, 2000, 2000, 3000.0f, 1.0f, 1500.0f, 0.5f }, // one pixel high: its own size, top left
        { 1, 40, 2000, 2000, 1.0f, 40.0f, 0.5f, 20.0f },
    };
    for (const auto& k : cases)
    {
        const auto p = SelectSourceWizard::fitPlacement (k.w, k.h, k.W, k.H);
        EXPECT_EQ (p.size.width, k.width) << k.w << "x" << k.h;
        EXPECT_EQ (p.size.height, k.height) << k.w << "x" << k.h;
        EXPECT_EQ (p.center.x, k.cx) << k.w << "x" << k.h;
        EXPECT_EQ (p.center.y, k.cy) << k.w << "x" << k.h;
        EXPECT_EQ (p.orientation, 0.0);
    }
}

TEST (SourceWizard, OpensWithItsToolCurrentAndPlacesAChosenPicture)
{
    // With a photo this size, the 3000 x 1000 picture chosen below is the first row of the fit
    // table, hence 2000 x 666 centred at y 1000.
    Wizard f (2000, 2000);
    auto* tool = f.wizard->getPlacementTool();
    ASSERT_NE (tool, nullptr);
    EXPECT_EQ (f.app.activeTool, tool);
    EXPECT_EQ (tool->getName(), "placementTool");
    EXPECT_TRUE (tool->deselectOnEmptyClick);
    EXPECT_EQ (tool->callback, f.wizard);
    EXPECT_EQ (f.view.getPaintCallback(), f.wizard);
    ASSERT_NE (f.slideIn.getComponent(), nullptr);
    EXPECT_EQ (f.slideIn->getName(), "maskSlideinComponent");
    EXPECT_EQ (f.slideIn->getPanel()->getTitle(), "Source Wizard");
    EXPECT_TRUE (f.slideIn->isParentOf (f.wizard));
    EXPECT_EQ (f.wizard->getWidth(), 300);
    EXPECT_EQ (f.wizard->getPictureSlot()->getBounds(), juce::Rectangle<int> (240, 0, 50, 49));
    ASSERT_NE (f.wizard->getPictureSlot(), nullptr);
    EXPECT_EQ (f.wizard->getPictureSlot()->getName(), "customImageComponent");
    // Before a picture is chosen the tool already gets one placement, one unit wide, which does
    // not count as placed.
    const auto list = f.wizard->getPlacements (tool);
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0]->size.width, 1.0f);
    EXPECT_FALSE (f.wizard->isPlaced());

    // Nothing for an empty picture or without a source picture.
    f.choose (0, 0);
    f.app.sourceImage = nullptr;
    f.choose (300, 100);
    f.app.sourceImage = f.source;
    EXPECT_FALSE (f.wizard->isPlaced());
    EXPECT_TRUE (f.delegate.changed.isEmpty());

    f.choose (3000, 1000);
    EXPECT_TRUE (f.wizard->isPlaced());
    EXPECT_EQ (f.wizard->getSourcePlacement().size.width, 2000.0f);
    EXPECT_EQ (f.wizard->getSourcePlacement().size.height, 666.0f);
    EXPECT_EQ (f.wizard->getSourcePlacement().center.y, 1000.0f);
    // One call in total: the two rejected choices added none.
    ASSERT_EQ (f.delegate.changed.size(), 1);
    EXPECT_EQ (f.wizard->getDisplayPicture().getWidth(), 3000);
}

TEST (SourceWizard, PaintsThePictureAtThreeQuartersAndNothingWithout)
{
    Wizard f (200, 200);
    // The reference is painted with the callback taken off. It is put back before the lambda
    // returns, so the next painting goes through the wizard again.
    const auto plain = [&f] {
        f.view.setPaintCallback (nullptr);
        auto image = f.paintView();
        f.view.setPaintCallback (f.wizard);
        return image;
    }();
    const auto none = f.paintView();
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 200; x += 7)
            ASSERT_EQ (none.getPixelAt (x, y), plain.getPixelAt (x, y));

    // Opaque red (alpha low, then red) over the grey photo.
    f.choose (100, 100, 0x0000ffffu);
    const auto shown = f.paintView();
    const auto c = shown.getPixelAt (100, 100), under = plain.getPixelAt (100, 100);
    // Three quarters red over what the plain painting has there: over a grey of 128 that is 191.25
    // + 32, about 223, with green at 32. The tolerance of 3 allows for rounding.
    EXPECT_NEAR (c.getRed(), 0.75 * 255 + 0.25 * under.getRed(), 3.0);
    EXPECT_NEAR (c.getGreen(), 0.25 * under.getGreen(), 3.0);

    // Moved by the tool's placement: drawn where the placement is.
    f.wizard->getSourcePlacement().center = { 50.0f, 50.0f };
    // A 20 x 20 square round (50, 50) covers 40 to 60, so (100, 100) must show the bare photo
    // again.
    f.wizard->getSourcePlacement().size = { 20.0f, 20.0f };
    const auto moved = f.paintView();
    EXPECT_EQ (moved.getPixelAt (100, 100), plain.getPixelAt (100, 100));
    EXPECT_NEAR (moved.getPixelAt (50, 50).getRed(), c.getRed(), 3.0);

    f.wizard->customImageRemoved();
    const auto cleared = f.paintView();
    EXPECT_EQ (cleared.getPixelAt (50, 50), plain.getPixelAt (50, 50));
}

TEST (SourceWizard, ApplyEscapeAndAClickOutsideEndItTheSameWay)
{
    for (int way = 0; way < 3; ++way)
    {
        Wizard f;
        f.choose (50, 50);
        // Taken after choose(), which itself tells the delegate, so that the comparison covers the
        // ending alone.
        const int told = f.delegate.changed.size();
        if (way == 0)
            f.slideIn->close();
        else if (way == 1)
            EXPECT_TRUE (f.wizard->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        else
            f.slideIn->inputAttemptWhenModal();
        // Calls the timer by hand instead of waiting for it. A click outside ends on the dismissed
        // timer, the other two ways on the closed one.
        f.slideIn->timerCallback (way == 2 ? SxSlideInComponent::dismissedTimer : SxSlideInComponent::closedTimer);
        f.expectEnded();
        EXPECT_EQ (f.delegate.changed.size(), told); // the layer is left as it was
    }
}

TEST (SourceWizard, DeletedWhileOpenItLeavesNoToolOrPaintCallback)
{
    Wizard f;
    EXPECT_FALSE (f.wizard->keyPressed (juce::KeyPress ('a')));
    // No close(), no timer and no pump() before the checks: deletion alone has to clear the tool
    // and the callback at once.
    delete f.slideIn.getComponent();
    EXPECT_EQ (f.app.activeTool, nullptr);
    EXPECT_EQ (f.view.getPaintCallback(), nullptr);
    EXPECT_EQ (f.wizardWatch.getComponent(), nullptr);
}
