// Alerts in the product's real window (AppWindowHarness): the Color Edge
// warning raised by a render leaves the window usable once it is closed.
#include "app/PrismalPhotoAppComponent.h"
#include "effects/edges/ColorEdgeEffect.h"
#include "effects/edges/InsideEdgeEffect.h"
#include "layers/LayerManager.h"
#include "panels/layers/LayerController.h"
#include "tests/support/AppWindowHarness.h"
#include "ui/kit/controls/SxPopoverComboBox.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace
{
using Harness = sx::test::AppWindowHarness;

juce::AlertWindow* shownAlert()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (alert->isShowing())
                return alert;
    return nullptr;
}
} // namespace

TEST (AlertWindow, TheColorEdgeWarningHasOneOkAndClosingItGivesTheControlsBack)
{
    Harness h;
    ASSERT_TRUE (h.isReady());
    auto& main = h.main();
    main.getUserSettings()->removeValue (ColorEdgeEffect::shownErrorKey);
    auto& stack = *main.getLayerManager();
    auto& panel = *main.getLayerController();

    // The user's steps: the Photo Edge goes, a Color Edge comes with nothing below it.
    for (int i = stack.getNumLayers(); --i >= 1;)
        if (typeid (*stack.getLayer (i)) == typeid (InsideEdgeEffect))
            panel.deleteLayer (stack.getLayer (i));
    h.settle();
    ASSERT_TRUE (main.areControlsEnabled());
    // The add-layer menu's own handler, with the item the user picks.
    SxPopoverComboBox menu ("addLayerButtonComboBox", 125, 500, true);
    menu.addItem ("Color Edge", 14, juce::Colours::white);
    main.showAddLayerMenu (&menu, 0);

    ASSERT_TRUE (Harness::waitFor ([] { return shownAlert() != nullptr; }));
    h.settle();
    auto* alert = shownAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (alert->getName(), "Color Edge Needs a Photo Edge");
    EXPECT_EQ (alert->getNumButtons(), 1);

    alert->triggerButtonClick ("OK");
    ASSERT_TRUE (Harness::waitFor ([] { return shownAlert() == nullptr; }));
    h.settle();
    EXPECT_TRUE (main.areControlsEnabled());
    auto* save = h.find ("savePhotoButton");
    ASSERT_NE (save, nullptr);
    EXPECT_TRUE (save->isEnabled());
    EXPECT_TRUE (main.getPresetManager()->isEnabled());
}
