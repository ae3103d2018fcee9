// Alerts in the product's real window (AppWindowHarness): the Color Edge
// warning raised by a render leaves the window usable once it is closed; an
// unreadable preset and a web page nothing can open are said, not dropped.
#include "app/PrismalPhotoAppComponent.h"
#include "effects/edges/ColorEdgeEffect.h"
#include "effects/edges/InsideEdgeEffect.h"
#include "layers/LayerManager.h"
#include "panels/layers/LayerController.h"
#include "tests/support/AppWindowHarness.h"
#include "tests/support/TestHome.h"
#include "ui/kit/controls/SxPopoverComboBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <typeinfo>

using Harness = sx::test::AppWindowHarness;

// The warning comes from a render, so the test waits for the alert after adding the layer, presses
// its button and waits again before checking the controls. Both waits are fatal, because the later
// steps use the alert or need it gone.
TEST (AlertWindow, TheColorEdgeWarningHasOneOkAndClosingItGivesTheControlsBack)
{
    Harness h;
    ASSERT_TRUE (h.isReady());
    auto& main = h.main();
    // An entry left under this key by an earlier run could keep the warning from showing, and the
    // wait for the alert would then fail.
    main.getUserSettings()->removeValue (ColorEdgeEffect::shownErrorKey);
    auto& stack = *main.getLayerManager();
    auto& panel = *main.getLayerController();

    // The user's steps: the Photo Edge goes, a Color Edge comes with nothing below it.
    for (int i = stack.getNumLayers(); --i >= 1;)
        if (typeid (*stack.getLayer (i)) == typeid (InsideEdgeEffect))
            panel.deleteLayer (stack.getLayer (i));
    h.settle();
    // The same check at the end means something only if the controls were enabled before the
    // warning.
    ASSERT_TRUE (main.areControlsEnabled());
    // The add-layer menu's own handler, with the item the user picks.
    SxPopoverComboBox menu ("addLayerButtonComboBox", 125, 500, true);
    menu.addItem ("Color Edge", 14, juce::Colours::white);
    main.showAddLayerMenu (&menu, 0);

    ASSERT_TRUE (Harness::waitFor ([] { return Harness::shownAlert() != nullptr; }));
    h.settle();
    // Looked up again after settling, since the alert seen by the wait may have gone meanwhile.
    auto* alert = Harness::shownAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (alert->getName(), "Color Edge Needs a Photo Edge");
    EXPECT_EQ (alert->getNumButtons(), 1);

    // JUCE finds the button by its text and delivers the click through the message queue, so the
    // alert is still up when this call returns.
    alert->triggerButtonClick ("OK");
    ASSERT_TRUE (Harness::waitFor ([] { return Harness::shownAlert() == nullptr; }));
    h.settle();
    EXPECT_TRUE (main.areControlsEnabled());
    auto* save = h.find ("savePhotoButton");
    ASSERT_NE (save, nullptr);
    EXPECT_TRUE (save->isEnabled());
    EXPECT_TRUE (main.getPresetManager()->isEnabled());
}

TEST (AlertWindow, AnUnreadablePresetSaysSoOnceAndLeavesTheLook)
{
    Harness h;
    ASSERT_TRUE (h.isReady());
    auto& main = h.main();
    const auto preset = sx::test::freshFolder ("presets").getChildFile ("Random Bytes.pre");
    juce::MemoryBlock noise (5000);
    // The fixed seed gives the same 5000 bytes on each run, so a failure can be repeated.
    juce::Random (58).fillBitsRandomly (noise.getData(), noise.getSize());
    ASSERT_TRUE (preset.replaceWithData (noise.getData(), noise.getSize()));
    // Taken before the load, so that an equal value at the end shows the failed preset did not
    // count as a new look.
    const auto generation = main.getLookGeneration();

    main.loadPreset (preset.getFullPathName());
    ASSERT_TRUE (Harness::waitFor ([] { return Harness::shownAlert() != nullptr; }));
    auto* alert = Harness::shownAlert();
    EXPECT_EQ (alert->getName(), "Apply Preset");
    EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    alert->triggerButtonClick ("OK");
    ASSERT_TRUE (Harness::waitFor ([] { return Harness::shownAlert() == nullptr; }));
    h.settle();
    EXPECT_EQ (main.getLookGeneration(), generation);
    EXPECT_TRUE (main.areControlsEnabled());
}

// PATH belongs to the whole process. Its old value is copied into a juce::String, as setenv may
// invalidate the pointer from getenv, and is put back after the loop.
TEST (AlertWindow, TheInfoAndProductsButtonsSayWhenNothingCanOpenTheirPage)
{
    Harness h;
    ASSERT_TRUE (h.isReady());
    // No opener on the search path.
    const juce::String path (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "");
    ::setenv ("PATH", sx::test::freshFolder ("no-opener").getFullPathName().toRawUTF8(), 1);
    for (auto* id : { "infoButton", "productsButton" })
    {
        SCOPED_TRACE (id);
        auto* button = h.find (id);
        ASSERT_NE (button, nullptr);
        h.click (*button, button->getLocalBounds().getCentre().toFloat());
        ASSERT_TRUE (Harness::waitFor ([] { return Harness::shownAlert() != nullptr; }));
        auto* alert = Harness::shownAlert();
        EXPECT_EQ (alert->getName(), "Open Web Page");
        alert->triggerButtonClick ("OK");
        // The first button's alert must be gone before the second pass, or that pass's wait would
        // accept it at once.
        ASSERT_TRUE (Harness::waitFor ([] { return Harness::shownAlert() == nullptr; }));
        h.pause();
    }
    ::setenv ("PATH", path.toRawUTF8(), 1);
}
