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
    placementDragCorner1,
    placementDragCorner2,
    placementDragCorner3,
    placementDragMove = 5,
    placementDragNone = 10,
    placementDragTopEdge = 20,
    placementDragBottomEdge,
    placementDragRightEdge,
    placementDragLeftEdge,
    placementDragMarquee = 50,
    placementDragEditButton = 100,
    placementDragDeleteButton,
    placementDragDuplicateButton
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
    /** p's corners in view pixels, as they stand. */
    void toViewCorners (const SxPlacement& p, SxPoint (&v)[4]) const;
    /** The corners brought up to date and in view pixels; false for a
        degenerate placement, which draws nothing. */
    bool toViewOutline (SxPlacement& p, SxPoint (&v)[4]) const;
    /** The same, with the pointer's view distance to each. */
    void cornerDistances (const SxPlacement& p, SxPoint (&v)[4], float (&d)[4]) const;
    /** Takes a press's position (mouseView, P); a press on nothing the tool
        offers starts the marquee there (true), anchored at anchor. */
    bool pressStartsMarquee (const juce::MouseEvent& e, SxPoint& anchor, SxPoint& P);
    /** The pointer (mouseView) is within a knob's reach of viewPoint. */
    bool isNearPointer (SxPoint viewPoint) const;
    /** The pointer is within reach of one of p's corners (brought up to date). */
    bool isNearCornerKnob (SxPlacement& p);
    bool isNearEdgeKnob (const SxPlacement& p) const;
    /** A press at P would take the one selected p: a corner, an edge knob
        (when on), a shown button at its spot, or p itself. */
    bool hitsSingleSelection (SxPlacement& p, SxPoint P, SxPoint deleteAt, SxPoint editAt, SxPoint duplicateAt);
    /** Repaints what a change of the hovered placement uncovers. */
    void repaintHoverChange (const SxPlacement* previous, const SxPlacement* now);
    /** The dragTransformHandle kind of an edge drag mode. */
    static int edgeHandleKindOf (int mode);
    /** A two-pointer press starts a gesture and goes to SxTool; true for a
        single-pointer press outside a gesture, which the tool handles. */
    bool takesSinglePointerPress (const juce::MouseEvent& e, bool& gestureUnderWay);
    /** The same for a drag: two pointers go to SxTool. */
    bool takesSinglePointerDrag (const juce::MouseEvent& e, bool gestureUnderWay);
    /** pointersLeft: the pointers still down at a release. With one left
        the release ends a two-pointer step: it goes to SxTool, and false. */
    bool takesRelease (const juce::MouseEvent& e, int& pointersLeft);
    /** The marquee between two image points. */
    void paintMarquee (juce::Graphics& g, SxPoint a, SxPoint b);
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
