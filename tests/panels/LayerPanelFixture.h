/*
 * Joins a layer stack to a layers panel and records what the panel tells the outside. build()
 * fills the stack, connects delegate and listener and updates the panel last, so its rows match
 * the finished stack. Tests then act through select, press and choose, and read the outcome from
 * the stack's names or the recorders. The delegate also points back to the panel, so choosing an
 * entry in the add menu really adds a layer.
 */
#pragma once
// A small stack (photo, canvas, effects) shown by a layers panel, with a
// recording delegate and listener, for the panel's tests.
#include "layers/LayerManager.h"
#include "panels/layers/LayerCenterItem.h"
#include "panels/layers/LayerController.h"
#include "panels/layers/LayerControllerDelegate.h"
#include "panels/layers/LayerItem.h"
#include "tests/layers/TestLayers.h"
#include "tests/support/TestAppComponent.h"
#include "tools/LayerChangedDelegate.h"
#include "ui/kit/buttons/SxImageButton.h"
#include "ui/kit/controls/SxPopoverComboBox.h"
#include "ui/kit/dialogs/SxCallOutBox.h"

#include <gtest/gtest.h>

namespace layerpaneltest
{
class RecordingDelegate : public LayerControllerDelegate
{
public:
    void showLayerPanel (Layer* layer) override { shown.push_back (layer); }
    void fillAddLayerMenu (SxPopoverComboBox* box) override
    {
        ++fills;
        box->addItem ("Tint", 14, juce::Colours::white);
    }
    void addLayerMenuItemChosen (SxPopoverComboBox* box, int index) override
    {
        chosenTexts.add (box->getItemText (index));
        // Without a panel the choice is only recorded.
        if (panel != nullptr)
        {
            auto* layer = new TintLayer();
            layer->name = "added";
            panel->addLayer (layer, -1);
        }
    }
    void saveSelectedLayersAsPreset() override { ++presetSaves; }
    juce::StringArray getExtraDuplicateMenuItems() override { return extras; }
    void extraDuplicateMenuItemChosen (int index) override { extraChosen.push_back (index); }

    LayerController* panel = nullptr;
    std::vector<Layer*> shown;
    juce::StringArray chosenTexts, extras;
    std::vector<int> extraChosen;
    int fills = 0, presetSaves = 0;
};

class RecordingListener : public LayerChangedDelegate
{
public:
    void selectedLayerChanged (Layer* layer) override { told.push_back (layer); }
    std::vector<Layer*> told;
};

// The reset question answered at once, as the user would.
class AnsweringController : public LayerController
{
public:
    // Calls back before it returns, so a test can check the outcome right after the press. Set
    // answer beforehand to reply differently.
    void showResetBox (std::function<void (int)> onResult) override
    {
        ++asked;
        onResult (answer);
    }
    int answer = 1, asked = 0;
};

class LayerPanel : public ::testing::Test
{
protected:
    // Gives the stack indices 0 photo, 1 canvas, 2 "A", 3 "B" and 4 "D".
    void SetUp() override { build ({ "A", "B", "D" }); }

    // Appends without clearing the stack, so a second call adds to what the first one put there.
    void build (const juce::StringArray& names, int limit = 20)
    {
        app.sourceImage = photo.get();
        app.maxLayerCount = limit;
        auto* photoLayer = new StaticImageLayer();
        photoLayer->sourceImage = photo.get();
        stack.appendLayer (photoLayer);
        canvas = new FinishingLayer();
        canvas->name = "Canvas";
        stack.appendLayer (canvas);
        for (auto& n : names)
        {
            auto* layer = new TintLayer();
            layer->name = n;
            stack.appendLayer (layer);
        }
        // Connected after the layers are in, so building the stack is not counted as changes.
        stack.setCallback (&managerCallback);

        panel = std::make_unique<AnsweringController>();
        panel->setSize (256, 600);
        panel->delegate = &delegate;
        panel->layerManager = &stack;
        panel->addLayerChangedListener (&listener);
        delegate.panel = panel.get();
        panel->updateComponent();
    }

    LayerItem* row (int i) { return panel->getRows()[(size_t) i]; }
    Layer* layer (int stackIndex) { return stack.getLayer (stackIndex); }
    // Leaves out the photo but includes the canvas, from the bottom up.
    juce::StringArray stackNames()
    {
        juce::StringArray names;
        for (int i = 1; i < stack.getNumLayers(); ++i)
            names.add (layer (i)->getName());
        return names;
    }
    juce::StringArray selectedNames()
    {
        juce::StringArray names;
        for (int i = 1; i < stack.getNumLayers(); ++i)
            if (layer (i)->isSelected())
                names.add (layer (i)->getName());
        return names;
    }
    // Replaces the selection; an empty list selects nothing. It goes straight to the stack, so the
    // rows are refreshed by hand to show it.
    void select (const std::vector<int>& stackIndices)
    {
        stack.selectLayer (nullptr, true);
        for (int i : stackIndices)
            stack.selectLayer (layer (i), false);
        for (auto* r : panel->getRows())
            r->refresh();
    }
    void press (SxImageButton* button) { panel->buttonClicked (button); }
    SxPopoverComboBox* openDuplicateMenu()
    {
        // Emptied first, so the last overlay can only come from this press. The result is null if
        // the press opened nothing or something other than a combo box in a call-out.
        app.shownOverlays.clear();
        press (panel->getDuplicateLayerButton());
        if (app.shownOverlays.isEmpty())
            return nullptr;
        auto* box = dynamic_cast<SxCallOutBox*> (app.shownOverlays.getLast());
        return box != nullptr ? dynamic_cast<SxPopoverComboBox*> (box->client) : nullptr;
    }
    // Clicks the menu's row; the pop-over frees itself afterwards.
    void choose (SxPopoverComboBox* box, int index)
    {
        box->buttonClicked (box->items[(size_t) index]->row);
        // Runs the message loop so that the freeing takes place. The box must not be used after
        // this call.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    // Also gives false when no row has this text, so a false alone does not prove that the row is
    // there but disabled.
    bool itemEnabled (SxPopoverComboBox* box, const juce::String& text)
    {
        for (auto& item : box->items)
            if (item->text == text)
                return item->row->isEnabled();
        return false;
    }

    // Members are destroyed from the last to the first, so the panel goes before the listener,
    // delegate and stack it points to.
    sx::test::TestAppComponent app;
    SxRef<SxImageRgbaBytes> photo = makePhoto (8, 6);
    RecordingManagerCallback managerCallback;
    LayerManager stack;
    RecordingDelegate delegate;
    RecordingListener listener;
    FinishingLayer* canvas = nullptr;
    std::unique_ptr<AnsweringController> panel;
};
} // namespace layerpaneltest
