#pragma once
// The layers panel as the main component sees it. Until the panel itself
// arrives this stand-in lists the stack's layers as plain text rows (top of
// the stack first), selects a row on a click, offers the add-layer pop-over
// from its add button, and keeps the stack, the selection and the undo store
// in step as the panel does.
#include "core/GenericAppComponent.h"
#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "panels/layers/LayerChangedDelegate.h"
#include "panels/layers/LayerControllerDelegate.h"
#include "ui/kit/base/SxColorComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/controls/SxPopoverComboBox.h"

#include <algorithm>
#include <vector>

class LayerController : public SxColorComponent,
                        public juce::Button::Listener,
                        public SxPopoverComboBoxCallback
{
public:
    static constexpr int rowHeight = 41, titleHeight = 30;

    LayerController()
    {
        setColour (0x414141ff);
        setWantsKeyboardFocus (true);
        if (auto* app = GenericAppComponent::getInstance())
            maxLayerCount = app->getMaxLayerCount();
        const auto up = SxKitArtwork::get ("addItemButton.png"), down = SxKitArtwork::get ("addItemButtonDown.png");
        addLayerButton.setImages (false, true, true, up, 1.0f, {}, up, 1.0f, {}, down, 1.0f, {});
        addLayerButton.setComponentID ("addLayerButton");
        addLayerButton.setTooltip ("Add a layer using one of the included layer styles");
        addLayerButton.addListener (this);
        addAndMakeVisible (addLayerButton);
    }
    ~LayerController() override { addLayerButton.removeListener (this); }

    /** The layer of the first selected row, or null. */
    virtual Layer* getSelectedItem()
    {
        if (selectedItem != nullptr)
            return selectedItem;
        for (int i = 1; layerManager != nullptr && i < layerManager->getNumLayers(); ++i)
            if (layerManager->getLayer (i)->isSelected())
                return layerManager->getLayer (i);
        return nullptr;
    }
    /** Rebuilds the rows from the stack. */
    void updateComponent() override
    {
        ++updates;
        rebuildRows();
    }
    virtual void rebuildRows()
    {
        ++rebuilds;
        updateAddLayerButton();
        repaint();
    }
    virtual void scrollToSelection() { ++scrolls; }

    /** Puts layer into the stack above the selection (position -1) or on
        top, selects it and pushes an undo snapshot. */
    virtual void addLayer (Layer* layer, int position)
    {
        if (layer == nullptr || layerManager == nullptr)
            return;
        if (position == -1)
            layerManager->addLayer (layer);
        else
            layerManager->appendLayer (layer);
        selectLayer (layer, false);
        rebuildRows();
        if (auto* app = GenericAppComponent::getInstance())
            app->pushUndoState();
    }
    virtual void selectNone() { selectLayer (nullptr, false); }
    virtual void selectLayer (Layer* layer, bool extend)
    {
        if (layerManager == nullptr)
            return;
        selectedItem = nullptr;
        if (layer == nullptr)
        {
            layerManager->selectLayer (nullptr, true);
            if (delegate != nullptr)
                delegate->showLayerPanel (nullptr);
        }
        else if (extend)
        {
            layerManager->selectLayer (layer, false);
            const auto selected = layerManager->getSelectedLayers();
            if (delegate != nullptr)
                delegate->showLayerPanel (selected.size() == 1 ? selected.front() : nullptr);
        }
        else
        {
            const auto selected = layerManager->getSelectedLayers();
            if (selected.size() == 1 && selected.front() == layer)
                return;
            layerManager->selectLayer (layer, true);
            if (delegate != nullptr)
                delegate->showLayerPanel (layer);
        }
        for (auto* l : listeners)
            l->selectedLayerChanged (layer);
        repaint();
    }
    /** Every layer above the photo joins the selection; no single layer's settings. */
    virtual void selectAll()
    {
        if (layerManager == nullptr)
            return;
        layerManager->selectLayer (nullptr, true);
        for (int i = 1; i < layerManager->getNumLayers(); ++i)
            layerManager->selectLayer (layerManager->getLayer (i), false);
        if (delegate != nullptr)
            delegate->showLayerPanel (nullptr);
        for (auto* l : listeners)
            l->selectedLayerChanged (layerManager->getNumLayers() > 1 ? layerManager->getLayer (1) : nullptr);
        repaint();
    }
    virtual void updateAddLayerButton()
    {
        const int rows = layerManager != nullptr ? std::max (0, layerManager->getNumLayers() - 1) : 0;
        addLayerButton.setEnabled (maxLayerCount < 0 || rows < maxLayerCount);
    }
    virtual void addLayerChangedListener (LayerChangedDelegate* listener)
    {
        removeLayerChangedListener (listener);
        listeners.push_back (listener);
    }
    virtual void removeLayerChangedListener (LayerChangedDelegate* listener)
    {
        listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
    }
    juce::Button* getAddLayerButton() noexcept { return &addLayerButton; }

    /** The add button opens the delegate's add-layer pop-over. */
    void buttonClicked (juce::Button*) override
    {
        auto* app = GenericAppComponent::getInstance();
        if (delegate == nullptr || (app != nullptr && app->getSourceImage() == nullptr))
            return;
        auto* box = new SxPopoverComboBox ("addLayerButtonComboBox", 125, 500, true);
        box->callback = this;
        delegate->fillAddLayerMenu (box);
        box->showPopover (&addLayerButton);
    }
    void popoverItemSelected (SxPopoverComboBox* popover, int index) override
    {
        if (delegate != nullptr && popover != nullptr && popover->getName() == "addLayerButtonComboBox")
            delegate->addLayerMenuItemChosen (popover, index);
    }

    /** The stack layer shown at a point, or null. */
    Layer* layerAt (juce::Point<int> p) const
    {
        if (layerManager == nullptr || p.y < titleHeight)
            return nullptr;
        const int row = (p.y - titleHeight) / (rowHeight + 1);
        const int index = layerManager->getNumLayers() - 1 - row;
        return index >= 1 ? layerManager->getLayer (index) : nullptr;
    }
    void mouseUp (const juce::MouseEvent& e) override
    {
        auto* app = GenericAppComponent::getInstance();
        if (app != nullptr && app->getSourceImage() == nullptr)
            return;
        if (auto* layer = layerAt (e.getPosition()))
            selectLayer (layer, e.mods.isCommandDown());
    }
    void resized() override { addLayerButton.setBounds (getWidth() - 115 + 4, 2, 26, 26); }
    void paint (juce::Graphics& g) override
    {
        SxColorComponent::paint (g);
        g.setColour (juce::Colours::white);
        g.setFont (15.0f);
        g.drawText ("LAYERS", 4, 1, 95, titleHeight, juce::Justification::centredLeft);
        if (layerManager == nullptr)
            return;
        int y = titleHeight;
        for (int i = layerManager->getNumLayers() - 1; i >= 1; --i, y += rowHeight + 1)
        {
            auto* layer = layerManager->getLayer (i);
            g.setColour (layer->isSelected() ? juce::Colour (0xff2f6f7a) : juce::Colour (0xff4d4d4d));
            g.fillRect (1, y, getWidth() - 2, rowHeight);
            g.setColour (juce::Colours::white);
            g.setFont (14.0f);
            g.drawText (layer->getDisplayName(), 12, y, getWidth() - 24, rowHeight, juce::Justification::centredLeft);
        }
    }

    LayerControllerDelegate* delegate = nullptr; ///< not owned
    LayerManager* layerManager = nullptr;        ///< not owned
    int maxLayerCount = -1;
    Layer* selectedItem = nullptr; ///< a row chosen by the test; else the stack's selection
    int updates = 0, scrolls = 0, rebuilds = 0;

private:
    juce::ImageButton addLayerButton { "addLayerButton" };
    std::vector<LayerChangedDelegate*> listeners;
};
