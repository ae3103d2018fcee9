#pragma once
// The layers panel: the "LAYERS" column that shows the stack top-first as
// rows, selects, adds, duplicates, resets, deletes and reorders layers, and
// keeps the stack, the settings area and the selection listeners in step.
#include "tools/LayerSelectionPanel.h"
#include "ui/kit/animation/EaseComponentAnimator.h"
#include "ui/kit/base/SxColorComponent.h"
#include "ui/kit/base/SxControlChangedCallback.h"
#include "ui/kit/controls/SxPopoverComboBoxCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class Layer;
class LayerItem;
class LayerManager;
class LayerChangedDelegate;
class LayerControllerDelegate;
class SubLayerItem;
class SxCallOutBox;
class SxComponent;
class SxImageButton;
class SxPopoverComboBox;
class SxScroller;

/** Row i of the panel shows stack layer i + 1; the photo layer has no row.
    Owned by the main component; delegate and layerManager are set after
    construction and are not owned. Message thread only. */
class LayerController : public SxColorComponent,
                        public juce::Button::Listener,
                        public SxControlChangedCallback,
                        public juce::MultiTimer,
                        public SxPopoverComboBoxCallback,
                        public LayerSelectionPanel
{
public:
    enum TimerIds
    {
        dragEngageTimerId = 100,
        fadeInTimerId = 150,
        reorderTimerId = 1000
    };
    static constexpr int dragEngageMs = 400;
    static constexpr int fadeInDelayMs = 175;
    static constexpr int reorderDelayMs = 160;
    static constexpr int layoutMs = 150;

    LayerController();
    ~LayerController() override;

    /** Builds the controls on the first call; always rebuilds the rows. */
    void updateComponent() override;

    /** The first selected item in stack order (a row's sub-rows before the
        row itself), or null. */
    virtual LayerItem* getSelectedItem();
    /** Makes a row for layer and puts layer on the stack: position -1 above
        the selection, any other value on top. Selects it, pushes an undo
        state and returns the row (null when the layer makes none). */
    virtual LayerItem* addLayer (Layer* layer, int position);
    virtual void selectAll();
    virtual void selectNone();
    void selectLayer (Layer* layer, bool extend) override;
    /** Click selection: extend toggles layer rows (the command key). */
    virtual void selectItem (LayerItem* item, bool extend, bool keepScroll);
    virtual void deleteRowAt (int index);
    virtual void deleteItem (LayerItem* item);
    void deleteLayer (Layer* layer) override;
    /** Eases every row to its place, then fades in rows still transparent. */
    virtual void animateLayout();
    /** The row showing layer, else the first sub-row showing it, or null. */
    virtual LayerItem* findItem (const Layer* layer);
    void popoverItemSelected (SxPopoverComboBox* popover, int index) override;
    void buttonClicked (juce::Button* button) override;
    void controlChanged (juce::Component* sender) override;
    /** With a limit: the add button is enabled exactly below it. */
    virtual void updateAddLayerButton();
    void timerCallback (int timerId) override;
    /** The row index whose slot centre is nearest to row's centre (the
        higher slot on a tie). */
    virtual int findDropIndex (LayerItem* row, const juce::MouseEvent& e);
    /** Listed once, in registration order. */
    virtual void addLayerChangedListener (LayerChangedDelegate* listener);
    virtual void removeLayerChangedListener (LayerChangedDelegate* listener);
    /** Scrolls the least that shows the selected item whole. */
    virtual void scrollToSelection();
    virtual void rebuildRows();
    virtual void buildControls();
    /** The add-effect button: shown only with sub-layer prototypes, enabled
        when one selected item can take a sub-layer. */
    virtual void updateAddEffectButton();
    /** Moves the dragged rows (one row, or the selected block around
        grabbed) towards row index target, in the rows and in the stack. */
    virtual void moveDraggedRows (int target, const std::vector<LayerItem*>& dragged, LayerItem* grabbed);
    /** Gathers the selected rows into one block, in their top-down order, at
        the slot of grabbed's block top; rows and stack follow. */
    virtual void moveSelectedBlock (const std::vector<LayerItem*>& dragged, LayerItem* grabbed);
    /** The selected rows above (or below) grabbed, each list top-down. */
    std::vector<LayerItem*> collectSelectedRowsAbove (LayerItem* grabbed);
    std::vector<LayerItem*> collectSelectedRowsBelow (LayerItem* grabbed);

    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    //==============================================================================
    const std::vector<LayerItem*>& getRows() const noexcept { return rows; }
    int getNumRows() const noexcept { return (int) rows.size(); }
    SxScroller* getScroller() const noexcept { return scroller; }
    SxComponent* getRowContainer() const noexcept { return rowContainer; }
    SxImageButton* getAddLayerButton() const noexcept { return addLayerButton; }
    SxImageButton* getAddSubLayerButton() const noexcept { return addSubLayerButton; }
    SxImageButton* getRemoveLayerButton() const noexcept { return removeLayerButton; }
    SxImageButton* getDuplicateLayerButton() const noexcept { return duplicateLayerButton; }
    SxCallOutBox* getSubLayerCallOut() const noexcept { return subLayerCallOut.get(); }
    EaseComponentAnimator& getAnimator() noexcept { return animator; }
    bool isDraggingRows() const noexcept { return isDragging; }
    bool isDragEngaged() const noexcept { return dragEngaged; }
    LayerItem* getDragRow() const noexcept { return dragRow; }
    int getLowestChangedIndex() const noexcept { return lowestChangedIndex; }

    //==============================================================================
    EaseComponentAnimator animator;
    juce::Component* dragShadow = nullptr;
    LayerControllerDelegate* delegate = nullptr;
    int maxLayerCount = -1;
    LayerManager* layerManager = nullptr;

protected:
    /** Tells every listener, in registration order, the selected layer. */
    void tellListeners (Layer* layer);
    /** The one selected item among all rows and sub-rows when it can take a
        sub-layer; its row is returned, else null. */
    LayerItem* findSubLayerTargetRow();
    /** Builds a row for layer in the container (named, built, transparent). */
    LayerItem* makeRow (Layer* layer, int y);
    void bringRowsToFront();
    bool hasPhoto() const;
    /** Row i shows stack layer i + 1 for every layer above the photo. */
    bool rowsMatchStack() const;
    bool limitReached() const noexcept;
    void showDuplicateMenu();
    void duplicateChosen();
    void duplicateSubRow (SubLayerItem* subRow);
    void duplicateSeveral();
    void duplicateOne();
    void confirmReset();
    /** Asks "Reset Layers?" (JUCE's asynchronous OK/Cancel box); onResult
        gets non-zero for OK. */
    virtual void showResetBox (std::function<void (int)> onResult);
    void deleteSelected();
    void showSubLayerCallOut();
    void subLayerEntryChosen (int index);
    void closeSubLayerCallOut();
    void runReorderAction();
    void subRowPressed (SubLayerItem* subRow, const juce::MouseEvent& e);
    void subRowDragged (const juce::MouseEvent& e);
    void subRowReleased();
    /** Holds the stack's render requests from the first moving step until
        the drop's timer action (or the release when nothing changed). */
    void holdRenders();
    void releaseRenders();
    class RenderHold;
    std::unique_ptr<RenderHold> renderHold;

    std::vector<LayerItem*> rows;
    std::vector<LayerChangedDelegate*> layerChangedListeners;
    std::unique_ptr<SxCallOutBox> subLayerCallOut;
    std::unique_ptr<SxComponent> subLayerCallOutContent;
    SxImageButton* addSubLayerButton = nullptr;
    SxImageButton* addLayerButton = nullptr;

    // Drag state (press, engage, move, drop)
    bool isDragging = false, dragEngaged = false;
    int mouseDownX = 0, mouseDownY = 0;
    LayerItem* dragRow = nullptr;
    LayerItem* dragSubRow = nullptr;
    LayerItem* dragSubParent = nullptr;
    int dragSubStartIndex = 0, grabOffset = 0;
    int lowestChangedIndex = -1;
    bool holdUndo = false;
    bool subRowMoved = false;

    SxImageButton* duplicateLayerButton = nullptr;
    SxImageButton* removeLayerButton = nullptr;
    SxScroller* scroller = nullptr;
    SxComponent* rowContainer = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayerController)
};
