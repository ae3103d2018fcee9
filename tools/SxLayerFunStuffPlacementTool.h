#pragma once
// The placement tool for the placed items of the whole layer stack: every
// layer that owns items is asked for them, and the selection is the layers
// panel's (the items of the selected layers are the selected items). Several
// selected items move, turn and scale together in a group box; a press on
// empty space drags a marquee; arrow keys nudge and commit a second after the
// last release; Delete removes the selected layers through the panel.
#include "tools/LayerChangedDelegate.h"
#include "tools/LayerSelectionPanel.h"
#include "tools/SxFunStuffPlacementTool.h"

#include <vector>

class Layer;
class LayerManager;

/** Values of dragMode beyond the placement tool's. */
enum LayerFunStuffDragMode : int
{
    layerFunStuffDragLockButton = 103,
    layerFunStuffDragResetButton = 104
};

/** Owned by the main component; the stack, the panel and the items belong
    to others. The panel registers the tool as its selection listener. */
class SxLayerFunStuffPlacementTool : public SxFunStuffPlacementTool,
                                     public LayerChangedDelegate
{
public:
    SxLayerFunStuffPlacementTool (const juce::String& name, const juce::Image& normal, const juce::Image& over,
                                  const juce::Image& active);
    ~SxLayerFunStuffPlacementTool() override;

    //==============================================================================
    // The pointer: presses select through the layers panel; one that takes
    // nothing the tool hit-tests starts the marquee.
    bool hitTestTool (const SxPoint& imagePoint) override;
    void documentMouseDown (const juce::MouseEvent& e) override;
    void documentMouseDrag (const juce::MouseEvent& e) override;
    /** The release commits, acts for a button, or ends the marquee. */
    void documentMouseUp (const juce::MouseEvent& e) override;
    void documentMouseMove (const juce::MouseEvent& e) override;
    void documentMouseEnter (const juce::MouseEvent&) override { repaintDocument(); }
    void documentMouseExit (const juce::MouseEvent&) override { repaintDocument(); }
    /** "resetToolButton" resets the selected items. */
    void buttonClicked (juce::Button* button) override;

    // Keys: arrows nudge the selected items, Delete removes their layers; a
    // nudge commits a second after the last key release.
    bool documentKeyPressed (const juce::KeyPress& key) override;
    bool documentKeyStateChanged (bool isKeyDown) override;
    void timerCallback (int timerId) override;
    /** Commits a pending nudge at once (before undo, redo and loads). */
    void commitPendingEdit() override;
    /** Activation rebuilds the group box; deactivation commits a nudge. */
    void setToolActive (bool active) override;

    void paintOverlay (juce::Graphics& g, juce::Rectangle<float> area) override;
    void paintEdgeHandles (juce::Graphics& g, const juce::Rectangle<float>& area, SxPlacement* item) override;
    // The stack's order is the layers panel's.
    void bringSelectedToFront() override {}
    void sendSelectedToBack() override {}

    //==============================================================================
    /** Kind 0 delete, 1 lock or edit, 2 duplicate, 4 reset, in view pixels:
        spacing inside the top edge (the reset on the bottom edge). */
    virtual SxPoint getItemButtonPosition (SxFunItem* item, int kind, float spacing);
    virtual bool isLargeEnough (SxFunItem* item);
    /** Union of the items' bounds; (0, 0, 0, 0) for none. */
    virtual SxKernelRect getItemsBounds (const std::vector<SxFunItem*>& items);
    virtual Layer* getLayerOfItem (SxFunItem* item);
    virtual SxFunStuffPlacementToolCallback* getOwnerOfItem (SxFunItem* item);
    virtual bool isItemOnSelectedLayer (SxFunItem* item);
    /** Every item of the layers above the photo that own items, bottom layer first. */
    virtual std::vector<SxFunItem*> getAllItems();
    virtual Layer* findLayerOfItem (SxFunItem* item) { return getLayerOfItem (item); }
    virtual void paintItemFrame (juce::Graphics& g, const juce::Rectangle<float>& area, SxPlacement* item,
                                 bool withKnobs, bool edgeKnobs, float opacity, bool locked);
    /** Selects item's layer through the panel (null: none) and rebuilds the group box. */
    virtual void selectItemLayer (SxFunItem* item, bool extend);
    /** The panel's Delete path: each selected layer goes once, one undo. */
    virtual void removeSelectedLayers();
    virtual void resetSelectedItems();
    virtual void commitSelectedItems (bool final);
    virtual void requestRender (const SxKernelRect& area, bool interactive);
    virtual void showToolPanel (bool show);
    /** Whether the tool's panel shows for the selection now: exactly one
        selected item. Every selection change and release asks. */
    virtual bool wantsToolPanel();
    void selectedLayerChanged (Layer* layer) override;
    virtual void commitLayerNudge (bool final);

    /** The items of the selected layers, in getAllItems order. */
    std::vector<SxFunItem*> getSelectedItems();

    //==============================================================================
    SxFunItem* pressedItem = nullptr; ///< not owned
    LayerManager* layerManager = nullptr;
    LayerSelectionPanel* layerController = nullptr;
    bool outlineAllItems = false;
    bool outlineHoveredItem = true;
    SxFunItem* hoveredLayerItem = nullptr; ///< not owned; re-checked before use
    bool overlayDuringRender = true;
    std::vector<SxPlacement> placementsAtPress;
    bool itemNudgeActive = false;
    int itemNudgeRepeatCount = 0;
    std::vector<SxPlacement> itemNudgeStartStates;
    std::vector<SxFunItem*> nudgedItems;
    int moveAxisLock = 0;
    SxPlacement groupBox;
    SxPlacement groupBoxAtPrevious;
    bool itemGestureActive = false;
    SxPoint lastPointerImage;
    SxPoint pressPointerImage;
    float dragLastDistance = 0.0f;
    float dragStartOrientation = 0.0f;
    float dragStartAngle = 0.0f;

protected:
    SxPoint buttonSpot (SxFunItem* item, int kind) override;
    bool buttonsFit (SxFunItem* item) override;
    /** The items of the layers above the photo, bottom layer first; the
        canvas layer's only withCanvas. */
    std::vector<SxFunItem*> collectItems (bool withCanvas);
    /** Group box from the items' bounds, unrotated. */
    void rebuildGroupBox (const std::vector<SxFunItem*>& items);
    void plainPress (const std::vector<SxFunItem*>& all, SxPoint P, bool extend);
    void singlePress (SxFunItem* q, const std::vector<SxFunItem*>& all, SxPoint P);
    void groupPress (const std::vector<SxFunItem*>& all, SxPoint P);
    void releaseMarquee (bool add);
    /** A selected item is more than 2 image pixels from its place at the press. */
    bool anyMovedSincePress (const std::vector<SxFunItem*>& items) const;
    /** The pending nudge's commit, then closed (nothing when none). */
    void finishPendingNudge();
    /** Reports each item to its owner with the state that owner heard last. */
    void commitItems (const std::vector<SxFunItem*>& items, const std::vector<SxPlacement>& startStates, bool final);
    void startReports (const std::vector<SxFunItem*>& items, const std::vector<SxPlacement>& startStates);
    /** The area of a step: grown by 95 view pixels for several or a free-form item, else 25. */
    SxKernelRect stepArea (const SxKernelRect& before, const SxKernelRect& after, const std::vector<SxFunItem*>& items);

private:
    JUCE_DECLARE_NON_COPYABLE (SxLayerFunStuffPlacementTool)
};
