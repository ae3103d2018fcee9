#pragma once
// The placement tool for one owner's placed items: per-item buttons (delete,
// duplicate, lock or edit, reset), locked items that are selected but never
// changed, disc knobs, outlines for every item and the hovered one, corner
// knobs that scale and turn about the centre or resize with a turning knob,
// and the drawing order. The owner keeps the items; the tool reaches it only
// through SxFunStuffPlacementToolCallback.
#include "tools/SxFunItem.h"
#include "tools/SxFunStuffPlacementToolCallback.h"
#include "tools/SxPlacementTool.h"

#include <functional>
#include <vector>

/** What a press of this tool started (values of dragMode). */
enum FunStuffDragMode : int
{
    funStuffDragNothing = 0,
    funStuffDragMove,
    funStuffDragKnob,
    funStuffDragEditButton = 10,
    funStuffDragDuplicateButton,
    funStuffDragResetButton,
    funStuffDragLockButton = 20,
    funStuffDragDeleteButton = 666
};

/** Owned by whoever made it; the items and the callback belong to others.
    Set callback before the tool is made current. */
class SxFunStuffPlacementTool : public SxPlacementTool
{
public:
    SxFunStuffPlacementTool (const juce::String& name, const juce::Image& normal, const juce::Image& over,
                             const juce::Image& active);
    ~SxFunStuffPlacementTool() override;

    //==============================================================================
    void documentMouseDown (const juce::MouseEvent& e) override;
    void documentMouseDrag (const juce::MouseEvent& e) override;
    void documentMouseUp (const juce::MouseEvent& e) override;
    void documentMouseMove (const juce::MouseEvent& e) override;
    void documentMouseEnter (const juce::MouseEvent&) override {}
    void documentMouseExit (const juce::MouseEvent&) override {}
    void paintOverlay (juce::Graphics& g, juce::Rectangle<float> area) override;
    /** Activation tells the owner which item is selected (its first when none). */
    void setToolActive (bool active) override;

    //==============================================================================
    virtual void bringSelectedToFront();
    virtual void sendSelectedToBack();
    /** Selects item alone (null: none) and tells the owner. */
    virtual void selectFunItem (SxFunItem* item);

    /** The item buttons' pictures, decoded once for the process. */
    enum ButtonPicture
    {
        deletePicture = 0,
        duplicatePicture,
        unlockedPicture,
        lockedPicture,
        editPicture,
        resetPicture
    };
    static juce::Image getItemButtonImage (ButtonPicture which);

    /** Kind 0 delete, 1 lock or edit, 2 duplicate, 4 reset, in view pixels:
        on the top edge, spacing apart (the reset on the bottom edge). */
    SxPoint getTopEdgeButtonPosition (SxFunItem* item, int kind, float spacing = 34.0f);
    /** The item's top edge is at least 110 view pixels long. */
    bool isTopEdgeLargeEnough (SxFunItem* item);

    //==============================================================================
    SxFunItem* activeItem = nullptr;  ///< not owned; re-checked after every owner call
    bool bringToFrontOnSelect = false;
    bool showHoverOutline = true;
    bool showAllOutlines = true;
    SxFunItem* hoveredItem = nullptr; ///< not owned; re-checked after every owner call
    bool paintDuringRender = true;
    bool uniformCornerDrag = true;
    bool commitNudgeAtOnce = false;
    SxFunStuffPlacementToolCallback* callback = nullptr;
    int grabbedHandle = 0;
    bool gestureInProgress = false;
    SxPoint pressPoint;
    float pointerLastDistance = 0.0f;
    float itemStartOrientation = 0.0f;
    float pointerStartAngle = 0.0f;

protected:
    /** The owner's vector, or null without a callback. */
    std::vector<SxFunItem*>* getItemVector();
    /** A copy of the owner's items without nulls (empty without a callback). */
    std::vector<SxFunItem*> getFunItems();
    /** Forgets the active and hovered items when the owner no longer lists them. */
    void recheckItems();
    /** itemChanged with the state this owner heard last for item (the press
        state first), so an owner that applies the change since previous
        follows the item exactly. */
    void reportItemChange (SxFunStuffPlacementToolCallback* owner, SxFunItem* item, const SxKernelRect& area,
                           bool final);
    /** Where an item's button of kind sits (0 delete, 1 lock or edit, 2
        duplicate, 4 reset), in view pixels, and whether the buttons that
        need room fit. */
    virtual SxPoint buttonSpot (SxFunItem* item, int kind);
    virtual bool buttonsFit (SxFunItem* item);

    /** The view distances from the pointer to an item's button spots. */
    struct ButtonDistances
    {
        float remove = 0.0f, lockEdit = 0.0f, duplicate = 0.0f, reset = 0.0f;
        bool anyWithinReach() const;
    };
    ButtonDistances buttonDistancesOf (SxFunItem* item);
    /** What a press near a selected item's buttons takes, in the order they
        win; lockedItem: a locked item takes none of the later ones. */
    enum class ItemButton
    {
        none,
        remove,
        edit,
        duplicate,
        lock,
        lockedItem,
        reset
    };
    /** nearest: the smallest knob or delete distance (delete wins only then). */
    ItemButton pressedButton (SxFunItem* q, const ButtonDistances& d, float nearest);
    /** Each button's value of dragMode in a tool. */
    struct ButtonModes
    {
        int remove, edit, duplicate, lock, reset;
    };
    static int dragModeOf (ItemButton button, const ButtonModes& modes);
    void paintButtonRow (juce::Graphics& g, SxFunItem* q);

    /** Starts the reports of a gesture from the item's state now. */
    void beginItemReports (SxFunItem* item);
    /** The last unlocked item under P that accept takes, else the last such
        locked one; null when none. */
    SxFunItem* topmostItemAt (const std::vector<SxFunItem*>& items, SxPoint P,
                              const std::function<bool (SxFunItem*)>& accept = nullptr);

    void paintItemOutline (juce::Graphics& g, SxFunItem* item, float thickness, juce::Colour colour);
    void paintDiscKnobs (juce::Graphics& g, SxFunItem* item);
    void drawButtonPicture (juce::Graphics& g, ButtonPicture which, SxPoint at);
    void renderWholeImage (bool interactive);
    /** No overlay without a usable view, nor during a preview render unless
        paintsDuringRender. */
    bool overlayPaused (bool paintsDuringRender) const;
    SxKernelRect getDocumentImageRect() const;
    bool wantsLive();

    /** Button kind's place along an item's edge: M the middle of the row,
        u the edge's direction, bottom the bottom edge's middle (kind 4). */
    static SxPoint placeItemButton (const SxFunItem* item, int kind, float s, SxPoint M, SxPoint u, SxPoint bottom,
                                    bool largeEnough);

    /** The last state each item's owner heard during the gesture. */
    struct HeardState
    {
        SxFunItem* item;
        SxPlacement state;
    };
    std::vector<HeardState> heardStates;

private:
    void duplicateActiveItem();
    void moveSelectedItem (bool toFront);
    /** The action of the item button the press took (dragMode). */
    void clickItemButton (SxFunItem* item);

    JUCE_DECLARE_NON_COPYABLE (SxFunStuffPlacementTool)
};
