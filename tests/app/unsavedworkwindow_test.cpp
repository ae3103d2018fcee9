// Unsaved work in the product's real window (AppWindowHarness): a photo
// handed over, Get Photo and applying a crop first ask "Save the photo
// before ...?" once the look or the photo changed, and only then.
#include "app/ImageSavePanel.h"
#include "app/PrismalPhotoAppComponent.h"
#include "core/SxImageRgbaBytes.h"
#include "tests/support/AppWindowHarness.h"
#include "tests/support/TestHome.h"
#include "tools/CropController.h"

#include <gtest/gtest.h>

namespace
{
using Harness = sx::test::AppWindowHarness;

/** The question now on screen, or null once waiting found none. */
juce::AlertWindow* question()
{
    // The alert may appear only after some messages have run, hence the wait of up to three
    // seconds. The wait's own result is not needed, as the return value tells the same.
    Harness::waitFor ([] { return Harness::shownAlert() != nullptr; }, 3000);
    return Harness::shownAlert();
}

// Presses the button by its caption and waits until the alert is gone, so a later question()
// cannot find the old one. With no alert on screen it presses nothing.
void answer (const juce::String& button)
{
    if (auto* alert = Harness::shownAlert())
        alert->triggerButtonClick (button);
    Harness::waitFor ([] { return Harness::shownAlert() == nullptr; });
}

juce::File writeOtherPhoto (const juce::String& name)
{
    const auto file = sx::test::freshFolder ("others").getChildFile (name);
    juce::Image image (juce::Image::RGB, 90, 60, true);
    juce::Graphics (image).fillAll (juce::Colours::teal);
    // The stream is a local, so it is flushed and closed on return and the caller gets a complete
    // file.
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

// A random effect changes the look, which is what counts as unsaved work here.
void edit (Harness& h)
{
    h.main().randomizeCurrentEffect();
    h.settle();
}
} // namespace

TEST (UnsavedWorkWindow, AHandedOverPhotoAsksOnlyAfterAnEditAndSaveWritesTheFileBeforeItOpens)
{
    Harness h;
    ASSERT_TRUE (h.isReady());
    auto& main = h.main();
    const auto other = writeOtherPhoto ("other.png");

    // Nothing edited: the photo opens without a question.
    EXPECT_FALSE (main.hasUnsavedEdits());
    main.openPhotoAsked (other, false);
    h.settle();
    EXPECT_EQ (Harness::shownAlert(), nullptr);
    EXPECT_EQ (main.getPhotoFile(), other);

    // Edited: Cancel keeps the photo and its look.
    edit (h);
    ASSERT_TRUE (main.hasUnsavedEdits());
    // The generation is compared after Cancel, because an unchanged photo file alone would not
    // show that the look was kept.
    const auto generation = main.getLookGeneration();
    main.openPhotoAsked (h.getPhotoFile(), false);
    auto* asked = question();
    ASSERT_NE (asked, nullptr);
    EXPECT_EQ (asked->getName(), "Save the photo before opening another photo?");
    EXPECT_EQ (asked->getNumButtons(), 3);
    answer ("Cancel");
    h.settle();
    EXPECT_EQ (main.getPhotoFile(), other);
    EXPECT_EQ (main.getLookGeneration(), generation);

    // Save: the save flow writes the file, and only then the photo opens.
    const auto saved = sx::test::freshFolder ("saved").getChildFile ("look.png");
    bool writtenBeforeTheLoad = false;
    // Stands in for the user at the panel: it fills in folder and name and returns true, as if OK
    // had been pressed. Both are set after configureSavePanel so that they have the last word.
    main.getPhotoSaveFlow().runPanel = [&] (ImageSavePanel& panel) {
        panel.configureSavePanel();
        panel.setDirectory (saved.getParentDirectory());
        panel.setTypedName (saved.getFileName());
        return true;
    };
    // Runs when the write is reported. Finding the earlier photo still open at that moment is what
    // proves the order, besides the success and the right file.
    main.getPhotoSaveFlow().onWriteReported = [&] (const juce::File& file, bool ok, const juce::String&) {
        writtenBeforeTheLoad = ok && file == saved && main.getPhotoFile() == other;
    };
    main.openPhotoAsked (h.getPhotoFile(), false);
    ASSERT_NE (question(), nullptr);
    answer ("Save");
    // A generous limit, since the save has to finish before the photo opens.
    EXPECT_TRUE (Harness::waitFor ([&] { return main.getPhotoFile() == h.getPhotoFile(); }, 30000));
    EXPECT_TRUE (writtenBeforeTheLoad);
    EXPECT_TRUE (saved.existsAsFile());
    h.settle();
    EXPECT_FALSE (main.hasUnsavedEdits());

    // Don't Save: straight on.
    edit (h);
    main.openPhotoAsked (other, false);
    ASSERT_NE (question(), nullptr);
    answer ("Don't Save");
    h.settle();
    EXPECT_EQ (main.getPhotoFile(), other);
}

TEST (UnsavedWorkWindow, ApplyingACropAsksAfterAnEditAndCancelKeepsTheCropPanelOpen)
{
    Harness h;
    ASSERT_TRUE (h.isReady());
    auto& main = h.main();
    auto openCropAndApply = [&] {
        // Cancel leaves the panel open, so the second call must not press the crop button again.
        if (main.getCropPanel() == nullptr)
            main.controlChanged (h.find ("cropButton"));
        Harness::pump (50);
        if (auto* panel = main.getCropPanel())
            main.controlChanged (panel->getApplyButton());
    };

    edit (h);
    // The object's address serves as the mark: the same pointer means no crop was applied, another
    // one means the photo was replaced.
    auto* original = main.getOriginalImage();
    openCropAndApply();
    auto* asked = question();
    ASSERT_NE (asked, nullptr);
    EXPECT_EQ (asked->getName(), "Save the photo before cropping?");
    answer ("Cancel");
    h.settle();
    EXPECT_EQ (main.getOriginalImage(), original);
    EXPECT_NE (main.getCropPanel(), nullptr);

    openCropAndApply();
    ASSERT_NE (question(), nullptr);
    answer ("Don't Save");
    h.settle();
    EXPECT_NE (main.getOriginalImage(), original);
    // The crop itself changed the photo: the next replacement asks.
    EXPECT_TRUE (main.hasUnsavedEdits());
}

TEST (UnsavedWorkWindow, GetPhotoAsksAfterAnEditAndOpensTheChooserOnlyWhenTheAnswerAllows)
{
    Harness h;
    ASSERT_TRUE (h.isReady());
    auto& main = h.main();
    edit (h);

    // The chooser is modal: whoever sees it first closes it and says so.
    int choosersShown = 0;
    // Looks for a modal chooser every 20 ms while messages run, counts it and closes it. Without
    // this the modal chooser would stay open with nobody to answer it.
    struct Closer : juce::Timer
    {
        int& shown;
        explicit Closer (int& s) : shown (s) { startTimer (20); }
        void timerCallback() override
        {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = desktop.getNumComponents(); --i >= 0;)
                if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
                    if (box->isCurrentlyModal())
                    {
                        ++shown;
                        // The result 0 means cancelled, so the photo stays the same, as the last
                        // check expects.
                        box->exitModalState (0);
                    }
        }
    } closer (choosersShown);

    main.getPhoto();
    ASSERT_NE (question(), nullptr);
    EXPECT_EQ (Harness::shownAlert()->getName(), "Save the photo before opening another photo?");
    answer ("Cancel");
    // Time for about ten ticks of the timer, enough to notice a chooser that opened in spite of
    // Cancel.
    Harness::pump (200);
    EXPECT_EQ (choosersShown, 0);

    main.getPhoto();
    ASSERT_NE (question(), nullptr);
    answer ("Don't Save");
    EXPECT_TRUE (Harness::waitFor ([&] { return choosersShown == 1; }));
    EXPECT_EQ (main.getPhotoFile(), h.getPhotoFile());
}
