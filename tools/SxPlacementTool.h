#pragma once
// The document tool that selects, moves, turns, scales and stretches
// rectangles another object owns: knobs on the corners, the centre and the
// edges, item buttons (delete, edit, duplicate), a marquee, arrow-key nudges
// committed after a pause, and one undo notice per gesture. Geometry is kept
// in image pixels; events and every distance threshold are in view pixels.
#include "core/SxPlacement.h"
#include "tools/SxPlacementObserver.h"
#include "tools/SxPlacementToolCallback.h"
#include "ui/kit/tabs/SxTool.h"

#include <vector>

/** What a press started (derived tools add values of their own). */
enum PlacementDragMode : int
{
    placementDragCorner0 = 0,
    placementDragCorner1 = 1,
    placementDragCorner2 = 2,
    placementDragCorner3 = 3,
    placementDragMove = 5,
    placementDragNone = 10,
    placementDragTopEdge = 20,
    placementDragBottomEdge = 21,
    placementDragRightEdge = 22,
    placementDragLeftEdge = 23,
    placementDragMarquee = 50,
    placementDragEditButton = 100,
    placementDragDeleteButton = 101,
    placementDragDuplicateButton = 102
};

/** Owned by whoever made it; the placements, the callback and the observers
    belong to others. Set callback before the tool gets events. */
class SxPlacementTool : public SxTool
{
public:
    SxPlacementTool (const juce::String& name, const juce::Image& normal, const juce::Image& over,
                     const juce::Image& active);
    ~SxPlacementTool() override;

    //==============================================================================
    void setToolActive (bool active) override;
    void timerCallback (int timerId) override;
    void paintOverlay (juce::Graphics& g, juce::Rectangle<float> area) override;
    bool documentKeyPressed (const juce::KeyPress& key) override;
    bool documentKeyStateChanged (bool isKeyDown) override;
    void documentMouseUp (const juce::MouseEvent& e) override;
    void documentMouseMove (const juce::MouseEvent& e) override;
    void documentMouseDown (const juce::MouseEvent& e) override;
    void documentMouseDrag (const juce::MouseEvent& e) override;
    /** Commits a pending nudge at once. */
    void commitPendingEdit() override;

    //==============================================================================
    /** Rebuilds the selection box and renders the whole source image. */
    virtual void refreshSelection();
    virtual void paintPlacementFrame (juce::Graphics& g, const juce::Rectangle<float>& area, SxPlacement* item,
                                      bool withKnobs, float opacity);
    virtual void paintEdgeHandles (juce::Graphics& g, const juce::Rectangle<float>& area, SxPlacement* item);
    /** A turning knob above the item; drawn by derived tools only. */
    virtual void paintRotateHandle (juce::Graphics& g, const juce::Rectangle<float>& area, SxPlacement* item);
    virtual void paintItemButtons (juce::Graphics& g, const juce::Rectangle<float>& area, SxPlacement* item);
    /** Kind 0 delete, 1 edit, 2 duplicate, in view pixels. */
    virtual SxPoint getButtonPosition (SxPlacement* item, int kind);
    /** item null deselects all; toggle flips item alone. */
    virtual void selectPlacement (SxPlacement* item, bool toggle);
    virtual std::vector<SxPlacement*> getSelectedPlacements();
    /** Union of the placements' bounds; (0, 0, 0, 0) for none. */
    virtual SxKernelRect getPlacementsBounds (const std::vector<SxPlacement*>& placements);
    /** True when a press at imagePoint would take a placement, a knob or a
        button rather than start a marquee. */
    virtual bool hitTestTool (const SxPoint& imagePoint);
    virtual void addPlacementObserver (SxPlacementObserver* observer);

    /** The item button pictures (46 x 46, drawn at 23 x 23): 0 delete, 1 edit,
        2 duplicate; loaded once for the process. */
    static juce::Image getButtonImage (int kind);

    static constexpr int nudgeTimer = 10081;

    //==============================================================================
    bool showEditButton = false;
    bool showDeleteButton = false;
    bool showDuplicateButton = false;
    bool marqueeSelectionEnabled = false;
    SxPoint marqueeCorner;
    bool allowMultiSelect = true;
    bool groupAsItem = false;
    SxPlacement selectionBox, selectionBoxAtPrevious, selectionBoxAtPress;
    bool edgeHandlesEnabled = true;
    bool hoverOutlineEnabled = false;
    SxPlacement* hoveredPlacement = nullptr; ///< not owned; checked against the list before use
    bool outlineEachSelected = true;
    int selectedIndex = 0;
    SxPoint lastMouseImage;
    SxPoint mouseView;
    SxPoint marqueeAnchor;
    SxPoint moveOffset;
    float lastDistance = 0.0f;
    float startOrientation = 0.0f;
    float startAngle = 0.0f;
    int dragMode = placementDragNone;
    bool deselectOnEmptyClick = false;
    bool gestureActive = false;
    SxPlacement itemAtPress, itemAtPrevious;
    std::vector<SxTransform> selectionAtPress;
    SxPlacementToolCallback* callback = nullptr;
    bool nudgeActive = false;
    int nudgeRepeatCount = 0;
    std::vector<SxTransform> nudgeStartStates;
    std::vector<SxPlacement*> nudgedPlacements;
    std::vector<SxPlacementObserver*> placementObservers;

protected:
    /** The callback's list, empty without one. */
    std::vector<SxPlacement*> getPlacementList();
    /** The view's scale, or 0 without a usable document. */
    float getViewScale() const;
    SxPoint toView (SxPoint imagePoint) const;
    SxPoint toImage (juce::Point<float> viewPoint) const;
    /** Selection box from the selected placements (algorithm of the rebuild);
        centredForSelectAll takes the centre half a pixel up and left. */
    void rebuildSelectionBox (bool centredForSelectAll = false);
    /** Renders area (flag 1 during a drag), or only repaints when the owner
        declines live renders. */
    void renderOrRepaint (const SxKernelRect& area, bool render);
    void repaintImageArea (const SxKernelRect& area);
    void commitNudge();
    /** Drops nudged and hovered placements the owner no longer lists. */
    void forgetRemovedPlacements (const std::vector<SxPlacement*>& list);
    bool observersVetoStep (SxPlacement* p, const SxTransform& before);
    bool observersVetoGroup (const std::vector<SxPlacement*>& selected, const std::vector<SxTransform>& before);
    void pressSingle (const std::vector<SxPlacement*>& list, SxPoint P, SxPoint mouse);
    void pressGroup (const std::vector<SxPlacement*>& list, SxPoint P, SxPoint mouse);
    void pressEmpty (const std::vector<SxPlacement*>& list);
    void plainGroupPress (const std::vector<SxPlacement*>& list, SxPoint P);
    void selectTopmostAt (const std::vector<SxPlacement*>& list, SxPoint P, bool deselectWhenNone);
    void dragGroup (const std::vector<SxPlacement*>& selected, SxPoint P, bool constrain);
    void dragSingle (const std::vector<SxPlacement*>& list, const std::vector<SxPlacement*>& selected, SxPoint P,
                     bool constrain);
    void releaseMarquee (const std::vector<SxPlacement*>& list, bool add);

private:
    JUCE_DECLARE_NON_COPYABLE (SxPlacementTool)
};
